#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it holds and what it depends on.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/*.deb)
info=$(dpkg-deb -f "$deb")
contents=$(dpkg-deb -c "$deb")
grep -qx 'Package: tavelo-finance' <<<"$info" || fail "package name: $info"
# The libraries come from the binaries (dpkg-shlibdeps), not from a list kept by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libsqlite3-0 libcurl4 libhpdf libsecret-1-0 libssl3 libcsv3 libofx7 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for pkg in fonts-noto-color-emoji xdg-utils; do
    grep -q "$pkg" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done
for f in ./usr/bin/tavelo-finance ./usr/bin/tavelo-core ./usr/share/applications/ug.tavelo.finance.desktop \
         ./usr/share/metainfo/ug.tavelo.finance.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/tavelo-finance.png \
         ./usr/share/icons/hicolor/scalable/apps/tavelo-finance.svg ./usr/share/man/man1/tavelo-finance.1.gz; do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
echo "package ok: $(basename "$deb")"
