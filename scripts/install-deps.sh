#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those
# that are missing. Safe to run again: with everything present it does nothing.
#   install-deps.sh            what building and running the player needs (make run)
#   install-deps.sh --package  and what packaging it needs (make package)
#   install-deps.sh --web      and what the page in a browser needs (make web)
#   install-deps.sh --test     and what the tests, sanitizers and benchmarks need (make test),
#                              the page's included: Chromium, and puppeteer-core, eslint and
#                              axe-core from npm
#   install-deps.sh --only P.. exactly the packages named (the comparison scripts' tools)
set -euo pipefail

player_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev libsndfile1-dev libcue-dev
  libcdio-dev libvterm-dev libsoxr-dev libtag1-dev libcdio-paranoia-dev libsdbus-c++-dev libsystemd-dev
  libcli11-dev libuchardet-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libdiscid-dev
  libcurl4-openssl-dev nlohmann-json3-dev)
package_packages=(dpkg-dev)
web_packages=(emscripten terser nlohmann-json3-dev)
test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev clang-format xvfb xdotool x11-utils imagemagick
  tmux man-db bsdextrautils desktop-file-utils dbus-daemon dbus-bin systemd playerctl appstream lintian
  dpkg-dev libglib2.0-bin ffmpeg sox emscripten terser chromium)

wanted=("${player_packages[@]}")
[ "${1:-}" = --only ] && wanted=("${@:2}")
case "${1:-}" in
  --package) wanted+=("${package_packages[@]}") ;;
  --web) wanted+=("${web_packages[@]}") ;;
  --test) wanted+=("${test_packages[@]}") ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The page's tests drive the system's Chromium with puppeteer-core, which downloads no
# browser, and lint the page's scripts with eslint; the lock file fixes their versions.
npm_tests() {
  [ "${1:-}" = --test ] || return 0
  local here
  here=$(cd "$(dirname "$0")/.." && pwd)
  [ -f "$here/tests/web/node_modules/puppeteer-core/package.json" ] && [ -x "$here/tests/web/node_modules/.bin/eslint" ] \
    && [ -f "$here/tests/web/node_modules/axe-core/axe.min.js" ] && return 0
  if ! (cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error) >/tmp/cdaudio-npm.log 2>&1; then
    echo "cdaudio: installing puppeteer-core, eslint and axe-core from npm failed (see /tmp/cdaudio-npm.log)" >&2
    exit 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_tests "${1:-}"
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "cdaudio: cannot install ${missing[*]}: not root and no sudo; install them and retry" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo_cmd[@]}" apt-get update -qq && \
       "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/tmp/cdaudio-apt.log 2>&1; then
  echo "cdaudio: installing ${missing[*]} failed (see /tmp/cdaudio-apt.log)" >&2
  exit 1
fi
npm_tests "${1:-}"
