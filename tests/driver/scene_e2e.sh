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
source "$(dirname "$0")/../support/e2e.sh"
start_work

"$capture" --data "$data" --scene 5 --seconds 1 --wav capture.wav >/dev/null 2>&1 || fail "capture failed"

cat > inside.sh <<'INSIDE'
set -u
source "$e2e_support"
demo=$1 data=$2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/demo.raw timeout 60 "$demo" --data "$data" --scene 5 \
  </dev/null >out.txt 2>err.txt &
pid=$!
win=$(show_window)
sleep 2
if [ -n "$win" ]; then
  lit_pixels "$win" > lit.txt
  sleep 1
  xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE
in_display 1280x1024 bash inside.sh "$demo" "$data"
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
source "$e2e_support"
demo=$1 data=$2
SDL_AUDIODRIVER=dummy timeout 60 "$demo" --data "$data" --full-screen </dev/null >out.txt 2>err.txt &
pid=$!
win=$(show_window)
sleep 1
if [ -n "$win" ]; then
  xdotool getwindowgeometry --shell "$win" > geometry.txt
  xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE
rm -f status.txt geometry.txt
in_display 1280x1024 bash full.sh "$demo" "$data"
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

finish
