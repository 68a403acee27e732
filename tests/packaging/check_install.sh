#!/usr/bin/env bash
# Installs the build into a temporary folder with DESTDIR and checks the installed tree: every file in its
# place, and the installed program starting from there with everything it needs.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
root="$tmp/root/usr"

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/tavelo-finance bin/tavelo-core \
         share/applications/ug.tavelo.finance.desktop share/metainfo/ug.tavelo.finance.metainfo.xml \
         share/icons/hicolor/scalable/apps/tavelo-finance.svg share/man/man1/tavelo-finance.1.gz; do
    [ -e "$root/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$root/share/icons/hicolor/${size}x${size}/apps/tavelo-finance.png"
    [ -e "$png" ] || fail "the ${size} px icon is not installed"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "the ${size} px icon is $(file -b "$png")"
done
# Nothing of the build or the tests goes with it.
extra=$(cd "$tmp/root" && find . -type f | grep -v -E '^\./usr/(bin|share/(applications|metainfo|icons|man))/' || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The desktop entry's command is the installed program.
grep -qx 'Exec=tavelo-finance' "$root/share/applications/ug.tavelo.finance.desktop" || fail "Exec is not tavelo-finance"
zcat "$root/share/man/man1/tavelo-finance.1.gz" | grep -q '^\.TH TAVELO-FINANCE 1' || fail "the manual page is not readable"

# Every library the programs need is found, and the program answers and starts from the installed tree.
for exe in tavelo-finance tavelo-core; do
    if ldd "$root/bin/$exe" | grep -q 'not found'; then fail "$exe misses a library: $(ldd "$root/bin/$exe")"; fi
done
"$root/bin/tavelo-finance" --version | grep -qx 'Tavelo Finance Manager [0-9.]*' || fail "--version"
export TAVELO_FIN_DB="$tmp/books/finance.db" HOME="$tmp/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$tmp/books" "$tmp/home"
rc=0
timeout -s TERM 5 "$root/bin/tavelo-finance" >"$tmp/out" 2>&1 || rc=$?
# Still running when stopped: it started, created the books and showed its window.
[ "$rc" -eq 124 ] || fail "the installed program ended with $rc: $(cat "$tmp/out")"
[ -s "$TAVELO_FIN_DB" ] || fail "the installed program did not create its books"
echo "installed tree ok"
