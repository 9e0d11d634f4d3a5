#!/usr/bin/env bash
# Cross-builds The Brummel for 64-bit Windows into ./build-windows with Debian's
# MinGW-w64: the VST3 bundle, the Standalone, the renderer and the test binary.
# Debian ships no Windows builds of the libraries JUCE and the engine use, so they are
# built from Debian's own source packages into build-windows/deps once and kept there.
# Usage: scripts/build-windows.sh [cmake --build arguments, e.g. --target brummel-render]
# BRUMMEL_WINDOWS_BENCHMARKS=ON builds Google Benchmark too and adds the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
deps=$build/deps
jobs=${BRUMMEL_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

# icoutils: the test that reads the binaries' icons and versions.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev wine wine64 libgtest-dev icoutils)
./scripts/apt-install-missing.sh "${packages[@]}"

export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib
mkdir -p "$deps"/{include,lib/pkgconfig,src,stamps}

# Debian's source packages through an apt configuration of our own: the machine's lists
# hold binary packages only, and the system's configuration stays as it is.
apt_dir=$deps/apt
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
fetch_source() {
  if [ ! -d "$apt_dir/lists" ]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
      > "$apt_dir/sources.list"
    apt-get "${apt_options[@]}" update -qq
  fi
  rm -rf "$deps/src/$1"
  mkdir -p "$deps/src/$1"
  (cd "$deps/src/$1" && apt-get "${apt_options[@]}" source -qq "$1" >/dev/null)
  find "$deps/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# Runs a dependency's build once; its stamp keeps it between runs.
build_once() {
  local name=$1
  shift
  [ -e "$deps/stamps/$name" ] && return 0
  local start=$SECONDS
  echo "== building $name for Windows"
  "$@"
  echo "== $name built in $((SECONDS - start)) s"
  touch "$deps/stamps/$name"
}

build_zlib() {
  local src
  src=$(fetch_source zlib)
  # Debian's source leaves out zlib's Windows makefiles; the library is its C files.
  (cd "$src" && $CC -O2 -c adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c && $AR rcs libz.a ./*.o)
  cp "$src/zlib.h" "$src/zconf.h" "$deps/include/"
  cp "$src/libz.a" "$deps/lib/"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$deps" "$version" > "$deps/lib/pkgconfig/zlib.pc"
}

build_libpng() {
  local src
  src=$(fetch_source libpng1.6)
  (cd "$src" && ./configure -q --host=$triple --prefix="$deps" --disable-shared --enable-static \
    CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" \
    && make -j"$jobs" libpng16.la >/dev/null && make install-libLTLIBRARIES install-pkgincludeHEADERS \
      install-nodist_pkgincludeHEADERS install-pkgconfigDATA install-header-links install-library-links \
      install-libpng-pc >/dev/null)
}

build_libjpeg() {
  local src
  src=$(fetch_source libjpeg-turbo)
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DBRUMMEL_WINDOWS_DEPS="$deps" \
    -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF >/dev/null
  cmake --build "$src/build" --parallel "$jobs" --target jpeg-static >/dev/null
  cp "$src/build/libjpeg.a" "$deps/lib/"
  # The framework's JPEG loader reaches into the library's internal header too.
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$src/jpegint.h" "$src/build/jconfig.h" "$deps/include/"
  # The framework includes the library inside a namespace of its own after Windows'
  # headers, and needs boolean (unsigned char, as in Windows' headers) declared there too.
  sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$deps/include/jconfig.h"
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: libjpeg\nDescription: A SIMD-accelerated JPEG codec\nVersion: %s\nLibs: -L${libdir} -ljpeg\nCflags: -I${includedir}\n' \
    "$deps" "$(basename "$src" | sed 's/.*-//')" > "$deps/lib/pkgconfig/libjpeg.pc"
}

build_fftw() {
  local src
  src=$(fetch_source fftw3)
  # FFTW's aligned allocation is otherwise one MinGW does not know.
  # Its AVX code spills registers to a stack that Windows aligns to 16 bytes only.
  # The SIMD sets are those of Debian's own library: given the AVX2 ones too, the
  # estimating planner picks plans for the engine's transforms that run half as fast.
  (cd "$src" && ./configure -q --host=$triple --prefix="$deps" --disable-shared --enable-static \
    CFLAGS="-O3 -fomit-frame-pointer -Wa,-muse-unaligned-vector-move" \
    --enable-float --enable-sse --enable-avx --with-our-malloc --disable-fortran \
    --disable-doc >/dev/null \
    && for d in support kernel simd-support dft rdft reodft api; do make -C "$d" -j"$jobs" >/dev/null; done \
    && make -j"$jobs" libfftw3f.la fftw3f.pc >/dev/null \
    && make install-libLTLIBRARIES install-pkgconfigDATA >/dev/null \
    && make -C api install-includeHEADERS >/dev/null)
}

build_googletest() {
  cmake -S /usr/src/googletest -B "$deps/src/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DBRUMMEL_WINDOWS_DEPS="$deps" \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$deps/src/googletest" --parallel "$jobs" --target install >/dev/null
}

# Header-only packages, copied so that their CMake files point into the find root and
# never add the Linux /usr/include to a Windows compile.
copy_header_packages() {
  cp -r /usr/include/nlohmann "$deps/include/"
  mkdir -p "$deps/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
  cp -r /usr/include/eigen3 "$deps/include/"
  mkdir -p "$deps/share/eigen3"
  cp -r /usr/share/eigen3/cmake "$deps/share/eigen3/"
}

build_benchmark() {
  local src
  src=$(fetch_source benchmark)
  # Debian's patches take the version from the command line instead of Git's tags.
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DBRUMMEL_WINDOWS_DEPS="$deps" \
    -DCMAKE_INSTALL_PREFIX="$deps" -DGIT_VERSION="$(basename "$src" | sed 's/.*-//')" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$src/build" --parallel "$jobs" --target install >/dev/null
}

build_once headers copy_header_packages
build_once zlib build_zlib
build_once libpng build_libpng
build_once libjpeg build_libjpeg
# The stamp names the SIMD sets, so that a library built with others is built again.
build_once fftw-sse-avx build_fftw
build_once googletest build_googletest
benchmarks=${BRUMMEL_WINDOWS_BENCHMARKS:-OFF}
[ "$benchmarks" = ON ] && build_once benchmark build_benchmark

unset CC CXX AR RANLIB
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DBRUMMEL_WINDOWS_DEPS="$deps" \
  -DBRUMMEL_BUILD_BENCHMARKS="$benchmarks" -DBRUMMEL_BUILD_HOST_TESTS=OFF
cmake --build "$build" --parallel "$jobs" "$@"
