#!/usr/bin/env bash
# Builds The Brummel and makes, in ./packages, the Debian package
# (the-brummel_<version>_amd64.deb) and the portable archive
# (the-brummel-<version>-linux-x86_64.tar.gz).
set -euo pipefail
cd "$(dirname "$0")/.."

# Exactly what the install rules take from the build (cmake/install.cmake).
./scripts/build.sh --target brummel_install_inputs
for generator in DEB TGZ; do
  cpack --config build/CPackConfig.cmake -G "$generator" -B packages >/dev/null
done
rm -rf packages/_CPack_Packages
ls -1 "$(pwd)"/packages/the-brummel*
