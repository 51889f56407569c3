#!/usr/bin/env bash
# The page's tests (page_test.mjs) in the system's Chromium: run.sh SITE_DIR NATIVE_PLAYER WORK_DIR.
# Skipped (77) when the site has not been built (make web) or the tools are missing.
set -euo pipefail
site=$(realpath -m "$1")
native=$(realpath -m "$2")
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
for need in "$site/cdaudio.wasm" "$here/node_modules/puppeteer-core/package.json" /usr/bin/chromium; do
  if [ ! -e "$need" ]; then
    echo "page tests skipped: no $need (make web; make deps-test)"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
cd "$here"
exec node --test-reporter=spec page_test.mjs "$site" "$native" "$work"
