#!/bin/sh
# Removes The Brummel as install.sh put it there, and nothing else: the files listed in
# <share>/the-brummel/installed-files, then the folders install.sh made, once empty.
#   ./uninstall.sh           what ./install.sh installed for you
#   ./uninstall.sh --system  what ./install.sh --system installed, as root
set -eu

mode=""
case "${1:-}" in
  "") ;;
  --system) mode="--system" ;;
  -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: $0 [--system]" >&2; exit 2 ;;
esac

if [ -n "$mode" ]; then
  share=/usr/local/share
else
  : "${HOME:?HOME is not set}"
  share="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
record="$share/the-brummel/installed-files"

if [ ! -f "$record" ]; then
  echo "The Brummel is not installed here ($record not found)." >&2
  exit 1
fi

# Read first: the list is itself one of the files removed.
entries=$(cat "$record")

echo "$entries" | while IFS= read -r entry; do
  case "$entry" in
    "f "*) rm -f -- "${entry#f }" ;;
  esac
done
# Folders last made first, and only those left empty: anything else put in them stays.
echo "$entries" | sed -n 's/^d //p' | sed '1!G;h;$!d' | while IFS= read -r folder; do
  rmdir -- "$folder" 2>/dev/null || true
done
echo "The Brummel is removed."
