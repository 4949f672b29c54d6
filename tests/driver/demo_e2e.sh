#!/usr/bin/env bash
# End to end: the real `demo` under a virtual X display with SDL's dummy audio driver, on a
# small data set with a short 26-order song.
#   demo_e2e.sh DEMO MAKE_TEST_SHOW
# Checks: the report lines, a picture in the window, the show ending by itself with the
# banner and status 0; Escape ending it early the same way; a missing or broken song
# ending with the kit's message and 255; no display at all ending with a message and 1.
set -uo pipefail
demo=$(realpath "$1")
maker=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work" || exit 1
cd "$work"
export SDL_AUDIODRIVER=dummy
# In a sanitizer build, the leak check cannot run over the X11 and GL libraries that SDL
# loads (it trips over their thread-local storage); our own memory is leak-checked by the
# headless and capture runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs inside the virtual display: plays the show; with "escape", presses Escape after a
# while. Takes a screenshot of the window's middle band and counts its lit pixels.
cat > "$work/inside.sh" <<'INSIDE'
set -u
demo=$1 mode=$2
timeout 60 "$demo" </dev/null >out.txt 2>err.txt &
pid=$!
win=$(timeout 20 xdotool search --sync --name kuvakalastamo | head -1)
sleep 1.5
if [ -n "$win" ]; then
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ffmpeg -loglevel error -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -vf "crop=iw:ih/2:0:ih/4" -f rawvideo -pix_fmt gray - 2>/dev/null \
    | od -An -tu1 -v | awk '{for(i=1;i<=NF;i++) if($i>8) n++} END{print n+0}' > lit.txt
  [ "$mode" = escape ] && xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE

for mode in end escape; do
  rm -f out.txt err.txt status.txt lit.txt
  start=$(date +%s)
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/inside.sh" "$demo" "$mode"
  took=$(( $(date +%s) - start ))
  status=$(cat status.txt 2>/dev/null || echo none)
  [ "$status" = 0 ] || fail "$mode: exit status $status; stderr: $(cat err.txt 2>/dev/null)"
  grep -q '^Using ' out.txt || fail "$mode: no device line"
  grep -q '^Loading music$' out.txt || fail "$mode: no 'Loading music'"
  grep -q 'kuvakalastamo' out.txt || fail "$mode: no banner"
  lit=$(cat lit.txt 2>/dev/null || echo 0)
  [ "$lit" -gt 100 ] || fail "$mode: the window's middle band is black ($lit lit pixels)"
  [ "$mode" = end ] && took_end=$took
  if [ "$mode" = escape ] && [ "$took" -ge $((took_end - 2)) ]; then
    fail "escape: the show did not end early (${took}s against ${took_end}s)"
  fi
  echo "$mode: status $status, ${took}s, $lit lit pixels"
done

# A song that cannot be opened, then one that is not a module.
cp hmm.xm song.keep
for case in missing garbage; do
  if [ $case = missing ]; then rm -f hmm.xm; else head -c 3000 /dev/urandom > hmm.xm; fi
  xvfb-run -a "$demo" </dev/null >out.txt 2>err.txt; status=$?
  want="Unable to open file"; [ $case = garbage ] && want="Invalid module file"
  [ $status = 255 ] || fail "$case song: status $status"
  grep -qx "MIDAS Error: $want" err.txt || fail "$case song: stderr: $(cat err.txt)"
  grep -q 'kuvakalastamo' out.txt && fail "$case song: banner printed"
  echo "$case song: status $status, $(cat err.txt)"
done
cp song.keep hmm.xm

# No display at all: one line, naming $DISPLAY and what was tried; and a display that
# is named but not there.
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$demo" </dev/null >out.txt 2>err.txt; status=$?
[ $status = 1 ] || fail "no display: status $status"
[ "$(wc -l < err.txt)" = 1 ] || fail "no display: not one line: $(cat err.txt)"
grep -q 'no display: \$DISPLAY is not set (tried x11: ' err.txt || fail "no display: $(cat err.txt)"
echo "no display: status $status, $(head -1 err.txt)"
env -u WAYLAND_DISPLAY DISPLAY=:97 "$demo" </dev/null >out.txt 2>err.txt; status=$?
[ $status = 1 ] || fail "display not there: status $status"
grep -q 'no display: \$DISPLAY is ":97", which cannot be reached (tried x11: ' err.txt \
  || fail "display not there: $(cat err.txt)"
echo "display not there: status $status, $(head -1 err.txt)"

[ $failures = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((failures > 0))
