#!/usr/bin/env bash
# Runs a command in a virtual X display of its own, its screen SIZE (WxH) at 24 bits:
#   x_display.sh SIZE COMMAND [ARG...]
# The X server picks a free display number itself and says which (-displayfd) once it takes
# connections, so any number of these run side by side; xvfb-run -a guesses a number and can
# lose it to another server starting at the same time. -noreset: the server would otherwise
# reset when its last client leaves, and a window opened during the reset finds no display.
# The status is the command's; the server is ended with the script.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: x_display.sh SIZE COMMAND [ARG...]" >&2
  exit 2
fi
size=$1; shift
dir=$(mktemp -d)
server=
end_server() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$dir"
}
trap end_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>"$dir/err" &
server=$!
for _ in $(seq 1000); do
  grep -qx '[0-9][0-9]*' "$dir/display" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.02
done
if ! grep -qx '[0-9][0-9]*' "$dir/display" 2>/dev/null; then
  echo "x_display.sh: cannot start a virtual X server: $(cat "$dir/err")" >&2
  exit 1
fi
DISPLAY=":$(cat "$dir/display")" "$@"
