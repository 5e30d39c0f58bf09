#!/bin/sh
# sndgen as the build uses it: a recipe gives the same bytes twice, the WAV
# header says what the recipe asked for, an OGG recipe gives an OGG file, and
# bad recipes are refused with exit 1, a line naming the recipe and no output;
# several pairs in one run give the bytes of runs of their own.
# Usage: sndgen_test.sh SNDGEN SCRATCH_DIR
sndgen=$1
dir=$2/sndgen-test
status=0
rm -rf "$dir"
mkdir -p "$dir"
fail() {
    echo "FAIL: $*"
    status=1
}
# hex FILE OFFSET COUNT: the bytes as hex digits.
hex() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

cat >"$dir/click.json" <<'JSON'
{"format": "wav", "rate": 22050, "channels": 1, "bits": 16, "length": 0.1,
 "layers": [{"wave": "sine", "frequency": 1800, "sweep": 900, "gain": 0.6, "attack": 0.002, "hold": 0.01, "decay": 0.06},
            {"wave": "noise", "seed": 7, "gain": 0.1, "length": 0.01}]}
JSON
"$sndgen" "$dir/click.json" "$dir/a.wav" || fail "the click recipe failed"
"$sndgen" "$dir/click.json" "$dir/b.wav" || fail "the click recipe failed the second time"
cmp -s "$dir/a.wav" "$dir/b.wav" || fail "two runs gave different bytes"
# RIFF ... WAVE fmt, PCM, 1 channel, 22050 Hz, 16 bits; 2205 frames of 2 bytes.
[ "$(hex "$dir/a.wav" 0 4)" = 52494646 ] || fail "no RIFF header"
[ "$(hex "$dir/a.wav" 20 4)" = 01000100 ] || fail "not mono PCM: $(hex "$dir/a.wav" 20 4)"
[ "$(hex "$dir/a.wav" 24 4)" = 22560000 ] || fail "not 22050 Hz: $(hex "$dir/a.wav" 24 4)"
[ "$(hex "$dir/a.wav" 34 2)" = 1000 ] || fail "not 16 bits"
[ "$(hex "$dir/a.wav" 40 4)" = 3a110000 ] || fail "data size not 4410: $(hex "$dir/a.wav" 40 4)"
[ "$(hex "$dir/a.wav" 4450 4)" = 00000000 ] || fail "the click does not end in silence"

cat >"$dir/hum.json" <<'JSON'
{"format": "wav", "rate": 8000, "channels": 2, "bits": 8, "length": 0.01,
 "layers": [{"wave": "square", "frequency": 100, "pan": -1}, {"wave": "triangle", "frequency": 50, "pan": 1}]}
JSON
"$sndgen" "$dir/hum.json" "$dir/hum.wav" || fail "the stereo 8-bit recipe failed"
[ "$(hex "$dir/hum.wav" 20 4)" = 01000200 ] || fail "not stereo PCM"
[ "$(hex "$dir/hum.wav" 34 2)" = 0800 ] || fail "not 8 bits"

cat >"$dir/tone.json" <<'JSON'
{"format": "ogg", "rate": 32000, "channels": 2, "length": 0.2, "layers": [{"wave": "sine", "frequency": 440}]}
JSON
"$sndgen" "$dir/tone.json" "$dir/tone.ogg" || fail "the OGG recipe failed"
[ "$(hex "$dir/tone.ogg" 0 4)" = 4f676753 ] || fail "no OGG page"
"$sndgen" "$dir/tone.json" "$dir/tone2.ogg"
cmp -s "$dir/tone.ogg" "$dir/tone2.ogg" || fail "two OGG runs gave different bytes"

n=0
while IFS='|' read -r what recipe; do
    n=$((n + 1))
    printf '%s\n' "$recipe" >"$dir/bad$n.json"
    "$sndgen" "$dir/bad$n.json" "$dir/bad$n.wav" 2>"$dir/err"
    code=$?
    [ $code = 1 ] || fail "$what: exit $code, not 1"
    grep -qF "bad$n.json" "$dir/err" || fail "$what: the message does not name the recipe"
    [ -e "$dir/bad$n.wav" ] && fail "$what: an output was written"
