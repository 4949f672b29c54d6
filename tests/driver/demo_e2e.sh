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
source "$(dirname "$0")/../support/e2e.sh"
start_work "$maker"
export SDL_AUDIODRIVER=dummy

# Runs inside the virtual display: plays the show; with "escape", presses Escape after a
# while. Takes a screenshot of the window's middle band and counts its lit pixels.
cat > "$work/inside.sh" <<'INSIDE'
set -u
source "$e2e_support"
demo=$1 mode=$2
timeout 60 "$demo" </dev/null >out.txt 2>err.txt &
pid=$!
win=$(show_window)
sleep 1.5
if [ -n "$win" ]; then
  lit_pixels "$win" > lit.txt
  [ "$mode" = escape ] && xdotool key --window "$win" Escape
fi
wait "$pid"; echo $? > status.txt
INSIDE

for mode in end escape; do
  rm -f out.txt err.txt status.txt lit.txt
  start=$(date +%s)
  in_display 1280x1024 bash "$work/inside.sh" "$demo" "$mode"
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
  in_display 1280x1024 "$demo" </dev/null >out.txt 2>err.txt; status=$?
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

finish
