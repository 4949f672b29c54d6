#!/usr/bin/env bash
# Makes the package's pictures from the show itself: the icon at the hicolor theme's sizes
# (the bottle of scene 5, cut square from a captured frame) and the screenshot (the same
# frame whole). Needs a build (capture and its data) and ffmpeg; the pictures it makes are
# kept in the repository, so that building the package needs neither.
#
#   packaging/make-art.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Frame 7830: scene 5, two seconds in, the bottle in the middle of the zoom.
"$build"/capture --data "$build"/data --png "$tmp/frames" --from-frame 7830 --to-frame 7830 >/dev/null
frame=$tmp/frames/frame-007830.png
cp "$frame" packaging/screenshot.png
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "packaging/icons/${size}x${size}"
  ffmpeg -loglevel error -y -i "$frame" -vf "crop=168:168:236:156,scale=${size}:${size}:flags=lanczos" \
    -frames:v 1 "packaging/icons/${size}x${size}/kuvakalastamo.png"
done
echo "made packaging/screenshot.png and packaging/icons/*/kuvakalastamo.png"
