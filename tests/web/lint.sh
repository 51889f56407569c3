#!/usr/bin/env bash
# The page's scripts, their tests and the scripts' .mjs files through eslint (config:
# tests/web/eslint.config.mjs). Skipped (77) when eslint has not been installed (make deps-test).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
eslint="$here/node_modules/.bin/eslint"
if [ ! -x "$eslint" ]; then
  echo "lint skipped: no $eslint (make deps-test)"
  exit 77
fi
cd "$here/../.."
exec "$eslint" --max-warnings 0 --config tests/web/eslint.config.mjs host/web/page tests/web scripts
