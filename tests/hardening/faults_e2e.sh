#!/usr/bin/env bash
# Faults while the real `demo` runs, end to end under a virtual X display:
#   faults_e2e.sh DEMO MAKE_TEST_SHOW CLOSE_WINDOW [GROUP]
# GROUP (signals, audio, terminal, ends; all of them when not given) runs one group of the
# cases below, each group on virtual X servers of its own, so that the groups can run side by
# side:
# - signals: the window closed (as a window manager's close button does), SIGTERM and Ctrl+C
#   (SIGINT) mid-show: shutdown with the banner, status 0, well before the show's end;
# - audio: the audio device going away mid-show (SDL's disk driver refused further writes):
#   the show goes on silently and ends by itself on time, status 0;
# - terminal: in a terminal (a pseudo-terminal, the set-up menu forced by an argument, so the
#   terminal is in raw mode) every way out leaves the terminal as it was found: the show's
#   end, SIGTERM, the window closed, Esc in the menu, a kit error (status 255);
# - ends: the same for a crash, a closed output pipe and a data file that cannot be opened
#   (status 1); and a song that is not there: named with the folder it was looked for in.
set -uo pipefail
demo=$(realpath "$1")
maker=$(realpath "$2")
closer=$(realpath "$3")
group=${4:-all}
case $group in
  all|signals|audio|terminal|ends) ;;
  *) echo "faults_e2e.sh: no group \"$group\" (signals, audio, terminal, ends)" >&2; exit 2 ;;
esac
wants() { [ "$group" = all ] || [ "$group" = "$1" ]; }
source "$(dirname "$0")/../support/e2e.sh"
start_work "$maker"
cp hmm.xm song.keep
export SDL_AUDIODRIVER=dummy

# Runs inside the virtual display. MODE: none (the show runs to its end), close, term, int,
# audio (SDL's disk driver with writes refused past LIMIT KiB). With "tty" as the fourth
# argument the demo runs in a pseudo-terminal with the set-up menu, KEYS typed into it.
cat > inside.sh <<'INSIDE'
set -m   # background jobs keep SIGINT (a shell without job control would make them ignore it)
source "$e2e_support"
demo=$1 closer=$2 mode=$3 tty=${4:-} keys=${5:-'\r'} limit=${LIMIT:-unlimited}
rm -f pid.txt status.txt took_ms.txt tty_before.txt tty_after.txt tty_during.txt tty_during.err
start=$(date +%s%N)
if [ "$tty" = tty ] || [ "$tty" = ttypipe ]; then
  # The keys come through a pipe of their own, so that `script` has no child but the shell.
  rm -f keys.fifo; mkfifo keys.fifo
  ( sleep 1; printf "$keys"; exec sleep 60 ) > keys.fifo &
  feeder=$!
  disown "$feeder" 2>/dev/null
  # ttypipe: standard output is a pipe whose reader is gone at once (`demo | head -c 0`).
  pipe_to=""; [ "$tty" = ttypipe ] && pipe_to=" | true"
  script -qec "stty -g > tty_before.txt; { sh -c 'echo \$\$ > pid.txt; exec \"$demo\" menu' 2>err.txt; echo \$? > status.txt; }$pipe_to; stty -g > tty_after.txt" /dev/null \
    < keys.fifo > out.txt &
  runner=$!
  for _ in $(seq 100); do [ -s pid.txt ] && break; sleep 0.05; done
  pid=$(cat pid.txt 2>/dev/null)
else
  # CLOSED=1: standard output and input closed, as a daemon's or `demo >&- <&-` start it.
  if [ -n "${CLOSED:-}" ]; then
    ( trap '' XFSZ; ulimit -f "$limit"; exec "$demo" >&- <&- ) 2>err.txt &
  else
    ( trap '' XFSZ; ulimit -f "$limit"; exec "$demo" ) </dev/null >out.txt 2>err.txt &
  fi
  runner=$!
  pid=$runner
