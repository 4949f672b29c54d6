#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and plays with, if any is missing.
# Sourced by run.sh, test.sh and .ci/run.
set -euo pipefail

# What building and playing the show needs.
build_packages=(
  cmake g++ make pkg-config zlib1g-dev
  libsdl2-dev libxmp-dev libgtest-dev libx11-dev
  libassimp-dev libmeshoptimizer-dev libpng-dev libimagequant-dev libdeflate-dev libsdl2-image-dev
)
# What the tests need besides: virtual X display and key presses, a second XM player,
# ffmpeg for videos and screenshots, clang with libFuzzer for the fuzz run.
test_packages=(
  xvfb xauth xdotool openmpt123 ffmpeg
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils python3-numpy
)
# What the web page's build and tests need besides (web/build.sh and CI install them):
# emscripten, the acorn module its optimiser runs, chromium for the page's tests, dpkg-dev
# to unpack libxmp's source package; node and npm where the machine has none of its own.
web_packages=(emscripten node-acorn chromium dpkg-dev)
command -v node >/dev/null || web_packages+=(nodejs)
command -v npm >/dev/null || web_packages+=(npm)

# What making the releases and checking them needs besides (scripts/release.sh, CI): the
# manual pages' maker, the package and metadata checkers, zip.
release_packages=(help2man lintian desktop-file-utils appstream zip unzip dpkg-dev)

# ensure_packages [build|web|release]: the build packages only, the web packages only, the
# release packages only, or (default) the build and test packages.
ensure_packages() {
  local wanted=("${build_packages[@]}")
  [ "${1:-all}" = web ] && wanted=("${web_packages[@]}")
  [ "${1:-all}" = release ] && wanted=("${release_packages[@]}")
  [ "${1:-all}" = all ] && wanted+=("${test_packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