done <<'CASES'
not JSON|{"format": "wav",
no format|{"rate": 8000, "length": 1, "layers": [{"wave": "sine", "frequency": 1}]}
unknown format|{"format": "mp3", "rate": 8000, "length": 1, "layers": [{"wave": "sine", "frequency": 1}]}
rate 0|{"format": "wav", "rate": 0, "length": 1, "layers": [{"wave": "sine", "frequency": 1}]}
three channels|{"format": "wav", "rate": 8000, "channels": 3, "length": 1, "layers": [{"wave": "sine", "frequency": 1}]}
24 bits|{"format": "wav", "rate": 8000, "bits": 24, "length": 1, "layers": [{"wave": "sine", "frequency": 1}]}
too long|{"format": "wav", "rate": 8000, "length": 600, "layers": [{"wave": "sine", "frequency": 1}]}
no layers|{"format": "wav", "rate": 8000, "length": 1, "layers": []}
unknown wave|{"format": "wav", "rate": 8000, "length": 1, "layers": [{"wave": "saw", "frequency": 1}]}
above Nyquist|{"format": "wav", "rate": 8000, "length": 1, "layers": [{"wave": "sine", "frequency": 5000}]}
unknown key|{"format": "wav", "rate": 8000, "length": 1, "layers": [{"wave": "sine", "frequency": 1, "volume": 2}]}
gain as text|{"format": "wav", "rate": 8000, "length": 1, "layers": [{"wave": "sine", "frequency": 1, "gain": "loud"}]}
CASES

# Wrong arguments, and an output that is the recipe itself.
"$sndgen" "$dir/click.json" 2>/dev/null
[ $? = 2 ] || fail "one argument is not exit 2"
cp "$dir/click.json" "$dir/keep.json"
"$sndgen" "$dir/keep.json" "$dir/keep.json" 2>/dev/null
[ $? = 1 ] || fail "writing over the recipe is not refused"
cmp -s "$dir/click.json" "$dir/keep.json" || fail "the recipe was overwritten"
"$sndgen" "$dir/click.json" "$dir/missing/out.wav" 2>/dev/null
[ $? = 1 ] || fail "an unwritable output is not exit 1"
[ -z "$(ls "$dir" | grep XXXX)" ] && [ -z "$(ls "$dir" | grep 'wav\.')" ] || fail "a temporary file was left"

# Several pairs in one run: each output the bytes of a run of its own; the
# first bad pair ends the run with 1 (the pairs before it written, none
# after it); an output named twice or named as another pair's recipe makes
# nothing; an odd count of arguments is exit 2.
mkdir -p "$dir/batch"
"$sndgen" "$dir/click.json" "$dir/batch/click.wav" "$dir/tone.json" "$dir/batch/tone.ogg" "$dir/hum.json" \
    "$dir/batch/hum.wav" || fail "three pairs in one run failed"
cmp -s "$dir/a.wav" "$dir/batch/click.wav" || fail "the first of three pairs differs from a run of its own"
cmp -s "$dir/tone.ogg" "$dir/batch/tone.ogg" || fail "the second of three pairs differs from a run of its own"
cmp -s "$dir/hum.wav" "$dir/batch/hum.wav" || fail "the third of three pairs differs from a run of its own"
rm -f "$dir/batch/"*
"$sndgen" "$dir/click.json" "$dir/batch/click.wav" "$dir/bad1.json" "$dir/batch/bad.wav" "$dir/hum.json" \
    "$dir/batch/hum.wav" 2>"$dir/err"
[ $? = 1 ] || fail "a bad pair in a run is not exit 1"
grep -qF "bad1.json" "$dir/err" || fail "a bad pair in a run: the message does not name the recipe"
[ -e "$dir/batch/click.wav" ] || fail "the pair before a bad one was not written"
[ -e "$dir/batch/bad.wav" ] || [ -e "$dir/batch/hum.wav" ] && fail "a pair at or after a bad one was written"
rm -f "$dir/batch/"*
"$sndgen" "$dir/click.json" "$dir/batch/x.wav" "$dir/hum.json" "$dir/batch/../batch/x.wav" 2>"$dir/err"
[ $? = 1 ] || fail "an output named twice is not exit 1"
grep -qF "named twice" "$dir/err" || fail "an output named twice: no reason given"
"$sndgen" "$dir/keep.json" "$dir/batch/x.wav" "$dir/hum.json" "$dir/keep.json" 2>"$dir/err"
[ $? = 1 ] || fail "an output that is another pair's recipe is not exit 1"
grep -qF "is the recipe" "$dir/err" || fail "an output that is another pair's recipe: no reason given"
cmp -s "$dir/click.json" "$dir/keep.json" || fail "another pair's recipe was overwritten"
[ -z "$(ls "$dir/batch")" ] || fail "a refused run wrote: $(ls "$dir/batch")"
"$sndgen" "$dir/click.json" "$dir/batch/x.wav" "$dir/hum.json" 2>/dev/null
[ $? = 2 ] || fail "three arguments is not exit 2"
[ -z "$(ls "$dir/batch")" ] || fail "a run with wrong arguments wrote: $(ls "$dir/batch")"
exit $status
