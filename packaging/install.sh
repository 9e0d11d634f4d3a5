#!/bin/sh
# Installs The Brummel from this folder.
#   ./install.sh           for you alone, no root needed: the VST3 into ~/.vst3, the LV2
#                          into ~/.lv2, the programs into ~/.local/bin, the desktop entry,
#                          icons, manual pages and documents under ~/.local/share
#   ./install.sh --system  for every user, as root: the same under /usr/local
#                          (/usr/local/lib/vst3, /usr/local/lib/lv2, /usr/local/bin, ...)
# Every file and folder it makes is listed in <share>/the-brummel/installed-files, which
# uninstall.sh (also copied there) reads to remove exactly those.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
mode=""
case "${1:-}" in
  "") ;;
  --system) mode="--system" ;;
  -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: $0 [--system]" >&2; exit 2 ;;
esac

if [ -n "$mode" ]; then
  vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2 bin=/usr/local/bin share=/usr/local/share
else
  : "${HOME:?HOME is not set}"
  vst3="$HOME/.vst3" lv2="$HOME/.lv2" bin="$HOME/.local/bin" share="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
record="$share/the-brummel/installed-files"

# A previous installation goes first, so nothing of it is left behind.
if [ -f "$record" ]; then
  sh "$here/uninstall.sh" $mode
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT

make_dir() { # the folder and any missing above it, each noted
  [ -d "$1" ] && return 0
  make_dir "$(dirname "$1")"
  mkdir "$1"
  echo "d $1" >>"$list"
}

copy_file() { # source, target
  make_dir "$(dirname "$2")"
  cp "$1" "$2"
  if [ -x "$1" ]; then chmod 755 "$2"; else chmod 644 "$2"; fi
  echo "f $2" >>"$list"
}

copy_tree() { # source folder, target folder: every file below, same layout
  (cd "$1" && find . -type f | sort) | while IFS= read -r file; do
    file=${file#./}
    copy_file "$1/$file" "$2/$file"
  done
}

copy_tree "$here/lib/vst3" "$vst3"
copy_tree "$here/lib/lv2" "$lv2"
copy_tree "$here/bin" "$bin"
for part in "$here"/share/*; do
  part=$(basename "$part")
  case "$part" in
    applications) ;;
    # VST3 hosts look for a user's presets in ~/.vst3/presets, for everyone's in share/vst3.
    vst3) if [ -n "$mode" ]; then copy_tree "$here/share/vst3" "$share/vst3"; else copy_tree "$here/share/vst3" "$vst3"; fi ;;
    *) copy_tree "$here/share/$part" "$share/$part" ;;
  esac
done
# The desktop entry names the installed Standalone by its full path: ~/.local/bin is not
# on every desktop's PATH.
make_dir "$share/applications"
sed "s|^Exec=.*|Exec=\"$bin/the-brummel\"|" "$here/share/applications/the-brummel.desktop" \
  >"$share/applications/the-brummel.desktop"
echo "f $share/applications/the-brummel.desktop" >>"$list"

copy_file "$here/uninstall.sh" "$share/the-brummel/uninstall.sh"
echo "f $record" >>"$list"
cp "$list" "$record"

echo "The Brummel is installed:"
echo "  VST3        $vst3/The Brummel.vst3"
echo "  LV2         $lv2/The Brummel.lv2"
echo "  programs    $bin/the-brummel, $bin/brummel-render"
echo "Rescan the plug-ins in your host. To remove: $share/the-brummel/uninstall.sh $mode"
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "Note: $bin is not on your PATH; add it to run the-brummel and brummel-render by name." ;;
esac
