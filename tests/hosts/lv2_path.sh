# Sourced by the host tests that run lilv's tools: an LV2_PATH that holds the bundle under
# test and the system's bundles (LV2's own bundles tell lilv what the plug-in classes
# are), but no installed copy of The Brummel, which lilv could take instead of the one
# under test.
lv2_path_for() { # folder holding the bundle under test, scratch folder; prints the path
  local system="$2/system-lv2" bundle
  mkdir -p "$system"
  for bundle in /usr/lib/lv2/*.lv2; do
    [ "$(basename "$bundle")" = "The Brummel.lv2" ] || ln -s "$bundle" "$system/"
  done
  echo "$1:$system"
}
