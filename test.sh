#!/usr/bin/env bash
# Installs what is missing, builds (Release, in build/), makes the data and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages

build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The web page's tests (web/test.sh): with WEB_TESTS=1 they install what they need and
# always run; by default they run where emscripten and chromium are installed; WEB_TESTS=0
# leaves them out.
case ${WEB_TESTS:-auto} in
  1) NATIVE_BUILD=$build web/test.sh ;;
  0) ;;
  *) if command -v emcc >/dev/null && command -v chromium >/dev/null; then
       NATIVE_BUILD=$build web/test.sh --no-install
     else
       echo "test.sh: the web page's tests left out (no emscripten or chromium; web/build.sh installs them)"
     fi ;;
esac
