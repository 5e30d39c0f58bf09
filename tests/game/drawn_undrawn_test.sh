#!/bin/sh
# A level run with a picture output and the same run without one play the
# same game: the disc's first three-player level (Levels/mp/3/00) with its
# three-player script, played as a profile, once with --screenshot (the
# frames its picture needs drawn) and once without (a run without picture
# output draws none),
# write the same level trace, input trace and report line byte for byte and
# leave the same save files; the drawn run's picture is written.
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: drawn_undrawn_test.sh ZBWII SOURCE_DIR SCRATCH_DIR
zbwii=$1
source=$2
scratch=$3/drawn-undrawn
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
level=$disc/Levels/mp/3/00.zbl
script=$source/content/levels/mp/3/00.three.input
# The save data made once: on a folder without it, choosing the profile
# saves the banner and every profile behind the saving notice, which holds
# the game's buttons for its three seconds. Each run starts on a copy.
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/made" --profile 0 >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }
for run in drawn undrawn; do
    cp -R "$scratch/made" "$scratch/$run-save"
    picture=""
    [ "$run" = drawn ] && picture="--screenshot $scratch/drawn.png"
    # shellcheck disable=SC2086
    "$zbwii" --frames 400 --fast --disc "$disc" --save "$scratch/$run-save" --profile 0 --level "$level" \
        --input "$script" --input-trace "$scratch/$run.input" --level-trace "$scratch/$run.trace" $picture \
        >"$scratch/$run.out" 2>"$scratch/$run.err"
    code=$?
    [ "$code" = 0 ] || { echo "FAIL: $run run: exit status $code: $(cat "$scratch/$run.err")"; status=1; }
    grep '^zbwii: level ' "$scratch/$run.out" >"$scratch/$run.line"
    [ -s "$scratch/$run.line" ] || { echo "FAIL: $run run: no level report line"; status=1; }
    [ -s "$scratch/$run.trace" ] || { echo "FAIL: $run run wrote no level trace"; status=1; }
done
[ -s "$scratch/drawn.png" ] || { echo "FAIL: the drawn run wrote no picture"; status=1; }
# The round is won (so the save holds the end of a level, not only a start).
grep -q 'result solved$' "$scratch/drawn.line" ||
    { echo "FAIL: the drawn run did not solve the level: $(cat "$scratch/drawn.line")"; status=1; }
cmp -s "$scratch/drawn.line" "$scratch/undrawn.line" ||
    { echo "FAIL: report lines differ: $(cat "$scratch/drawn.line") / $(cat "$scratch/undrawn.line")"; status=1; }
cmp -s "$scratch/drawn.trace" "$scratch/undrawn.trace" || { echo "FAIL: the level traces differ"; status=1; }
cmp -s "$scratch/drawn.input" "$scratch/undrawn.input" || { echo "FAIL: the input traces differ"; status=1; }
[ -n "$(ls -A "$scratch/drawn-save" 2>/dev/null)" ] || { echo "FAIL: the drawn run saved nothing"; status=1; }
diff -r "$scratch/drawn-save" "$scratch/undrawn-save" >"$scratch/saves.diff" 2>&1 ||
    { echo "FAIL: the save folders differ: $(cat "$scratch/saves.diff")"; status=1; }
[ $status = 0 ] && echo "ok: drawn and undrawn runs"
exit $status
