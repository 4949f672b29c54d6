#!/usr/bin/env bash
# Makes the releases into dist/:
#   kuvakalastamo_VERSION_amd64.deb     the Debian package (CPack; dependencies by dpkg-shlibdeps)
#   kuvakalastamo-VERSION-web.zip       the web site of web/build.sh, for any static host
#   kuvakalastamo-VERSION-windows*.zip  the Windows zip, where windows/build.sh exists
#   SHA256SUMS                          over all of them
#
#   scripts/release.sh [--no-install]
#
# From a clean native build in build-release/ (removed first), unless BUILD_DIR names a
# Release build to package as it is (CI packages the build its tests just ran). The web
# site is built by web/build.sh from that build's data. --no-install installs no packages.
# JOBS sets the build's parallel jobs (default: one per processor, at most 8).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
install=1
for a in "$@"; do
  case $a in
    --no-install) install=0 ;;
    --help|-h) sed -n 2,13p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "release.sh: unknown option \"$a\" (try --help)" >&2; exit 2 ;;
  esac
done
source scripts/packages.sh
if [ $install = 1 ]; then
  ensure_packages build
  ensure_packages release
fi
version=$(sed -n 's/^set(kuvakalastamo_version \([^)]*\))$/\1/p' cmake/version.cmake)
[ -n "$version" ] || { echo "release.sh: no version in cmake/version.cmake" >&2; exit 1; }
jobs=${JOBS:-$(nproc)}; [ "$jobs" -gt 8 ] && jobs=8
dist=$root/dist
rm -rf "$dist" && mkdir -p "$dist"
step() { echo "release: $*"; }

# The package.
if [ -n "${BUILD_DIR:-}" ]; then
  build=$(realpath "$BUILD_DIR")
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ "$type" = Release ] || { echo "release.sh: $build is a $type build, not Release" >&2; exit 1; }
  step "packaging the build in $build"
else
  build=$root/build-release
  step "clean build in $build"
  rm -rf "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
grep -q '^HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt" ||
  { echo "release.sh: help2man was not found by the build, which makes the manual pages" >&2; exit 1; }
cmake --build "$build" -j"$jobs" >"$build/release-build.log" 2>&1 ||
  { tail -30 "$build/release-build.log" >&2; exit 1; }
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/release-cpack.log" 2>&1) ||
  { tail -30 "$build/release-cpack.log" >&2; exit 1; }
deb=$dist/kuvakalastamo_${version}_amd64.deb
cp "$build/cpack/$(basename "$deb")" "$deb" || { echo "release.sh: cpack made no $(basename "$deb")" >&2; exit 1; }
step "$(basename "$deb"): $(( $(stat -c %s "$deb") / 1024 )) KiB"

# The web site, with a README for whoever hosts it and the screenshot the metainfo names.
step "web site (web/build.sh)"
web_flags=(); [ $install = 0 ] && web_flags+=(--no-install)
NATIVE_BUILD=$build web/build.sh "${web_flags[@]}"
web=kuvakalastamo-$version-web
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r build-web/site "$stage/$web"
cp packaging/screenshot.png "$stage/$web/"
cat > "$stage/$web/README.txt" <<EOF
kuvakalastamo $version for the web

This folder is the whole web site of the show: copy it as it is to any static web host
(any web server that serves files) and open index.html. Nothing runs on the server.

The one header a host may need: .wasm files served with

    Content-Type: application/wasm

(most hosts do this already; without it the browser compiles the show more slowly, or,
on a few, refuses it). No cross-origin isolation headers are needed.

To try it on this machine: python3 -m http.server 8000 in this folder, then open
http://127.0.0.1:8000/ (a page opened from the disk as a file cannot load the show).
EOF
(cd "$stage" && rm -f "$dist/$web.zip" && zip -qr -X "$dist/$web.zip" "$web")
step "$web.zip: $(( $(stat -c %s "$dist/$web.zip") / 1024 )) KiB"

# The Windows zip, where the Windows build exists.
if [ -x windows/build.sh ]; then
  step "Windows (windows/build.sh, its data from $build)"
  NATIVE_BUILD="$build" windows/build.sh
  found=0
  while IFS= read -r z; do cp "$z" "$dist/"; found=1; done < <(find build-windows -maxdepth 2 -name "kuvakalastamo-$version-*.zip")
  [ $found = 1 ] || { echo "release.sh: windows/build.sh made no kuvakalastamo-$version-*.zip in build-windows/" >&2; exit 1; }
fi

(cd "$dist" && sha256sum -- *.deb *.zip > SHA256SUMS)
step "done: $dist"
cat "$dist/SHA256SUMS"
