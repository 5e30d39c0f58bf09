#!/bin/sh
# zbwii's sound: --audio writes the television's sound of the whole run as a
# WAV file (16-bit stereo, 32000 Hz) and --sound-check plays a sample of
# "Intro" at the first step, on the television or a remote's speaker, whose
# sound --speaker-audio writes. Prints "FAIL: ..." per fault and ends with 1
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

# A remote connected once the start-up has loaded the interface sounds is
# greeted with the welcome sample; one connected before then is not. A --fast
# run waits for the loads at every step, so the greeting starts at the same
# step on any host, however fast: here in the steps after 200 (the remote is
# heard of within 4 steps), twice alike. The runs go past the front end (a
# chosen profile), whose title would queue the start-up only once shown, on
# save data made first: on a folder without it, choosing the profile saves
# behind the saving notice and its sound.
run --frames 200 --fast --profile 0
[ "$code" = 0 ] || fail "the save data was not made: $(cat "$scratch/stderr")"
printf 'zbwii-input 1\n0 0 connect remote\n200 1 connect remote\n' >"$scratch/welcome.input"
for n in 1 2; do
    run --frames 300 --fast --profile 0 --input "$scratch/welcome.input" --audio "$scratch/welcome$n.wav"
    [ "$code" = 0 ] || fail "the welcome run ended with $code: $(cat "$scratch/stderr")"
done
# 1/60 s is 533.33 sample frames of 4 bytes.
[ "$(nonzero "$scratch/welcome1.wav" 44 $((200 * 2133)))" = 0 ] || fail "sound before the second remote connected"
[ "$(nonzero "$scratch/welcome1.wav" $((44 + 200 * 2133)) $((10 * 2133)))" -gt 0 ] ||
    fail "no welcome within 10 steps of the second remote's connection"
cmp -s "$scratch/welcome1.wav" "$scratch/welcome2.wav" || fail "two --fast runs of one script sound different"
# Remote 0 is player one, taking part from the start: its first connection
# is not announced, so not greeted, also once the sounds are in; a return
# after it went away is, as any remote's.
printf 'zbwii-input 1\n200 0 connect remote\n300 0 connect none\n400 0 connect remote\n' >"$scratch/welcome0.input"
run --frames 500 --fast --profile 0 --input "$scratch/welcome0.input" --audio "$scratch/welcome0.wav"
[ "$code" = 0 ] || fail "remote 0's welcome run ended with $code: $(cat "$scratch/stderr")"
# (Its loss at step 300 shows the system error box, which pops up with its sound.)
[ "$(nonzero "$scratch/welcome0.wav" 44 $((300 * 2133)))" = 0 ] ||
    fail "sound before remote 0 went (its first connection greeted)"
[ "$(nonzero "$scratch/welcome0.wav" $((44 + 400 * 2133)) $((10 * 2133)))" -gt 0 ] ||
    fail "no welcome within 10 steps of remote 0's return"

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

# A remote's speaker: the click on remote 1 (connected by the script) is
# written to PREFIX1.wav (16-bit mono, 6000 Hz) from the packets sent, and
# no other remote's file is made.
printf 'zbwii-input 1\n0 1 connect remote\n' >"$scratch/remote1.zbi"
rm -f "$scratch"/spk*.wav
run --input "$scratch/remote1.zbi" --frames 120 --fast --sound-check UIClickSample:1 --speaker-audio "$scratch/spk"
[ "$code" = 0 ] || fail "the speaker's run ended with $code: $(cat "$scratch/stderr")"
[ -s "$scratch/stderr" ] && fail "the speaker's run wrote on stderr: $(cat "$scratch/stderr")"
spk=$scratch/spk1.wav
[ "$(head -c 4 "$spk" 2>/dev/null)" = RIFF ] || fail "no RIFF file $spk"
[ "$(od -An -tu2 -j22 -N2 "$spk" | tr -d ' ')" = 1 ] || fail "$spk is not mono"
[ "$(od -An -tu4 -j24 -N4 "$spk" | tr -d ' ')" = 6000 ] || fail "$spk is not at 6000 Hz"
data=$(od -An -tu4 -j40 -N4 "$spk" | tr -d ' ')
[ "$data" -gt 0 ] && [ $((data + 44)) = "$(wc -c <"$spk" | tr -d ' ')" ] || fail "$spk: $data data bytes"
[ "$(nonzero "$spk" 44 "$data")" -gt 0 ] || fail "no click in $spk"
for r in 0 2 3; do
    [ -e "$scratch/spk$r.wav" ] && fail "a file for remote $r, which sounded nothing"
done
# The same click on the television only: no speaker's file.
rm -f "$scratch"/spk*.wav
run --input "$scratch/remote1.zbi" --frames 30 --fast --sound-check UIClickSample --speaker-audio "$scratch/spk"
[ "$code" = 0 ] || fail "the television's click ended with $code"
[ -e "$scratch/spk1.wav" ] && fail "a speaker's file for a sound on the television"

# Remotes outside 0..3, an empty name or remote, and speaker files that are
# a folder, the script or another output are wrong switches.
for value in UIClickSample:4 UIClickSample: :1 UIClickSample:-1 UIClickSample:12; do
    run --frames 2 --fast --sound-check "$value"
    [ "$code" = 2 ] || fail "--sound-check $value ended with $code, not 2"
done
mkdir -p "$scratch/folder2.wav"
run --frames 2 --fast --speaker-audio "$scratch/folder"
[ "$code" = 2 ] || fail "--speaker-audio onto a folder ended with $code, not 2"
grep -q -- '--speaker-audio' "$scratch/stderr" || fail "the refusal does not name --speaker-audio: $(cat "$scratch/stderr")"
run --frames 2 --fast --speaker-audio "$scratch/same" --audio "$scratch/same3.wav"
[ "$code" = 2 ] || fail "--speaker-audio onto --audio ended with $code, not 2"
cp "$scratch/remote1.zbi" "$scratch/script0.wav"
run --frames 2 --fast --input "$scratch/script0.wav" --speaker-audio "$scratch/script"
[ "$code" = 2 ] || fail "--speaker-audio onto the script ended with $code, not 2"
run --frames 2 --fast --speaker-audio "$scratch/missing/spk"
[ "$code" = 2 ] || fail "--speaker-audio in a missing folder ended with $code, not 2"
[ -e "$scratch/same3.wav" ] && fail "a refused run left a file"

[ $status -eq 0 ] && echo "ok: audio"
exit $status
