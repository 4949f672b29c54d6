#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-windows/ and packs
# build-windows/dist/kuvakalastamo-VERSION-windows-x64.zip: kuvakalastamo.exe, capture.exe,
# the data (made by the native mkdata), README.txt and the licences. Installs what it needs
# first: Debian's mingw-w64 compilers (POSIX threads), its zlib for mingw-w64, wine, and the
# Debian source packages of SDL2, libxmp and libdeflate (through a deb-src entry for apt).
# Nothing else is downloaded.
#
#   windows/build.sh [--no-install] [--tests]
#
# --tests also builds the engine's unit tests for Windows and runs them under wine, with
# the whole show through capture.exe against the native checksums, and then plays the
# unpacked zip: kuvakalastamo.exe in a window on a virtual display, and its capture.exe.
# Progress goes to standard output; each step's log to build-windows/logs/.
set -euo pipefail
source "$(dirname "$0")/../scripts/cross_build.sh"
cross_build_start windows 6 2,14 "$@"
cross_build_packages windows
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine; do
  command -v $tool >/dev/null || { echo "windows: $tool not found; run windows/build.sh without --no-install" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$out/wine} WINEDEBUG=${WINEDEBUG:--all}
cc=x86_64-w64-mingw32-gcc-posix
deps=$out/deps

toolchain=$root/windows/toolchain-mingw64.cmake
if [ ! -f "$deps/lib/libSDL2.a" ]; then
  dir=$(source_of libsdl2 libsdl2-dev)
  step "SDL2 for Windows ($(basename "$dir"))"
  logged sdl2-configure cmake -S "$dir" -B "$out/sdl2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  logged sdl2-build cmake --build "$out/sdl2" -j"$jobs"
  logged sdl2-install cmake --install "$out/sdl2"
fi

