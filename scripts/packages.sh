#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and plays with, if any is missing.
# Sourced by run.sh, test.sh and .ci/run.
set -euo pipefail

project_packages=(
  cmake g++ make pkg-config zlib1g-dev
  libsdl2-dev libxmp-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool openmpt123 ffmpeg
  clang libclang-rt-14-dev
)

ensure_packages() {
  local missing=()
  for p in "${project_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
