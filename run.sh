#!/usr/bin/env bash
# Installs what is missing, builds (the show and `capture`, which records it), makes the
# show's data and plays the show.
# Arguments are passed to the show (any argument shows the sound set-up menu).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages build

# The build's output goes to a log; only its end is shown, and only when it fails.
targets=(demo capture data)
log=build/build.log
mkdir -p build
echo "Building ${targets[*]} (output in $log)"
if ! { cmake -S . -B build && cmake --build build --target "${targets[@]}" -j"$(nproc)"; } > "$log" 2>&1; then
  echo "The build failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
fi
cd build/data
exec ../demo "$@"