if [ ! -f "$deps/lib/libxmp.a" ]; then
  dir=$(source_of libxmp libxmp-dev)
  step "libxmp for Windows ($(basename "$dir"))"
  obj=$out/libxmp-obj
  rm -rf "$obj" && mkdir -p "$obj" "$deps/lib" "$deps/include"
  # The library's own list of sources, from its makefile fragments, and its Windows popen.
  objs="$(libxmp_objects "$dir") src/win32/ptpopen.o"
  # Static, its pow, powf and log the program's own (windows/xmp_math.h).
  (cd "$dir" && printf '%s\n' $objs | xargs -P "$jobs" -I{} sh -c \
     'o={}; '"$cc"' -O2 -ffp-contract=off -DBUILDING_STATIC -DHAVE_ROUND -DHAVE_POWF -DHAVE_DIRENT_H -include "$1" -Iinclude -Isrc -c "${o%.o}.c" -o "$0/$(echo "$o" | tr / _)"' \
     "$obj" "$root/windows/xmp_math.h") >"$out/logs/libxmp-build.log" 2>&1 ||
     { tail -30 "$out/logs/libxmp-build.log" >&2; exit 1; }
  x86_64-w64-mingw32-gcc-ar-posix rcs "$deps/lib/libxmp.a" "$obj"/*.o
  cp "$dir/include/xmp.h" "$deps/include/"
fi

if [ ! -f "$deps/lib/libdeflate.a" ]; then
  dir=$(source_of libdeflate libdeflate-dev)
  step "libdeflate for Windows ($(basename "$dir"))"
  obj=$out/libdeflate-obj
  rm -rf "$obj" && mkdir -p "$obj" "$deps/lib/pkgconfig" "$deps/include"
  (cd "$dir" && for c in lib/*.c lib/x86/*.c; do
     $cc -O2 -I. -c "$c" -o "$obj/$(echo "$c" | tr / _ | sed 's/\.c$/.o/')" || exit 1
   done) >"$out/logs/libdeflate-build.log" 2>&1 || { tail -30 "$out/logs/libdeflate-build.log" >&2; exit 1; }
  x86_64-w64-mingw32-gcc-ar-posix rcs "$deps/lib/libdeflate.a" "$obj"/*.o
  cp "$dir/libdeflate.h" "$deps/include/"
  # For pkg-config, as the tools' PNG writer finds it.
  printf 'prefix=%s\nName: libdeflate\nDescription: libdeflate for Windows\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -ldeflate\n' \
    "$deps" "$(basename "$dir" | sed 's/^libdeflate-//')" > "$deps/lib/pkgconfig/libdeflate.pc"
fi

# The data files and the tests' native helpers, made by a native build of its own, or the
# one NATIVE_BUILD names.
native=$(realpath -m "${NATIVE_BUILD:-$out/native}")
step "data (native mkdata in $native)"
[ -f "$native/CMakeCache.txt" ] || logged native-configure cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release
native_targets=(data)
[ $tests = 1 ] && native_targets+=(demo capture close_window)
logged native-build cmake --build "$native" -j"$jobs" --target "${native_targets[@]}"

step "programs for Windows"
win_flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DWINDOWS_DEPS_DIR="$deps"
           -DWINDOWS_DATA_DIR="$native/data")
[ $tests = 1 ] && win_flags+=(-DWINDOWS_TESTS=ON)
# The window test runs on the unpacked zip below, not on the build's program.
[ $tests = 1 ] && win_flags+=(-DNATIVE_BUILD="$native" -DWINDOWS_WINDOW_TEST=OFF)
logged windows-configure cmake -S "$root/windows" -B "$out/win" "${win_flags[@]}"
logged windows-build cmake --build "$out/win" -j"$jobs"

step "zip"
version=$(sed -n 's/^set(kuvakalastamo_version \(.*\))$/\1/p' "$root/cmake/version.cmake")
name=kuvakalastamo-$version-windows-x64
dist=$out/dist
rm -rf "$dist/$name" "$dist/$name.zip" && mkdir -p "$dist/$name/data" "$dist/$name/licences"
cp "$out/win/kuvakalastamo.exe" "$out/win/capture.exe" "$dist/$name/"
x86_64-w64-mingw32-strip "$dist/$name"/*.exe
cp "$native"/data/* "$dist/$name/data/"
sed "s/@VERSION@/$version/" "$root/windows/README.txt" | sed 's/$/\r/' > "$dist/$name/README.txt"
sdl=$(source_of libsdl2 libsdl2-dev) xmp=$(source_of libxmp libxmp-dev)
cp "$sdl/LICENSE.txt" "$dist/$name/licences/SDL2.txt"
cp "$xmp/docs/COPYING.LIB" "$dist/$name/licences/libxmp.txt" 2>/dev/null || cp "$xmp/COPYING"* "$dist/$name/licences/libxmp.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$dist/$name/licences/zlib.txt"
cp "$(source_of libdeflate libdeflate-dev)/COPYING" "$dist/$name/licences/libdeflate.txt"
cp "$root/third_party/musl/COPYRIGHT" "$dist/$name/licences/musl.txt"
(cd "$dist" && python3 -m zipfile -c "$name.zip" "$name")
step "zip: $dist/$name.zip ($(( $(stat -c %s "$dist/$name.zip") / 1024 )) KiB)"

if [ $tests = 1 ]; then
  # A prefix of our own for the tests, made once and brought up to date, with its server
  # kept running while the tests start their programs side by side.
  [ -d "$WINEPREFIX" ] || logged wine-prefix wine wineboot -i
  logged wine-update wine wineboot -u
  wineserver -p 120 2>/dev/null || true  # (already running: kept)
  step "tests under wine"
  if ! ctest --test-dir "$out/win" -j"$jobs" --timeout 300 --output-on-failure >"$out/logs/windows-tests.log" 2>&1; then
    grep -E 'Test +#|tests passed|FAILED|Failure' "$out/logs/windows-tests.log" | tail -30 >&2
    echo "windows: tests failed (log: $out/logs/windows-tests.log)" >&2
    exit 1
  fi
  grep 'tests passed' "$out/logs/windows-tests.log"
  # The zip unpacked into a new folder: its capture.exe gives the native whole-show files,
  # its kuvakalastamo.exe plays in a window and ends as it should.
  step "the unpacked zip"
  unpacked=$out/unpacked && rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && python3 -m zipfile -e "$dist/$name.zip" .)
  logged zip-capture cmake -DPROGRAM="$unpacked/$name/capture.exe" -DEMULATOR=wine -DDATA="$unpacked/$name/data" \
    -DOUT="$out/zip-capture" -P "$root/tests/math/whole_show.cmake"
  grep -h 'as expected' "$out/logs/zip-capture.log"
  logged zip-window "$root/windows/tests/show_window_test.sh" "$unpacked/$name/kuvakalastamo.exe" \
    "$unpacked/$name/data" "$native/tests/hardening/close_window" "$native/demo" "$out/window"
  grep -v XGetInputFocus "$out/logs/zip-window.log"
  wineserver -k 2>/dev/null || true
fi
step "done"
