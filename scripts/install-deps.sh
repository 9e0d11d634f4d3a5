#!/usr/bin/env bash
# Installs everything the build, the tests and the tools need, from Debian's packages.
# Safe to run again: apt skips what is already there.
set -euo pipefail

# Once per run: a script that has run this marks its run (BRUMMEL_DEPENDENCIES_INSTALLED)
# for the scripts it starts, such as build.sh under package.sh.
[ -z "${BRUMMEL_DEPENDENCIES_INSTALLED:-}" ] || exit 0

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format-14
  clang-14 clang-tidy-14
  juce-modules-source lv2-dev
  libeigen3-dev nlohmann-json3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  python3 python3-numpy python3-scipy python3-torch python3-pil python3-matplotlib python3-pyflakes mypy fonts-dejavu-core
  fluidsynth fluid-soundfont-gm espeak-ng
  sox
  xvfb xauth x11-utils lilv-utils jalv jackd2 jack-tools sordi
  ardour gdb
  dpkg-dev fakeroot file lintian desktop-file-utils man-db
)

"$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
