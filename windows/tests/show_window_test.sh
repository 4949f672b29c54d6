#!/usr/bin/env bash
# kuvakalastamo.exe under wine on a virtual X display with SDL's dummy audio driver, laid
# out as in the zip (the program, and its data folder beside it) and started in its own
# folder, as a double-click starts it:
#   show_window_test.sh KUVAKALASTAMO.EXE DATA CLOSE_WINDOW NATIVE_DEMO OUT_DIR
# Checks: the window opens and the first scene's picture appears in it (the screenshot is
# kept as OUT_DIR/first-scene.png); Escape, and closing the window as a window manager's
# close button does (CLOSE_WINDOW, a native helper), each end the program with status 0
# within 2 s, after the closing banner; a data folder without one of its files ends with the
# native demo's message (NATIVE_DEMO) and status 1.
set -uo pipefail
exe=$(realpath "$1") data=$(realpath "$2") close_window=$(realpath "$3") native=$(realpath "$4")
out=$(realpath -m "$5")
mkdir -p "$out"
work=$(mktemp -d)
# A wine prefix of its own: its server and settings are this test's alone.
export WINEPREFIX=$work/wine WINEDEBUG=-all SDL_AUDIODRIVER=dummy
# One virtual display for every run, on which wine's own helper processes start too.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
# One wine server for all the runs, so that a program's end is not a server's start and end.
wine wineboot -u >/dev/null 2>&1
wineserver -w
wineserver -p 60 2>/dev/null
# The virtual display has no window manager, which wine would wait for (a second at every
# window's change of state): its windows are placed by wine itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/show"
cp "$exe" "$work/show/kuvakalastamo.exe"
cp -r "$data" "$work/show/data"
exe=$work/show/kuvakalastamo.exe
cd "$work/show"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Plays the show, waits until the window's middle band is lit
# (the first scene's picture), keeps a screenshot of it, then ends the show by `way` and
# writes the status and the seconds from the key or the close to the end.
cat > "$work/inside.sh" <<'INSIDE'
set -u
exe=$1 way=$2 close_window=$3 shot=$4
( timeout 90 wine "$exe" </dev/null >out.txt 2>err.txt; echo $? > status.txt ) &
# Looked for again until it is there: a search walks every window, and one of wine's that
# goes away during the walk ends that search with an X error (BadWindow).
win= deadline=$(( $(date +%s) + 60 ))
while [ -z "$win" ] && [ "$(date +%s)" -lt "$deadline" ] && [ ! -s status.txt ]; do
  win=$(xdotool search --name '^kuvakalastamo$' 2>/dev/null | head -1)
  [ -n "$win" ] || sleep 0.1
done
[ -n "$win" ] || { echo "no window" > why.txt; wait; exit 0; }
lit=0
for i in $(seq 120); do
  eval "$(xdotool getwindowgeometry --shell "$win" 2>/dev/null)"
  ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 shot.png 2>/dev/null
  lit=$(ffmpeg -loglevel error -i shot.png -vf "crop=iw/2:ih/2:iw/4:ih/4" -f rawvideo -pix_fmt gray - 2>/dev/null |
        od -An -tu1 -v | awk '{for(i=1;i<=NF;i++) if($i>24) n++} END{print n+0}')
  [ "$lit" -gt 400 ] && break
  sleep 0.5
done
echo "$lit" > lit.txt
cp shot.png "$shot"
# The show is playing its first scene: end it.
sleep 1
start=$(date +%s%N)
if [ "$way" = escape ]; then xdotool key --window "$win" Escape; else "$close_window" "$win"; fi
while [ ! -s status.txt ] && [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 20000 ]; do sleep 0.02; done
echo $(( ($(date +%s%N) - start) / 1000000 )) > took.txt
wait
INSIDE

for way in escape close; do
  rm -f out.txt err.txt status.txt lit.txt took.txt why.txt shot.png
  bash "$work/inside.sh" "$exe" "$way" "$close_window" "$out/first-scene-$way.png"
  [ -s why.txt ] && { fail "$way: $(cat why.txt); stderr: $(cat err.txt 2>/dev/null)"; continue; }
  status=$(cat status.txt 2>/dev/null || echo none)
  took=$(cat took.txt 2>/dev/null || echo none)
  lit=$(cat lit.txt 2>/dev/null || echo 0)
  [ "$status" = 0 ] || fail "$way: exit status $status; stderr: $(cat err.txt 2>/dev/null)"
  [ "$lit" -gt 400 ] || fail "$way: the window's middle stayed dark ($lit lit pixels)"
  [ "$took" != none ] && [ "$took" -le 2000 ] || fail "$way: took $took ms to end (2000 at most)"
  grep -q '^Loading music' out.txt || fail "$way: no start-up report"
  grep -q 'The show has ended' out.txt || fail "$way: no banner"
  echo "$way: status $status, ended ${took} ms after, $lit lit pixels in the middle"
done
cp "$out/first-scene-escape.png" "$out/first-scene.png" 2>/dev/null

# A data folder without its logo: the native demo's message and status.
mv data/qrv1.raw qrv1.keep
wine "$exe" </dev/null >out.txt 2>err.txt; status=$?
(cd data && "$native" </dev/null >../native-out.txt 2>../native-err.txt); native_status=$?
mv qrv1.keep data/qrv1.raw
[ $status = 1 ] || fail "missing file: status $status"
[ $native_status = 1 ] || fail "missing file: native status $native_status"
# The message is the last line (natively a note on the window's renderer may come first);
# lines end in CR LF on Windows.
tr -d '\r' < err.txt | tail -1 > err-own.txt
tail -1 native-err.txt > native-message.txt
cmp -s err-own.txt native-message.txt || fail "missing file: \"$(cat err-own.txt)\", natively \"$(cat native-message.txt)\""
echo "missing file: status $status, $(cat err-own.txt)"

[ $failures = 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
