#!/usr/bin/env bash
# End-to-end checks of brummel-render: what it writes, what it prints and what it refuses.
set -u
render=$(realpath "$1") # run from other folders too
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect_ok() { # name, args...
  local name="$1"; shift
  if ! "$render" "$@" >"$work/out.txt" 2>"$work/err.txt"; then
    echo "FAIL $name: exit $? ($(cat "$work/err.txt"))"; failures=$((failures + 1)); return 1
  fi
  return 0
}

expect_refused() { # name, exit status, expected message part, args...
  local name="$1" status="$2" message="$3" got; shift 3
  "$render" "$@" >"$work/out.txt" 2>"$work/err.txt" </dev/null
  got=$?
  if [ "$got" = 0 ]; then
    echo "FAIL $name: accepted"; failures=$((failures + 1)); return
  fi
  if [ "$got" != "$status" ]; then
    echo "FAIL $name: exit $got, not $status ($(head -1 "$work/err.txt"))"; failures=$((failures + 1))
  fi
  if ! grep -qi -- "$message" "$work/err.txt"; then
    echo "FAIL $name: message was: $(cat "$work/err.txt")"; failures=$((failures + 1))
  fi
}

field() { # file, soxi flag
  soxi "$2" "$1" 2>/dev/null
}

# The demo: stereo float WAV at 48 kHz, with both peak lines.
if expect_ok demo --preset "Front Vocal" --set "Depth=-4.5" "$work/demo.wav"; then
  grep -Eq '^input true peak \(dBTP\): -?[0-9]+\.[0-9]{2} -?[0-9]+\.[0-9]{2}$' "$work/out.txt" \
    || { echo "FAIL demo: input peak line: $(cat "$work/out.txt")"; failures=$((failures + 1)); }
  grep -Eq '^output true peak \(dBTP\): -?[0-9]+\.[0-9]{2} -?[0-9]+\.[0-9]{2}$' "$work/out.txt" \
    || { echo "FAIL demo: output peak line"; failures=$((failures + 1)); }
  [ "$(field "$work/demo.wav" -c)" = 2 ] && [ "$(field "$work/demo.wav" -r)" = 48000 ] \
    && [ "$(field "$work/demo.wav" -e)" = "Floating Point PCM" ] \
    || { echo "FAIL demo: format $(soxi "$work/demo.wav")"; failures=$((failures + 1)); }
fi

# The input level is read where the signal enters the engine, after the input gain.
input_peak() { awk '/^input true peak/ { print $5 }' "$work/out.txt"; }
if expect_ok "gain reference" "$work/plain.wav"; then
  plain=$(input_peak)
  if expect_ok "input gain" --set "Input Gain=6" "$work/gained.wav"; then
    awk -v a="$plain" -v b="$(input_peak)" 'BEGIN { d = b - a; exit !(d > 5.99 && d < 6.01) }' \
      || { echo "FAIL input gain: input peak $plain then $(input_peak)"; failures=$((failures + 1)); }
  fi
fi

# A swept Input Gain is read as it moves: a steady tone meets +6 dB at the start of a
# 6:-20 sweep and nearly +6 dB at the end of a -20:6 one (the last block's value,
# reached over the engine's ramp), and a burst 0.95 to 1.05 s into a -20:20 sweep over
# 2 s meets it between -1 and +1 dB (within a block's step). Read with the final gain,
# the first would be 26 dB low and the last 20 dB high.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/steady.wav" synth 2 sine 997 vol 0.25
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/burst.wav" synth 0.1 sine 997 vol 0.25 pad 0.95 0.95
if expect_ok "steady tone" "$work/steady.wav" "$work/steady-out.wav"; then
  steady=$(input_peak)
  for c in "steady 6:-20 6 0.01" "steady -20:6 6 0.2" "burst -20:20 0 1.1"; do
    read -r file sweep gain within <<<"$c"
    if expect_ok "input gain sweep $sweep" --sweep "Input Gain=$sweep" "$work/$file.wav" "$work/swept-gain.wav"; then
      awk -v a="$steady" -v b="$(input_peak)" -v g="$gain" -v w="$within" 'BEGIN { d = b - a - g; exit !(d > -w && d < w) }' \
        || { echo "FAIL input gain sweep $sweep over the $file: input peak $(input_peak), the tone's $steady"; failures=$((failures + 1)); }
    fi
  done
fi

# Every preset --list-presets names, one a line, is one --preset takes.
if expect_ok "list presets" --list-presets; then
  cp "$work/out.txt" "$work/presets.txt"
  [ "$(grep -c . "$work/presets.txt")" -ge 1 ] && ! grep -q '^$' "$work/presets.txt" \
    || { echo "FAIL list presets: $(cat "$work/presets.txt")"; failures=$((failures + 1)); }
  while IFS= read -r preset; do
    expect_ok "listed preset $preset" --preset "$preset" "$work/steady.wav" "$work/preset.wav"
  done <"$work/presets.txt"
