# Shared by the package tests: sourced, after `fail` is defined.
expected_files="$(dirname "${BASH_SOURCE[0]}")/installed-files.txt"

# The files under a folder, relative to it, one a line, sorted; a plug-in bundle stands
# as its folder with a trailing slash (its contents are compared with the build's).
tree_of() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') |
    sed -E 's#^(lib/(vst3|lv2)/[^/]+\.(vst3|lv2))/.*#\1/#' | LC_ALL=C sort -u
}

# fails unless the tree under $1 holds exactly the expected files (plus any extra lines
# given on stdin).
expect_tree() { # folder, what it is
  local wanted
  wanted=$( (cat "$expected_files"; cat) | LC_ALL=C sort -u)
  local got
  got=$(tree_of "$1")
  if [ "$got" != "$wanted" ]; then
    fail "$2 holds other files than expected (< missing, > unexpected):
$(diff <(echo "$wanted") <(echo "$got") | grep '^[<>]')"
  fi
}

# fails unless both bundles are the build's, file for file.
expect_build_bundles() { # prefix folder, vst3 bundle, lv2 bundle
  diff -r "$2" "$1/lib/vst3/The Brummel.vst3" >/dev/null || fail "the installed VST3 bundle differs from the build's"
  diff -r "$3" "$1/lib/lv2/The Brummel.lv2" >/dev/null || fail "the installed LV2 bundle differs from the build's"
}

# fails unless lilv, with LV2_PATH at the folder alone, lists exactly both plug-ins and
# reads each.
expect_lv2_listed() { # folder holding The Brummel.lv2
  local uri="https://tessary.com/plugins/the-brummel"
  local listed
  listed=$(LV2_PATH="$1" lv2ls 2>&1 | LC_ALL=C sort)
  [ "$listed" = "$(printf '%s\n%s#mono' "$uri" "$uri")" ] || fail "lv2ls with LV2_PATH=$1 lists: $listed"
  local u
  for u in "$uri" "$uri#mono"; do
    LV2_PATH="$1" lv2info "$u" >/dev/null 2>&1 || fail "lv2info $u with LV2_PATH=$1"
  done
}

# fails unless JUCE's hosting finds, loads and plays both formats from the folders.
expect_hosted() { # host program, vst3 folder, lv2 folder
  "$1" --installed VST3 "$2" >"$work/vst3-hosted.log" 2>&1 || fail "VST3 from $2: $(cat "$work/vst3-hosted.log")"
  "$1" --installed LV2 --expect "The Brummel" --expect "The Brummel (Mono)" "$3" >"$work/lv2-hosted.log" 2>&1 \
    || fail "LV2 from $3: $(cat "$work/lv2-hosted.log")"
  cat "$work/vst3-hosted.log" "$work/lv2-hosted.log"
}
