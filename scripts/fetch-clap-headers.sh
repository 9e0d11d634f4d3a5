#!/usr/bin/env bash
# Puts the CLAP headers, with their licence, into a folder of the build tree, once: from
# Debian's source package of Qtractor, which carries them complete (CLAP 1.1.6, MIT).
# No package ships them as headers of their own. The source package comes through an
# apt configuration of our own, as scripts/build-windows.sh fetches its sources; the
# system's configuration stays as it is.
# Usage: scripts/fetch-clap-headers.sh DESTINATION
# DESTINATION/include/clap/clap.h and DESTINATION/LICENSE afterwards.
set -euo pipefail

destination=${1:?usage: fetch-clap-headers.sh DESTINATION}
package=qtractor
version=0.9.31-1
clap_version=1.1.6

if [ -e "$destination/stamp" ] && [ "$(cat "$destination/stamp")" = "$package $version" ]; then
  exit 0
fi

# apt-get source unpacks with dpkg-source.
"$(dirname "$0")/apt-install-missing.sh" dpkg-dev

apt_dir=$destination/apt
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")

mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  > "$apt_dir/sources.list"
apt-get "${apt_options[@]}" update -qq

rm -rf "$destination/src" "$destination/include"
mkdir -p "$destination/src" "$destination/include"
(cd "$destination/src" && apt-get "${apt_options[@]}" source -qq "$package=$version" >/dev/null)

sdk=$(find "$destination/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)/src/clap
if [ ! -f "$sdk/include/clap/clap.h" ] || [ ! -f "$sdk/LICENSE" ]; then
  echo "fetch-clap-headers.sh: $package $version has no CLAP headers with their licence at src/clap" >&2
  exit 1
fi

found=$(sed -n 's/^#define CLAP_VERSION_\(MAJOR\|MINOR\|REVISION\) *\(CLAP_VERSION_CAST\)\?(*\([0-9]*\).*/\3/p' \
  "$sdk/include/clap/version.h" | paste -sd.)
if [ "$found" != "$clap_version" ]; then
  echo "fetch-clap-headers.sh: expected CLAP $clap_version in $package $version, found ${found:-none}" >&2
  exit 1
fi

cp -r "$sdk/include/clap" "$destination/include/"
cp "$sdk/LICENSE" "$destination/LICENSE"
rm -rf "$destination/src"
echo "$package $version" > "$destination/stamp"
