#!/usr/bin/env bash
# End to end: `demo --scene 5` on the project's data under a virtual X display, its sound
# written by SDL's disk audio driver, against `capture --scene 5`.
#   scene_e2e.sh DEMO CAPTURE DATA
# Checks: the window's middle band is lit 2 s after the window appears (nothing is shown
# while the show plays ahead, so that is scene 5); the sound after the silence of playing
# ahead is capture's first second of scene 5, sample for sample; --full-screen covering the
# screen; --help, --version, a bad option (status 2) and a missing --data folder (status 1).
set -uo pipefail
demo=$(realpath "$1")
capture=$(realpath "$2")
data=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$capture" --data "$data" --scene 5 --seconds 1 --wav capture.wav >/dev/null 2>&1 || fail "capture failed"

cat > inside.sh <<'INSIDE'
set -u
demo=$1 data=$2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/demo.raw timeout 60 "$demo" --data "$data" --scene 5 \
  </dev/null >out.txt 2>err.txt &
pid=$!
win=$(timeout 20 xdotool search --sync --name kuvakalastamo | head -1)
sleep 2
if [ -n "$win" ]; then
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ffmpeg -loglevel error -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -vf "crop=iw:ih/2:0:ih/4" -f rawvideo -pix_fmt gray - 2>/dev/null \
    | od -An -tu1 -v | awk '{for(i=1;i<=NF;i++) if($i>8) n++} END{print n+0}' > lit.txt
  sleep 1
  xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash inside.sh "$demo" "$data"
status=$(cat status.txt 2>/dev/null || echo none)
[ "$status" = 0 ] || fail "--scene 5: exit status $status; stderr: $(cat err.txt 2>/dev/null)"
lit=$(cat lit.txt 2>/dev/null || echo 0)
[ "$lit" -gt 1000 ] || fail "--scene 5: the window's middle band is black 2 s after it opened ($lit lit pixels)"
python3 - <<'PY' || fail "--scene 5: the sound is not capture's"
import sys
heard = open("demo.raw", "rb").read()
want = open("capture.wav", "rb").read()[44:]
if len(want) != 176400: sys.exit("capture's WAV holds %d bytes" % len(want))
at = heard.find(want)
if at < 0: sys.exit("capture's first second of scene 5 is not in what the demo played")
print("--scene 5: capture's sound starts %.2f s into the demo's output" % (at / 4 / 44100))
PY
echo "--scene 5: status $status, $lit lit pixels"

# --full-screen: the window covers the virtual screen (1280 x 1024) from the start.
cat > full.sh <<'INSIDE'
set -u
demo=$1 data=$2
SDL_AUDIODRIVER=dummy timeout 60 "$demo" --data "$data" --full-screen </dev/null >out.txt 2>err.txt &
pid=$!
win=$(timeout 20 xdotool search --sync --name kuvakalastamo | head -1)
sleep 1
if [ -n "$win" ]; then
  xdotool getwindowgeometry --shell "$win" > geometry.txt
  xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE
rm -f status.txt geometry.txt
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash full.sh "$demo" "$data"
status=$(cat status.txt 2>/dev/null || echo none)
[ "$status" = 0 ] || fail "--full-screen: exit status $status; stderr: $(cat err.txt 2>/dev/null)"
grep -q '^WIDTH=1280$' geometry.txt && grep -q '^HEIGHT=1024$' geometry.txt ||
  fail "--full-screen: the window is not the whole screen: $(tr '\n' ' ' < geometry.txt 2>/dev/null)"
echo "--full-screen: status $status, $(grep -E 'WIDTH|HEIGHT' geometry.txt | tr '\n' ' ')"

"$demo" --help >out.txt 2>&1; status=$?
[ $status = 0 ] && grep -q -- '--scene N' out.txt || fail "--help: status $status: $(head -2 out.txt)"
"$demo" --version >out.txt 2>&1; status=$?
[ $status = 0 ] && grep -q '^kuvakalastamo [0-9]' out.txt || fail "--version: status $status: $(cat out.txt)"
for bad in "--scene 0" "--scene" "--frobnicate" "--data"; do
  # shellcheck disable=SC2086
  "$demo" $bad </dev/null >out.txt 2>err.txt; status=$?
  [ $status = 2 ] && grep -q "Try 'demo --help'" err.txt || fail "$bad: status $status: $(cat err.txt)"
  [ -s out.txt ] && fail "$bad: printed on standard output: $(cat out.txt)"
done
"$demo" --data "$work/none" </dev/null >out.txt 2>err.txt; status=$?
[ $status = 1 ] && grep -q 'none' err.txt || fail "--data missing folder: status $status: $(cat err.txt)"
echo "options: checked"

[ $failures = 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
