#!/usr/bin/env bash
# The Debian package CPack makes of this build: lintian reports no errors, and the
# program unpacked from it (dpkg -x into a temporary root) runs, with its man page,
# desktop entry, icons, AppStream file and copyright in place.
# Usage: package_test.sh BUILD_DIR
set -u
build="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }

# As `make package` makes it: its time stamps are the last commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || echo 1700000000)}
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1)
deb=$(ls "$work"/out/cdaudio_*.deb 2>/dev/null | head -1)
check "cpack made a package" test -n "$deb"
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "$passes passed, $failures failed"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, sha256 $(sha256sum "$deb" | cut -c1-16)"
# Made again a second later, it is the same bytes.
sleep 1.1
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/again" >>"$work/cpack.log" 2>&1)
again=$(ls "$work"/again/cdaudio_*.deb 2>/dev/null | head -1)
check "the package is reproducible" cmp -s "$deb" "$again"
[ -n "$again" ] && echo "again:   $(basename "$again"), sha256 $(sha256sum "$again" | cut -c1-16)"
lintian "$deb" >"$work/lintian" 2>&1
check "lintian reports no errors" test "$(grep -c '^E:' "$work/lintian")" -eq 0
cat "$work/lintian" | grep -v "root privileges" || true
check "dependencies from dpkg-shlibdeps" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libsdl2-2.0-0 (>='"

root="$work/root"
dpkg -x "$deb" "$root"
check "the program runs from the package" bash -c "'$root/usr/bin/cdaudio' --version | grep -q 'cdaudio 1.0.0'"
out=$(printf 'key s\nkey q\n' | "$root/usr/bin/cdaudio" --display headless --script -)
check "a headless script runs from the package" test "$(head -1 <<<"$out")" = "CD Tunevox For DOS 1.0"
check "man page" test -s "$root/usr/share/man/man1/cdaudio.1.gz"
check "copyright carries the fonts' licence" grep -q "Dmitry Bolkhovityanov" "$root/usr/share/doc/cdaudio/copyright"
check "desktop entry valid" desktop-file-validate "$root/usr/share/applications/io.github.cdaudio.cdaudio.desktop"
check "desktop entry names the icon" grep -qx "Icon=cdaudio" "$root/usr/share/applications/io.github.cdaudio.cdaudio.desktop"
for size in 16 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/cdaudio.png"
  check "icon ${size}x${size}" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
meta=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
check "AppStream file valid" bash -c "appstreamcli validate --no-net '$meta' >'$work/appstream' 2>&1"
check "AppStream file has the screenshots" test "$(grep -c '<screenshot[ >]' "$meta")" -eq 2
check "AppStream file names the developer" grep -q '<developer id=' "$meta"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
