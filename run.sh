#!/usr/bin/env bash
# Installs what is missing, builds (the show and `capture`, which records it), makes the
# show's data and plays the show.
# Arguments are passed to the show (any argument shows the sound set-up menu).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages build

cmake -S . -B build
cmake --build build --target demo capture data -j"$(nproc)"
cd build/data
exec ../demo "$@"
