#!/usr/bin/env bash
# The web page's tests: builds the site and the wasm unit tests (web/build.sh --tests),
# runs the unit tests under node (ctest), then the page in headless chromium against the
# native capture of NATIVE_BUILD (default build/): the whole show on the virtual clock, the
# page in real time, and the page as visitors meet it (loading, failures, controls, keys,
# stalls, pauses, offline). Each step's time is printed.
#
#   web/test.sh [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in --help|-h) sed -n 2,8p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
export NATIVE_BUILD=$(realpath -m "${NATIVE_BUILD:-build}")
[ -x "$NATIVE_BUILD/capture" ] || { echo "web/test.sh: no native capture in $NATIVE_BUILD: build the project first" >&2; exit 1; }
start=$SECONDS
timed() {
  local t=$SECONDS name=$1; shift
  "$@"
  echo "web test: $name took $((SECONDS - t)) s"
}
timed build web/build.sh --tests "$@"
timed "unit tests (wasm, node)" ctest --test-dir build-web/wasm --output-on-failure -j"$(nproc)"
timed "page, virtual clock" node web/tests/deterministic.mjs
# The real-time test runs beside the visitors' test, whose longest part (the whole show
# twice, side by side, in real time) leaves the processors mostly idle.
timed "page, real time" node web/tests/realtime.mjs > build-web/logs/realtime-test.log 2>&1 &
beside=$!
trap 'kill $beside 2>/dev/null || true' EXIT
timed "page as visitors meet it" node web/tests/page.mjs
wait $beside || { cat build-web/logs/realtime-test.log; exit 1; }
cat build-web/logs/realtime-test.log
echo "web test: all passed in $((SECONDS - start)) s"