fi
if [ "$mode" = close ] || [ "$mode" = term ] || [ "$mode" = int ] || [ "$mode" = segv ]; then
  win=$(show_window)
  sleep 1.5
  # The terminal's settings while the show runs: raw, if the menu has read keys from it.
  [ "$tty" != "" ] && stty -g -F "/proc/$pid/fd/0" > tty_during.txt 2> tty_during.err
  case $mode in
    close) "$closer" "$win" ;;
    term) kill -TERM "$pid" ;;
    int) kill -INT "$pid" ;;
    segv) kill -SEGV "$pid" ;;
  esac
fi
# A watchdog: the demo killed if it is still there after 60 s. Its sleep is ended with it
# and holds none of the test's output (an orphaned sleep on the test's output would keep the
# test's runner waiting for the end of that output).
( trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 60 & nap=$!; wait "$nap"; kill -KILL "$pid" 2>/dev/null ) >/dev/null 2>&1 & dog=$!
disown "$dog" 2>/dev/null
wait "$runner"; st=$?
[ "$tty" != "" ] || echo "$st" > status.txt
kill "$dog" 2>/dev/null
[ -n "${feeder:-}" ] && kill "$feeder" 2>/dev/null
echo $(( ($(date +%s%N) - start) / 1000000 )) > took_ms.txt
INSIDE

run() { in_display 1024x768 bash "$work/inside.sh" "$demo" "$closer" "$@"; }
status() { cat status.txt 2>/dev/null || echo none; }
took() { cat took_ms.txt 2>/dev/null || echo 0; }
banner() { grep -q 'The show has ended' out.txt; }

if wants signals; then
  # The show to its end, as the measure of the other runs.
  run none
  [ "$(status)" = 0 ] && banner || fail "normal run: status $(status); $(cat err.txt)"
  full=$(took)
  echo "normal run: status $(status), ${full} ms"

  # Standard input and output closed at the start: the X connection must not take their
  # descriptors (the banner would go into it and the shutdown wait for ever).
  CLOSED=1 run none
  [ "$(status)" = 0 ] || fail "closed output: status $(status); stderr: $(cat err.txt)"
  [ "$(took)" -lt $((full + 10000)) ] || fail "closed output: took $(took) ms, the show takes ${full}"
  echo "closed output: status $(status), $(took) ms"

  for mode in close term int; do
    run $mode
    [ "$(status)" = 0 ] || fail "$mode: status $(status); stderr: $(cat err.txt)"
    banner || fail "$mode: no banner"
    [ "$(took)" -lt $((full - 3000)) ] || fail "$mode: the show did not end early ($(took) ms of ${full})"
    echo "$mode: status $(status), $(took) ms"
  done
fi

if wants audio; then
  # The audio device goes away: SDL's disk driver writes the sound to a file; past the size
  # limit its writes fail and SDL reports the device removed.
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw
  run none
  disk_full=$(took); disk_bytes=$(stat -c %s audio.raw)
  LIMIT=400 run audio
  removed_bytes=$(stat -c %s audio.raw)
  [ "$(status)" = 0 ] && banner || fail "audio removed: status $(status); $(cat err.txt)"
  [ "$removed_bytes" -le $((400 * 1024)) ] && [ "$removed_bytes" -lt "$disk_bytes" ] \
    || fail "audio removed: the device took $removed_bytes bytes (all: $disk_bytes)"
  diff=$(( $(took) - disk_full )); diff=${diff#-}
  [ "$diff" -lt 1500 ] || fail "audio removed: ended after $(took) ms, the show takes ${disk_full} ms"
  echo "audio removed: status $(status), $(took) ms (with sound ${disk_full} ms), sound stopped after $removed_bytes of $disk_bytes bytes"
  export SDL_AUDIODRIVER=dummy
  unset SDL_DISKAUDIOFILE
fi

# The terminal, found in its normal settings, given back as found on every way out. A
# signal or the window closed mid-show must also end the show early (against the show's
# end in the terminal, which includes the time in the menu), and the terminal must have
# been read in raw mode while the show ran.
tty_full=
tty_case() {
  local name=$1 want=$2 mode=$3 keys=${4:-'\r'}
  run "$mode" tty "$keys"
  [ "$(status)" = "$want" ] || fail "terminal, $name: status $(status), want $want; stderr: $(cat err.txt)"
  if [ ! -s tty_before.txt ] || ! cmp -s tty_before.txt tty_after.txt; then
    fail "terminal, $name: settings before '$(cat tty_before.txt)' and after '$(cat tty_after.txt)'"
  fi
  local during=""
  case $mode in
    term|close)
      if [ ! -s tty_during.txt ]; then
        fail "terminal, $name: the settings could not be read during the show: $(cat tty_during.err 2>/dev/null)"
      elif cmp -s tty_before.txt tty_during.txt; then
        fail "terminal, $name: the terminal was not in raw mode during the show"
      else
        during=" (raw during the show)"
      fi
      banner || fail "terminal, $name: no banner"
      [ "$(took)" -lt $((tty_full - 3000)) ] \
        || fail "terminal, $name: the show did not end early ($(took) ms of ${tty_full})"
      ;;
  esac
  echo "terminal, $name: status $(status), $(took) ms, settings as found$during"
}
if wants terminal; then
  tty_case "show's end" 0 none
  banner || fail "terminal, show's end: no banner"
  tty_full=$(took)
  tty_case "SIGTERM" 0 term
  tty_case "window closed" 0 close
  tty_case "Esc in the menu" 0 none '\033'
  head -c 3000 /dev/urandom > hmm.xm
  tty_case "kit error" 255 none
  grep -q 'MIDAS Error: Invalid module file' err.txt || fail "terminal, kit error: stderr $(cat err.txt)"
  grep -qF "cannot load the song \"hmm.xm\" from the folder \"$(pwd -P)\"" err.txt \
    || fail "terminal, kit error: the song and its folder not named: $(cat err.txt)"
  cp song.keep hmm.xm
