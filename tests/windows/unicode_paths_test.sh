#!/usr/bin/env bash
# Paths in every language, as a Windows user meets them: in a fresh Wine prefix whose
# user is called Müller, the renderer reads and writes files in Latin, Cyrillic and CJK
# folders with spaces, by absolute paths and by names relative to such a current folder;
# its messages name such files as they are; /? prints the help; and the editor's
# settings file is kept in the user's folders (the unit tests of it, in this prefix).
#   unicode_paths_test.sh WINDOWS_RENDER WINDOWS_TESTS
set -u
render=$1 tests=$2
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8 USER=Müller LOGNAME=Müller
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
trap 'wineserver --kill 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

wineboot --init >/dev/null 2>&1
profile=$WINEPREFIX/drive_c/users/Müller
if [ ! -d "$profile" ]; then
  echo "FAIL: Wine made no profile C:\\users\\Müller ($(ls "$WINEPREFIX/drive_c/users"))"
  exit 1
fi

# The reference: the same input rendered from a folder named in ASCII.
mkdir -p "$WINEPREFIX/drive_c/plain"
/usr/bin/python3 "$here/renders.py" programme "$WINEPREFIX/drive_c/plain/in.wav" 48000 2 1
if ! wine "$render" 'C:\plain\in.wav' 'C:\plain\out.wav' >/dev/null 2>&1; then
  echo "FAIL: the renderer, in a folder named in ASCII"
  exit 1
fi

# folder under C:\users\Müller | input | output
cases=(
  "Depth Test|in.wav|out.wav"
  "Глубина звука|вход.wav|выход файл.wav"
  "深さ テスト|入力.wav|出力 ファイル.wav"
)

for c in "${cases[@]}"; do
  IFS='|' read -r folder input output <<<"$c"
  dir=$profile/$folder
  windows_dir="C:\\users\\Müller\\$folder"
  mkdir -p "$dir"
  cp "$WINEPREFIX/drive_c/plain/in.wav" "$dir/$input"

  # By absolute paths.
  rm -f "$dir/$output"
  if ! wine "$render" "$windows_dir\\$input" "$windows_dir\\$output" >"$dir/log.txt" 2>&1; then
    fail "$windows_dir\\$input: $(cat "$dir/log.txt")"
  elif ! cmp -s "$dir/$output" "$WINEPREFIX/drive_c/plain/out.wav"; then
    fail "$windows_dir\\$output: not the render written from an ASCII folder ($(ls "$dir"))"
  fi

  # By names relative to the current folder.
  rm -f "$dir/$output"
  if ! (cd "$dir" && wine "$render" "$input" "$output" >log.txt 2>&1); then
    fail "$input in the current folder $windows_dir: $(cat "$dir/log.txt")"
  elif ! cmp -s "$dir/$output" "$WINEPREFIX/drive_c/plain/out.wav"; then
    fail "$output in the current folder $windows_dir: not the render written from an ASCII folder ($(ls "$dir"))"
  fi

  # A message names the file as it is.
  wine "$render" "$windows_dir\\no $input" "$windows_dir\\$output" >/dev/null 2>"$dir/log.txt"
  status=$?
  if [ "$status" != 1 ] || ! grep -qF "cannot find input file $windows_dir\\no $input" "$dir/log.txt"; then
    fail "a missing $windows_dir\\no $input: exit $status, $(cat "$dir/log.txt")"
  fi

  # A read-only output is found and kept (the built-in demo: the output's check alone).
  printf 'keep' >"$dir/kept $output"
  chmod a-w "$dir/kept $output"
  wine "$render" "$windows_dir\\kept $output" >/dev/null 2>"$dir/log.txt"
  status=$?
  if [ "$status" != 1 ] || ! grep -qF "$windows_dir\\kept $output: is read-only" "$dir/log.txt" \
    || [ "$(cat "$dir/kept $output")" != keep ]; then
    fail "a read-only $windows_dir\\kept $output: exit $status, $(cat "$dir/log.txt")"
  fi

  # The same file by another name (a hard link) is refused and kept.
  ln -f "$dir/$input" "$dir/link $input"
  wine "$render" "$windows_dir\\$input" "$windows_dir\\link $input" >/dev/null 2>"$dir/log.txt"
  status=$?
  if [ "$status" != 1 ] || ! grep -qF "OUTPUT is the INPUT" "$dir/log.txt" \
    || ! cmp -s "$dir/$input" "$WINEPREFIX/drive_c/plain/in.wav"; then
    fail "$windows_dir\\link $input, a link to the input, as the output: exit $status, $(cat "$dir/log.txt")"
  fi
done

# Windows' form of asking for help, and help that points at what Windows installs.
for ask in '/?' --help; do
  out=$(cd "$profile" && wine "$render" "$ask" 2>&1)
  status=$?
  if [ "$status" != 0 ] || ! grep -q '^usage: brummel-render' <<<"$out" \
    || ! grep -q 'See README.txt beside brummel-render.exe.' <<<"$out" || grep -q 'brummel-render(1)' <<<"$out"; then
    fail "$ask: exit $status, $out"
  fi
done
[ -z "$(find "$profile" -maxdepth 1 -name '*\?*')" ] || fail "/? wrote a file: $(ls "$profile")"

# The editor's settings in folders named in any language, and in Müller's own.
if ! wine "$tests" --gtest_filter='UserSettings.*' >"$WINEPREFIX/settings.txt" 2>&1; then
  fail "the settings: $(grep -E 'Failure|FAILED|error' "$WINEPREFIX/settings.txt")"
elif ! grep -q 'PASSED.* 2 tests' "$WINEPREFIX/settings.txt"; then
  fail "the settings: $(tail -n 3 "$WINEPREFIX/settings.txt")"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "paths in Latin, Cyrillic and CJK, absolute and relative, /?, the settings: all as expected"