fi

# A mono file at 44.1 kHz keeps its rate, channel count and length; silence reads -inf.
sox -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 1.3 sine 440 vol 0.3
sox -D -n -r 44100 -c 1 -b 16 "$work/silence.wav" trim 0 0.5
if expect_ok mono --block 300 "$work/mono.wav" "$work/mono-out.wav"; then
  [ "$(field "$work/mono-out.wav" -c)" = 1 ] && [ "$(field "$work/mono-out.wav" -r)" = 44100 ] \
    && [ "$(field "$work/mono-out.wav" -s)" = "$(field "$work/mono.wav" -s)" ] \
    || { echo "FAIL mono: format $(soxi "$work/mono-out.wav")"; failures=$((failures + 1)); }
  rms=$(sox "$work/mono-out.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || { echo "FAIL mono: output RMS $rms"; failures=$((failures + 1)); }
fi
if expect_ok silence "$work/silence.wav" "$work/silence-out.wav"; then
  grep -q '^input true peak (dBTP): -inf$' "$work/out.txt" || { echo "FAIL silence: $(cat "$work/out.txt")"; failures=$((failures + 1)); }
fi

# Files and folders named in any language, with spaces, by absolute path and relative to
# a current folder named so, render as the same file does under a plain name.
if expect_ok "plain name" "$work/mono.wav" "$work/plain-name.wav"; then
  for folder in "Müller/Depth Test" "Глубина звука" "深さ テスト"; do
    mkdir -p "$work/$folder"
    cp "$work/mono.wav" "$work/$folder/вход 入力.wav"
    if expect_ok "absolute $folder" "$work/$folder/вход 入力.wav" "$work/$folder/выход.wav"; then
      cmp -s "$work/$folder/выход.wav" "$work/plain-name.wav" \
        || { echo "FAIL absolute $folder: $(ls "$work/$folder")"; failures=$((failures + 1)); }
    fi
    if (cd "$work/$folder" && expect_ok "relative $folder" "вход 入力.wav" "出力.wav"); then
      cmp -s "$work/$folder/出力.wav" "$work/plain-name.wav" \
        || { echo "FAIL relative $folder: $(ls "$work/$folder")"; failures=$((failures + 1)); }
    else
      failures=$((failures + 1))
    fi
  done
fi

# A sweep that stands still is the plain setting, sample for sample; a real one is
# neither of its ends.
max_difference() { sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'; }
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 1 sine 300 vol 0.3
if expect_ok "set five" --set "Depth=5" "$work/tone.wav" "$work/set5.wav" \
   && expect_ok "still sweep" --sweep "Depth=5:5" "$work/tone.wav" "$work/still.wav" \
   && expect_ok "set minus fifteen" --set "Depth=-15" "$work/tone.wav" "$work/back.wav" \
   && expect_ok "set fifteen" --set "Depth=15" "$work/tone.wav" "$work/front.wav" \
   && expect_ok "sweep" --sweep "Depth=-15:15" "$work/tone.wav" "$work/swept.wav"; then
  [ "$(max_difference "$work/set5.wav" "$work/still.wav")" = "0.000000" ] \
    || { echo "FAIL still sweep differs from --set"; failures=$((failures + 1)); }
  for end in back front; do
    awk -v d="$(max_difference "$work/$end.wav" "$work/swept.wav")" 'BEGIN { exit !(d > 0.001) }' \
      || { echo "FAIL sweep equals its $end end"; failures=$((failures + 1)); }
  done
fi

sox -n -r 48000 -c 4 "$work/quad.wav" synth 0.2 sine 100
echo "not audio" > "$work/text.wav"
touch "$work/readonly-dir" && rm "$work/readonly-dir" && mkdir "$work/readonly-dir" && chmod 500 "$work/readonly-dir"
cp "$work/mono.wav" "$work/same.wav"

# What is refused, with the exit status the manual page gives: 2 for a wrong command line,
# whatever else the line holds and before any file is looked at; 1 for a file that cannot
# be read or written. Fields: name | status | message part | arguments, quoted as in a shell.
while IFS='|' read -r name status message args; do
  eval "set -- $args"
  expect_refused "$name" "$status" "$message" "$@"
done <<CASES
unknown option beside --list-presets|2|unknown option "--bogus"|--list-presets --bogus
unknown option before --list-presets|2|unknown option "--bogus"|--bogus --list-presets
unknown option beside --help|2|unknown option "--bogus"|--help --bogus
unknown option beside --version|2|unknown option "-x"|--version -x
unknown option in a render|2|unknown option "--depth"|--depth 3 "$work/x.wav"
unknown short option|2|unknown option "-o"|-o "$work/x.wav"
option without its value|2|--preset needs a value|--list-presets --preset
set without a value|2|ID=VALUE|--set Depth "$work/x.wav"
unknown parameter|2|unknown parameter|--set "Depthh=3" "$work/x.wav"
unknown preset|2|unknown preset|--preset "Loud" "$work/x.wav"
unknown preset before a missing input|2|unknown preset|--preset "Loud" "$work/nothing.wav" "$work/x.wav"
value above range|2|outside its range|--set "Depth=15.5" "$work/x.wav"
value below range|2|outside its range|--set "Depth EQ=0.5" "$work/x.wav"
value out of range before an unreadable input|2|outside its range|--set "Depth=16" "$work/text.wav" "$work/x.wav"
not a number|2|takes a number|--set "Input Gain=loud" "$work/x.wav"
sweep without range|2|FROM:TO|--sweep "Depth=3" "$work/x.wav"
sweep beyond range|2|outside its range|--sweep "Depth=0:16" "$work/x.wav"
sweep of unknown parameter|2|unknown parameter|--sweep "Width=0:1" "$work/x.wav"
no output|2|OUTPUT|--preset "Default"
three files|2|OUTPUT|"$work/mono.wav" "$work/same.wav" "$work/x.wav"
bad block|2|block size|--block 0 "$work/x.wav"
missing input|1|cannot find|"$work/nothing.wav" "$work/x.wav"
unsupported input|1|cannot read|"$work/text.wav" "$work/x.wav"
four channels|1|only mono and stereo|"$work/quad.wav" "$work/x.wav"
output is input|1|refusing to overwrite|"$work/same.wav" "$work/same.wav"
output is input by another path|1|refusing to overwrite|"$work/same.wav" "$work/../$(basename "$work")/same.wav"
CASES
[ -e "$work/x.wav" ] && { echo "FAIL a refused command line left an output file"; failures=$((failures + 1)); }

# Inputs whose header promises more than the file holds, or nothing at all, are refused
# before anything is written; the framework's readers would pad them with silence.
rm -f "$work/x.wav"
sox -n -r 48000 -c 2 -b 16 "$work/short.wav" synth 0.05 sine 440 vol 0.3
sox -n -r 48000 -c 1 -b 16 "$work/short.aiff" synth 0.05 sine 440 vol 0.3
sox -n -r 48000 -c 1 -b 16 "$work/short.flac" synth 0.05 sine 440 vol 0.3
python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1] + "/"
wav = open(w + "short.wav", "rb").read()
data = wav.find(b"data")
def save(name, content): open(w + name, "wb").write(content)
def claiming(size): return (wav[:data + 4] + struct.pack("<I", size) + wav[data + 8:])[:444]
save("claims-7ffffff0.wav", claiming(0x7FFFFFF0))
save("claims-ffffffff.wav", claiming(0xFFFFFFFF))
save("truncated.wav", wav[:-1000])
save("header-only.wav", wav[:40])
save("no-samples.wav", wav[:data + 4] + struct.pack("<I", 0))
aiff = open(w + "short.aiff", "rb").read()
save("cut.aiff", aiff[:-1000])
# STREAMINFO's 36-bit total sample count, set to its largest value.
flac = bytearray(open(w + "short.flac", "rb").read())
flac[8 + 13] |= 0x0F
flac[8 + 14:8 + 18] = b"\xff\xff\xff\xff"
save("claims-forever.flac", bytes(flac))
PY
expect_refused "data chunk claims 0x7FFFFFF0 bytes" 1 "truncated or damaged" "$work/claims-7ffffff0.wav" "$work/x.wav"
expect_refused "data chunk claims 0xFFFFFFFF bytes" 1 "truncated or damaged" "$work/claims-ffffffff.wav" "$work/x.wav"
expect_refused "truncated WAV" 1 "only .* follow" "$work/truncated.wav" "$work/x.wav"
expect_refused "header-only WAV" 1 "no data chunk" "$work/header-only.wav" "$work/x.wav"
expect_refused "WAV without samples" 1 "no audio samples" "$work/no-samples.wav" "$work/x.wav"
expect_refused "truncated AIFF" 1 "truncated or damaged" "$work/cut.aiff" "$work/x.wav"
expect_refused "FLAC claiming forever" 1 "damaged" "$work/claims-forever.flac" "$work/x.wav"
[ -e "$work/x.wav" ] && { echo "FAIL a refused input left an output file"; failures=$((failures + 1)); }
for good in short.wav short.aiff short.flac; do
  expect_ok "sound $good" "$work/$good" "$work/x-$good.wav"
done

# A directory or a read-only file is never replaced; a directory as input and an
# unreadable file are named as what they are.
mkdir "$work/folder" "$work/out-folder"
cp "$work/mono.wav" "$work/locked.wav" && chmod 444 "$work/locked.wav"
cp "$work/mono.wav" "$work/secret.wav" && chmod 000 "$work/secret.wav"
expect_refused "directory as output" 1 "is a directory" "$work/mono.wav" "$work/out-folder"
[ -d "$work/out-folder" ] || { echo "FAIL the output directory was replaced"; failures=$((failures + 1)); }
expect_refused "read-only output" 1 "read-only" "$work/mono.wav" "$work/locked.wav"
cmp -s "$work/mono.wav" "$work/locked.wav" || { echo "FAIL the read-only output was changed"; failures=$((failures + 1)); }
expect_refused "directory as input" 1 "is a directory" "$work/folder" "$work/x.wav"
# Root reads anything: the unreadable file is tried as another user.
as_other=()
[ "$(id -u)" = 0 ] && as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
chmod 755 "$work"
if "${as_other[@]}" "$render" "$work/secret.wav" "$work/folder/x.wav" >"$work/out.txt" 2>"$work/err.txt"; then
  echo "FAIL unreadable input: accepted"; failures=$((failures + 1))
elif ! grep -q "Permission denied" "$work/err.txt"; then
  echo "FAIL unreadable input: message was: $(cat "$work/err.txt")"; failures=$((failures + 1))
fi
if [ "$(id -u)" != 0 ]; then
  expect_refused "unwritable output" 1 "cannot write" "$work/readonly-dir/x.wav"
fi
expect_refused "output in missing folder" 1 "cannot write" "$work/no/such/folder/x.wav"
cmp -s "$work/mono.wav" "$work/same.wav" || { echo "FAIL the input was changed"; failures=$((failures + 1)); }

# Latency is taken out and nothing is padded: the output lines up with the input, has
# its length, and does not depend on how the stream is cut.
sox -n -r 44100 -c 2 -b 24 "$work/cut.wav" synth 0.73 sine 440 sine 1234 gain -12 2>/dev/null
if expect_ok "fixed blocks" --set "Depth=9" --block 512 "$work/cut.wav" "$work/fixed.wav" \
  && grep -Eq '^latency \(samples\): [1-9][0-9]*$' "$work/out.txt" \
  && expect_ok "varied blocks" --set "Depth=9" --block 512 --vary-blocks "$work/cut.wav" "$work/varied.wav"; then
  [ "$(field "$work/fixed.wav" -s)" = "$(field "$work/cut.wav" -s)" ] \
    || { echo "FAIL length: $(field "$work/fixed.wav" -s) for $(field "$work/cut.wav" -s)"; failures=$((failures + 1)); }
  cmp -s "$work/fixed.wav" "$work/varied.wav" \
    || { echo "FAIL --vary-blocks changed the output"; failures=$((failures + 1)); }
  # At Depth 0 an impulse comes out where it went in.
  sox -n -r 48000 -c 1 -b 32 -e floating-point "$work/click.wav" synth 0.2 sine 0 pad 0 0 2>/dev/null
  printf 'import struct,sys\nd=bytearray(open(sys.argv[1],"rb").read())\ni=d.find(b"data")+8+4*4000\nd[i:i+4]=struct.pack("<f",0.5)\nopen(sys.argv[1],"wb").write(d)\n' > "$work/click.py"
  python3 "$work/click.py" "$work/click.wav"
  if expect_ok "impulse" "$work/click.wav" "$work/click-out.wav"; then
    peak=$(sox "$work/click-out.wav" -t dat - 2>/dev/null | awk 'NR > 2 { v = $2 < 0 ? -$2 : $2; if (v > m) { m = v; at = NR - 3 } } END { print at }')
    [ "$peak" = 4000 ] || { echo "FAIL impulse comes out at sample $peak, not 4000"; failures=$((failures + 1)); }
  fi
else
  echo "FAIL latency line or render: $(cat "$work/out.txt" "$work/err.txt")"; failures=$((failures + 1))
fi
sox -n -r 4000 -c 1 "$work/low.wav" synth 0.1 sine 100 2>/dev/null
expect_refused "rate below 8 kHz" 1 "outside the 8 kHz" "$work/low.wav" "$work/x.wav"

if [ "$failures" -gt 0 ]; then
  echo "$failures render check(s) failed"
  exit 1
fi
echo "all render checks passed"