fi

if wants ends; then
  # A fatal signal (a crash) mid-show: the terminal is given back and one line says what
  # happened; the process still ends by the signal (in a sanitizer build, by the sanitizer's
  # handler after its report: an abort).
  run segv tty
  want=139; grep -q AddressSanitizer err.txt && want=134
  [ "$(status)" = $want ] || fail "terminal, fatal signal: status $(status), want $want; stderr: $(cat err.txt)"
  cmp -s tty_before.txt tty_after.txt || fail "terminal, fatal signal: settings before '$(cat tty_before.txt)' and after '$(cat tty_after.txt)'"
  cmp -s tty_before.txt tty_during.txt && fail "terminal, fatal signal: not in raw mode during the show"
  grep -q '^demo: stopped by signal SIGSEGV' err.txt || fail "terminal, fatal signal: stderr $(cat err.txt)"
  echo "terminal, fatal signal: status $(status), settings as found, $(head -1 err.txt)"
  # Standard output a pipe that nobody reads (`demo | head`): the report and banner are lost,
  # the show plays to its end and the terminal is given back.
  run none ttypipe
  [ "$(status)" = 0 ] || fail "terminal, output pipe closed: status $(status); stderr: $(cat err.txt)"
  cmp -s tty_before.txt tty_after.txt || fail "terminal, output pipe closed: settings before '$(cat tty_before.txt)' and after '$(cat tty_after.txt)'"
  echo "terminal, output pipe closed: status $(status), settings as found"
  mv vasara.s3d vasara.keep
  tty_case "missing data file" 1 none
  grep -q 'cannot open "vasara.s3d": No such file or directory' err.txt || fail "terminal, missing file: stderr $(cat err.txt)"
  mv vasara.keep vasara.s3d

  # A song that is not there, run from another folder: the song and the folder it was looked
  # for in are named before the kit's message (no window is opened before the song loads).
  mkdir -p elsewhere
  ( cd elsewhere && "$demo" </dev/null >out.txt 2>err.txt; echo $? > status.txt )
  [ "$(cat elsewhere/status.txt)" = 255 ] || fail "no song: status $(cat elsewhere/status.txt)"
  printf 'cannot load the song "hmm.xm" from the folder "%s": No such file or directory\nMIDAS Error: Unable to open file\n' "$(cd elsewhere && pwd -P)" \
    | cmp -s - elsewhere/err.txt || fail "no song: stderr $(cat elsewhere/err.txt)"
  echo "no song: status $(cat elsewhere/status.txt), $(head -1 elsewhere/err.txt)"
fi

finish
