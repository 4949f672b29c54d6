#!/usr/bin/env bash
# Checks the releases scripts/release.sh made in dist/, as a user would meet them: lintian
# on the package, the package installed with apt-get (as root, or through sudo), the show's
# whole-show checksums from kuvakalastamo-capture started in an empty folder with no data
# folder given, the installed show under a virtual X display ended by Esc, the desktop
# entry and metainfo validated, every manual page found by man, and no file of the package
# left after apt-get remove --purge; then the web zip unpacked into a new folder, served by
# Python's plain static server, and the page's virtual-clock run against the native
# capture of NATIVE_BUILD (default build/). With BUILD_DIR, also `cmake --install` of that
# build into a new prefix, whose check-data finds its data from any folder.
#
#   scripts/test-release.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
case ${1:-} in --help|-h) sed -n 2,12p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
version=$(sed -n 's/^set(kuvakalastamo_version \([^)]*\))$/\1/p' cmake/version.cmake)
deb=$root/dist/kuvakalastamo_${version}_amd64.deb
web=$root/dist/kuvakalastamo-$version-web.zip
[ -f "$deb" ] && [ -f "$web" ] || { echo "test-release: no $deb or $web: run scripts/release.sh" >&2; exit 1; }
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The package's checks. Errors fail; the warnings are shown.
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
grep -v '^running with root' "$work/lintian.txt" || true
pass "lintian: $(grep -c '^E:' "$work/lintian.txt") errors, $(grep -c '^W:' "$work/lintian.txt") warnings"
(cd "$(dpkg-deb -R "$deb" "$work/deb" >/dev/null && echo "$work/deb")" &&
   desktop-file-validate usr/share/applications/kuvakalastamo.desktop &&
   appstreamcli validate --no-net usr/share/metainfo/*.metainfo.xml >/dev/null) &&
  pass "desktop entry and metainfo validate" || fail "desktop entry or metainfo"

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "$deb" > "$work/apt.txt" 2>&1 ||
  { fail "apt-get install: $(tail -5 "$work/apt.txt")"; echo "$failures failed"; exit 1; }
dpkg -L kuvakalastamo > "$work/files.txt"
pass "installed: $(wc -l < "$work/files.txt") paths"

before=$failures
for p in kuvakalastamo kuvakalastamo-capture kuvakalastamo-check-data kuvakalastamo-import-mesh kuvakalastamo-import-picture; do
  line=$("$p" --version 2>&1 | head -1)
  [[ $line == "kuvakalastamo $version"* ]] || fail "$p --version: $line"
  man -w "$p" >/dev/null 2>&1 || fail "man -w $p finds no page"
done
[ $failures = "$before" ] && pass "--version and man -w for every program"

# The whole show from an empty folder, no data folder given.
mkdir "$work/empty" && cd "$work/empty"
kuvakalastamo-capture --frames F --every 7 --polls P --wav W.wav > ../capture.txt 2>&1 || fail "capture: $(tail -3 ../capture.txt)"
sums=$(md5sum F P W.wav 2>/dev/null | cut -d' ' -f1 | paste -sd ' ')
[ "$sums" = "a01fc68ecd995294f17f5a3f6ac96795 266d361a312357621d24c04b0a591fc4 65380cbdf71ec65c276b46cd65943f54" ] &&
  pass "installed capture, empty folder: the whole-show checksums" || fail "installed capture checksums: $sums"
rm -f F P W.wav
kuvakalastamo-check-data > ../check.txt 2>&1 && pass "installed check-data: the installed show plays to its end" ||
  fail "installed check-data: $(tail -3 ../check.txt)"

# The installed show in a virtual X display, started as its desktop entry starts it (full
# screen), ended by Esc after a few seconds.
command=$(sed -n 's/^Exec=//p' /usr/share/applications/kuvakalastamo.desktop)
[[ $command == kuvakalastamo* ]] || fail "desktop entry: Exec=$command"
cat > "$work/inside.sh" <<INSIDE
timeout 60 $command </dev/null >out.txt 2>err.txt &
pid=\$!
# (searched for again until it is there: a window that goes away during a search's walk
# ends that search with an X error)
win=
for _ in \$(seq 200); do
  win=\$(xdotool search --name kuvakalastamo 2>/dev/null | head -1)
  [ -n "\$win" ] && break
  sleep 0.1
done
sleep 3
[ -n "\$win" ] && xdotool key --window "\$win" Escape
wait "\$pid"; echo \$? > status.txt
INSIDE
start=$SECONDS
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/inside.sh"
status=$(cat status.txt 2>/dev/null || echo none)
if [ "$status" = 0 ] && grep -q 'Thank you for watching' out.txt && [ $((SECONDS - start)) -lt 60 ]; then
  pass "installed show ($command) played and ended on Esc ($((SECONDS - start)) s)"
else
  fail "installed show: status $status; $(cat err.txt 2>/dev/null)"
fi
cd "$root"

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -o DPkg::Lock::Timeout=600 kuvakalastamo > "$work/apt.txt" 2>&1 || fail "apt-get remove"
left=$(while IFS= read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done < "$work/files.txt"; \
       [ -d /usr/share/kuvakalastamo ] && echo /usr/share/kuvakalastamo; [ -d /usr/share/doc/kuvakalastamo ] && echo /usr/share/doc/kuvakalastamo)
[ -z "$left" ] && pass "apt-get remove --purge leaves none of its files" || fail "left after purge: $left"

# `cmake --install` of a build into a prefix of its own.
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --install "$BUILD_DIR" --prefix "$work/prefix" > "$work/install.txt" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.txt")"
  (mkdir "$work/elsewhere" && cd "$work/elsewhere" && "$work/prefix/bin/kuvakalastamo-check-data" >/dev/null) &&
    pass "cmake --install: the prefix's check-data finds its data" || fail "cmake --install: check-data found no data"
fi

# The web zip on a plain static server, against the native capture.
mkdir "$work/site" && (cd "$work/site" && unzip -q "$web")
site=$work/site/kuvakalastamo-$version-web
[ -f "$site/index.html" ] && [ -f "$site/README.txt" ] || fail "web zip: no index.html or README.txt in kuvakalastamo-$version-web/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" > "$work/server.txt" 2>&1 &
server=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
if WEB_URL="http://127.0.0.1:$port/" NATIVE_BUILD=$(realpath -m "${NATIVE_BUILD:-build}") \
   node web/tests/deterministic.mjs > "$work/web.txt" 2>&1; then
  pass "web zip on a static server: $(grep PASS "$work/web.txt")"
else
  fail "web zip: $(tail -5 "$work/web.txt")"
fi
kill "$server" 2>/dev/null

[ $failures = 0 ] && echo "test-release: all passed" || { echo "test-release: $failures failed"; exit 1; }
