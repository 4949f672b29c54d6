#!/usr/bin/env bash
# The display going away mid-show, end to end: the real `demo` runs in a pseudo-terminal on
# a virtual X server of its own, and the server is ended, the demo's connection to it cut,
# or its window destroyed by another client while the show plays.
#   display_lost_e2e.sh DEMO MAKE_TEST_SHOW [TRIES [DRIVER]]
# Each try, with SDL's dummy and disk audio drivers (or only the DRIVER named): the demo ends within a second of the
# display going away, with status 1 (not a crash, not a hang), one line on standard error
# saying so, the terminal's settings as they were found, and (disk driver) no more sound
# written after it has ended.
set -uo pipefail
demo=$(realpath "$1")
maker=$(realpath "$2")
tries=${3:-10}
drivers=${4:-dummy disk}
source "$(dirname "$0")/../support/e2e.sh"
xserver=
on_exit() { [ -n "$xserver" ] && kill "$xserver" 2>/dev/null; }
start_work "$maker"

# Starts a virtual X server on a free display of its own choosing; sets DISPLAY, xserver.
start_x() {
  for _ in 1 2 3; do
    rm -f display.txt
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>xvfb.err &
    xserver=$!
    for _ in $(seq 250); do
      grep -q '^[0-9][0-9]*$' display.txt 2>/dev/null && DISPLAY=":$(cat display.txt)" xdotool getdisplaygeometry >/dev/null 2>&1 \
        && { export DISPLAY=":$(cat display.txt)"; return 0; }
      kill -0 "$xserver" 2>/dev/null || break
      sleep 0.02
    done
    kill "$xserver" 2>/dev/null; wait "$xserver" 2>/dev/null; xserver=
  done
  echo "cannot start a virtual X server: $(cat xvfb.err)"; exit 1
}

# One try. HOW: server (the X server ends), client (the server cuts the demo's connection,
# as xkill does) or window (another client destroys the demo's window).
try() {
  local how=$1
  rm -f status.txt tty_before.txt tty_after.txt err.txt pid.txt keys.fifo
  start_x
  mkfifo keys.fifo
  ( exec sleep 30 ) > keys.fifo &
  local feeder=$!
  script -qec "stty -g > tty_before.txt; sh -c 'echo \$\$ > pid.txt; exec \"$demo\"' 2>err.txt; echo \$? > status.txt; stty -g > tty_after.txt" /dev/null \
    < keys.fifo > out.txt &
  local runner=$!
  # The show is on when the window is there, and a moment later. A demo under a sanitizer on
  # a loaded machine may take many seconds to get there; were the display taken away
  # before, it would find none at its start, which is not what is tested here.
  local win; win=$(show_window 90 "$runner")
  if [ -z "$win" ]; then
    fail "$label: the demo's window did not appear (status $(cat status.txt 2>/dev/null || echo none); stderr: $(cat err.txt 2>/dev/null))"
    kill -KILL "$(cat pid.txt 2>/dev/null)" 2>/dev/null
    wait "$runner" 2>/dev/null
    kill "$feeder" 2>/dev/null
    [ -n "$xserver" ] && { kill "$xserver"; wait "$xserver" 2>/dev/null; xserver=; }
    return
  fi
  sleep 1.5
  # SDL may make its window again once it knows the renderer (another visual), so the
  # window is looked up afresh just before it is acted on, and once more if it went away
  # in between.
  local gone=$(date +%s%N)
  if [ "$how" = server ]; then
    kill "$xserver"; wait "$xserver" 2>/dev/null; xserver=
  else
    local act=windowclose
    [ "$how" = client ] && act=windowkill
    for _ in 1 2 3; do
      win=$(xdotool search --onlyvisible --name kuvakalastamo 2>/dev/null | tail -1)
      gone=$(date +%s%N)
      [ -n "$win" ] && xdotool "$act" "$win" 2>/dev/null && break
      sleep 0.1
    done
  fi
  local ended=""
  for _ in $(seq 500); do
    [ -s status.txt ] && { ended=$(date +%s%N); break; }
    sleep 0.01
  done
  local took=$(( (${ended:-$(date +%s%N)} - gone) / 1000000 ))
  if [ -z "$ended" ]; then
    fail "$label: still running 5 s after the display went away"
    kill -KILL "$(cat pid.txt)" 2>/dev/null
  fi
  wait "$runner" 2>/dev/null
  kill "$feeder" 2>/dev/null
  [ -n "$xserver" ] && { kill "$xserver"; wait "$xserver" 2>/dev/null; xserver=; }
  local st; st=$(cat status.txt 2>/dev/null || echo none)
  [ "$st" = 1 ] || fail "$label: status $st; stderr: $(cat err.txt)"
  [ "$took" -le 1000 ] || fail "$label: ended $took ms after the display went away"
  # (SDL's disk driver says where it writes, on lines of its own; the window says which
  # renderer draws it.)
  [ "$(grep -v -e '^CRITICAL: ' -e '^Window: ' -c err.txt)" = 1 ] && grep -q '^the display has gone away' err.txt \
    || fail "$label: stderr: $(cat err.txt)"
  cmp -s tty_before.txt tty_after.txt && [ -s tty_before.txt ] \
    || fail "$label: terminal settings before '$(cat tty_before.txt)' and after '$(cat tty_after.txt)'"
  if [ "$SDL_AUDIODRIVER" = disk ]; then
    local size; size=$(stat -c %s audio.raw)
    sleep 0.3
    [ "$(stat -c %s audio.raw)" = "$size" ] || fail "$label: sound still written after the end"
  fi
  times+=("$took")
}

for driver in $drivers; do
  export SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=$work/audio.raw
  for how in server client window; do
    times=()
    for i in $(seq "$tries"); do
      label="$driver audio, $how, try $i"
      try "$how"
    done
    echo "$driver audio, display lost ($how): ended after ${times[*]} ms"
  done
done

finish
