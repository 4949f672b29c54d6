#!/usr/bin/env bash
# Builds the show for the web into build-web/site/: index.html, the scripts, the wasm, the
# data, the pictures, the offline copy's service worker and manifest, and compressed copies
# (.gz, and .br where brotli is installed) beside them; the bench page into build-web/bench/. Installs what it needs first: Debian's emscripten, acorn and chromium, libxmp's
# Debian source package (through a deb-src entry for apt), playwright-core from npm for
# the tests. Nothing else is downloaded.
#
#   web/build.sh [--no-install] [--tests]
#
# --tests also builds the engine's unit tests for wasm (in build-web/wasm, run by ctest under
# node). Progress goes to standard output; each step's log to build-web/logs/.
set -euo pipefail
source "$(dirname "$0")/../scripts/cross_build.sh"
cross_build_start web 8 2,10 "$@"
cross_build_packages web
for tool in emcc em++ emcmake node; do
  command -v $tool >/dev/null || { echo "web: $tool not found; run web/build.sh without --no-install" >&2; exit 1; }
done
# emcc's optimiser needs Debian's acorn module on node's path.
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn$' || true)
[ -n "$acorn" ] && export NODE_PATH=$(dirname "$acorn")${NODE_PATH:+:$NODE_PATH}

# libxmp from its Debian source package, as a static wasm library (the same version as the
# native libxmp-dev).
xmp_lib=$out/libxmp-wasm
if [ ! -f "$xmp_lib/lib/libxmp.a" ]; then
  step "libxmp source"
  dir=$(source_of libxmp libxmp-dev)
  step "libxmp for wasm ($(basename "$dir"))"
  # The library's own list of sources, from its makefile fragments.
  objs=$(libxmp_objects "$dir" | grep -v 'win32')
  mkdir -p "$xmp_lib/obj" "$xmp_lib/lib" "$xmp_lib/include"
  (cd "$dir" && printf '%s\n' $objs | xargs -P "$jobs" -I{} sh -c \
     'o={}; emcc -O2 -ffp-contract=off -DXMP_SYM_VISIBILITY -DHAVE_MKSTEMP -DHAVE_FNMATCH -DHAVE_ROUND -DHAVE_POWF -Iinclude -Isrc -c "${o%.o}.c" -o "$0/$(echo "$o" | tr / _)"' "$xmp_lib/obj") \
     >"$out/logs/libxmp-build.log" 2>&1 || { tail -30 "$out/logs/libxmp-build.log" >&2; exit 1; }
  emar rcs "$xmp_lib/lib/libxmp.a" "$xmp_lib"/obj/*.o
  cp "$dir/include/xmp.h" "$xmp_lib/include/"
fi

# The data files, made by the native mkdata: in a native build of its own, or in the one
# NATIVE_BUILD names (test.sh passes its build).
native=$(realpath -m "${NATIVE_BUILD:-$out/native}")
step "data (native mkdata in $native)"
[ -f "$native/CMakeCache.txt" ] || logged native-configure cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release
logged native-build cmake --build "$native" -j"$jobs" --target data

step "show for wasm"
em_flags=(-DCMAKE_BUILD_TYPE=Release -DXMP_WASM_DIR="$xmp_lib" -DWEB_DATA_DIR="$native/data"
          -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch")
[ $tests = 1 ] && em_flags+=(-DWEB_TESTS=ON)
logged wasm-configure emcmake cmake -S "$root/web" -B "$out/wasm" "${em_flags[@]}"
logged wasm-build cmake --build "$out/wasm" -j"$jobs"

step "site"
site=$out/site
rm -rf "$site" && mkdir -p "$site"
cp "$root"/web/page/index.html "$root"/web/page/page.js "$root"/web/page/page.css "$root"/web/page/worklet.js \
   "$root"/web/page/sw.js "$root"/web/page/manifest.webmanifest "$site/"
cp "$out"/wasm/show.js "$out"/wasm/show.wasm "$out"/wasm/show.data "$site/"
# The pictures for sharing and the icon: one frame of scene 3, as the native capture
# records it.
shots=$out/shots
rm -rf "$shots"
logged thumbnail "$native/capture" --data "$native/data" --scene 3 --seconds 0.01 --png "$shots/large" --scale 2
logged icon "$native/capture" --data "$native/data" --scene 3 --seconds 0.01 --png "$shots/small" --scale 1
cp "$(ls "$shots"/large/*.png | head -1)" "$site/thumbnail.png"
cp "$(ls "$shots"/small/*.png | head -1)" "$site/icon.png"
# The bench page is not part of the visitor's site: its own folder.
bench=$out/bench
rm -rf "$bench" && mkdir -p "$bench"
cp "$root"/web/page/bench.html "$bench/"
cp "$out"/wasm/bench.js "$out"/wasm/bench.wasm "$out"/wasm/bench.data "$bench/" 2>/dev/null || true

# The page learns the files' sizes (its progress, where a host sends them compressed); the
# offline copy's cache is named after the files' contents, so that a new build replaces it.
sizes=""
for f in show.wasm show.data; do sizes+="${sizes:+, }'$f': $(wc -c < "$site/$f")"; done
sed -i "s|{/\*SIZES\*/}|{ $sizes }|" "$site/page.js"
(cd "$site" && ls | grep -v '^sw\.js$' > "$out/site-files")
digest=$(cd "$site" && cat $(cat "$out/site-files") | sha256sum | cut -c1-16)
files=$(sed "s/.*/'&'/" "$out/site-files" | paste -sd, | sed 's/,/, /g')
sed -i "s|'@VERSION@'|'$(sed -n 's/^set(kuvakalastamo_version \(.*\))$/\1/p' "$root/cmake/version.cmake")-$digest'|; s|\['@FILES@'\]|['./', $files]|" "$site/sw.js"
# Compressed copies beside the files, for web/serve.sh and for static hosts that send them.
for f in "$site"/*; do
  case $f in *.png) continue ;; esac
  gzip -9 -k -n "$f"
  command -v brotli >/dev/null && brotli -q 11 -k "$f"
done

# The tests' node modules (playwright-core drives Debian's chromium).
if [ ! -d "$root/web/tests/node_modules/playwright-core" ]; then
  step "playwright-core (npm)"
  (cd "$root/web/tests" && logged npm-install npm install --no-audit --no-fund)
fi

bytes() { cat "$@" | wc -c; }
gz() { cat "$@" | gzip -9 | wc -c; }
files=("$site"/show.wasm "$site"/show.js "$site"/show.data "$site"/*.html "$site"/page.js "$site"/worklet.js "$site"/page.css)
step "done: $site ($(( $(bytes "${files[@]}") / 1024 )) KiB, $(( $(gz "${files[@]}") / 1024 )) KiB gzipped); the bench page in $bench"
