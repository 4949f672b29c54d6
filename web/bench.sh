#!/usr/bin/env bash
# Each scene's frame time, the page's wasm (bench.html in headless chromium) against the
# native bench of NATIVE_BUILD (default build/), side by side. BENCH_ONLY=PART picks other
# figures (default "scene"; "" for all). Needs web/build.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in --help|-h) sed -n 2,4p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
export NATIVE_BUILD=$(realpath -m "${NATIVE_BUILD:-build}")
exec node web/tests/bench.mjs
