#!/bin/sh
# zbwii's sound: --audio writes the television's sound of the whole run as a
# WAV file (16-bit stereo, 32000 Hz) and --sound-check plays a sample of
# "Intro" at the first step. Prints "FAIL: ..." per fault and ends with 1
# when there was one.
# Usage: audio_test.sh ZBWII SCRATCH_DIR
zbwii=$1
scratch=$2/program-audio
status=0
rm -rf "$scratch"
mkdir -p "$scratch/disc" "$scratch/save"
fail() {
    echo "FAIL: $*"
    status=1
}
# The runs use the disc built beside the program (the game preloads from it).
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
run() {
    "$zbwii" --disc "$disc" --save "$scratch/save" "$@" >"$scratch/stdout" 2>"$scratch/stderr"
    code=$?
}
# nonzero FILE FIRST COUNT: the number of bytes that are not 0 among COUNT
# bytes of the file from byte FIRST (0 is the first byte) on.
nonzero() { tail -c +$(($2 + 1)) "$1" | head -c "$3" | tr -d '\000' | wc -c | tr -d ' '; }

# Two seconds of a click: 120 steps of 1/60 s are 2 s of sound, 64000 sample
# frames of 4 bytes within one audio frame (96); the click sounds from the
# first steps (its first 0.05 s) and is over after 0.1 s.
wav=$scratch/click.wav
run --frames 120 --fast --audio "$wav" --sound-check UIClickSample
[ "$code" = 0 ] || fail "the click's run ended with $code: $(cat "$scratch/stderr")"
[ -s "$scratch/stderr" ] && fail "the click's run wrote on stderr: $(cat "$scratch/stderr")"
grep -q '^\[Warning\]' "$scratch/stdout" && fail "the click's run warned: $(grep '^\[Warning\]' "$scratch/stdout")"
[ "$(head -c 4 "$wav")" = RIFF ] || fail "no RIFF file"
data=$(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')
frames=$((data / 4))
[ $frames -ge $((64000 - 96)) ] && [ $frames -le $((64000 + 96)) ] || fail "$frames sample frames, not 2 s"
[ "$(nonzero "$wav" 44 $((1600 * 4)))" -gt 0 ] || fail "no click in the first 0.05 s"
[ "$(nonzero "$wav" $((44 + 3200 * 4)) $((data - 3200 * 4)))" = 0 ] || fail "sound after the click has ended"

# Without a sound check the run is silent.
run --frames 120 --fast --audio "$scratch/silent.wav"
[ "$code" = 0 ] || fail "the silent run ended with $code"
[ "$(nonzero "$scratch/silent.wav" 44 999999)" = 0 ] || fail "the run without a sound check is not silent"

# A name that is no sample of "Intro" fails the run with one error naming it;
# an empty name is a wrong switch, and so is an output that is a folder.
for name in NoSuchSample zb_wii; do
    run --frames 2 --fast --sound-check "$name"
    [ "$code" = 1 ] || fail "--sound-check $name ended with $code, not 1"
    [ "$(grep -c "^\[Error\].*\"$name\" is no sample of \"Intro\"" "$scratch/stderr")" = 1 ] ||
        fail "--sound-check $name: $(cat "$scratch/stderr")"
done
run --frames 2 --fast --sound-check ""
[ "$code" = 2 ] || fail "an empty --sound-check ended with $code, not 2"
run --frames 2 --fast --audio "$scratch/disc"
[ "$code" = 2 ] || fail "--audio on a folder ended with $code, not 2"
grep -q -- '--audio' "$scratch/stderr" || fail "the refusal does not name --audio: $(cat "$scratch/stderr")"
run --frames 2 --fast --audio "$scratch/same.wav" --screenshot "$scratch/same.wav"
[ "$code" = 2 ] || fail "--audio onto the screenshot ended with $code, not 2"
[ -e "$scratch/same.wav" ] && fail "a refused run left a file"

[ $status -eq 0 ] && echo "ok: audio"
exit $status
