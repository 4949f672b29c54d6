# Sourced by the end-to-end scripts of the live `demo` (tests/driver, tests/hardening): a
# work folder of their own, removed when the script ends (before that, `on_exit` runs,
# which a script may define again); the count of failures with `fail`; the summary line
# and exit status with `finish`; and `lit_pixels`, for the scripts that run inside a
# virtual display (they source this file again through $e2e_support).
e2e_support=$(realpath "${BASH_SOURCE[0]}")
export e2e_support

# In a sanitizer build, AddressSanitizer and UndefinedBehaviorSanitizer stay on, but not
# the leak check: the live back-end's X11, GL and audio libraries are loaded and unloaded
# at run time, and LeakSanitizer reports the system loader's own bookkeeping for them (and
# crashes on their thread-local storage). The program's own memory is leak-checked by the
# headless runs of the hardening table and by the capture tool.
case ${ASAN_OPTIONS:-} in
  *detect_leaks=0*) ;;
  *) export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ;;
esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A new work folder in $work, removed at the end, made the current folder; with MAKER (the
# test show's maker), the small test show made in it first.
start_work() {
  work=$(mktemp -d)
  trap 'on_exit; rm -rf "$work"' EXIT
  if [ $# -gt 0 ]; then "$1" "$work" || exit 1; fi
  cd "$work" || exit 1
}
on_exit() { :; }

# The line the test's runner reads, and the status: 1 when anything failed.
finish() {
  [ "$failures" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
  exit $((failures > 0))
}

# Inside a virtual display: how many pixels of the middle half of window WIN's rows are
# lit (brighter than 8 of 255), from one grab of the screen.
lit_pixels() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  ffmpeg -loglevel error -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -vf "crop=iw:ih/2:0:ih/4" -f rawvideo -pix_fmt gray - 2>/dev/null \
    | od -An -tu1 -v | awk '{for(i=1;i<=NF;i++) if($i>8) n++} END{print n+0}'
}

# Runs a command in a virtual X display of its own, its screen SIZE (WxH) at 24 bits (any
# number of these side by side).
in_display() { "$(dirname "$e2e_support")/x_display.sh" "$@"; }

# Inside a virtual display: the demo's window, waited for up to SECONDS (20) and, with a
# PID, only while that process runs ("" when none came). Searched for again until it is
# there: a search walks every window, and one that goes away during the walk ends that
# search with an X error (BadWindow).
show_window() {
  local pid=${2:-} win="" deadline=$(( $(date +%s) + ${1:-20} ))
  while [ -z "$win" ] && [ "$(date +%s)" -lt "$deadline" ]; do
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || break
    win=$(xdotool search --name kuvakalastamo 2>/dev/null | head -1)
    [ -n "$win" ] || sleep 0.05
  done
  echo "$win"
}
