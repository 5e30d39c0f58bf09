#!/bin/sh
# The first tutorial played headless: zbwii --tutorial 1 loads chapter 1's
# first level into the single-player mode under the tutorial's script. Each
# run is made twice; the two give the same report line, level trace and
# picture.
#   start: OK pressed on the first two dialogs, then 1 to start the machine
#          and, a second later, 1 to stop it: the script stands in state 6,
#          waiting for the OK of its next dialog;
#   hint:  OK on the next two dialogs as well: state 8 waits for the loose
#          board to be dragged, with the hint arrow shown beside it;
#   drag:  the board taken (A pressed and let go over it) and moved: state
#          9, the arrow gone;
#   bare:  the hint script once more on a copy of the level without its hint
#          markers, given with --level: the script reaches state 8 all the
#          same, with nothing logged;
#   second: the start script under the second tutorial (zbwii --tutorial 2,
#          chapter 1's second level): its first two dialogs, a start and a
#          stop a second later bring it to state 6 too, the rope's dialog.
# Usage: tutorial_test.sh ZBWII ZBLEVEL DISC SCRATCH SOURCE
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/tutorial
source=$5
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}

# The message box's OK button stands at (320, 318) of the 640 x 456
# picture; the board of grid cell (21, 31) at (225, 171): pos = pixel / half
# size - 1.
ok='0 0.395'
board='-0.295 -0.25'
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' "100 0 sample pos $ok" \
    '150 0 sample hold a' '152 0 sample hold -' '200 0 sample hold a' '202 0 sample hold -' \
    '260 0 sample hold 1' '262 0 sample hold -' '340 0 sample hold 1' '342 0 sample hold -' >"$scratch/start.zbi"
{
    cat "$scratch/start.zbi"
    printf '%s\n' '400 0 sample hold a' '402 0 sample hold -' '450 0 sample hold a' '452 0 sample hold -' \
        "480 0 sample pos $board"
} >"$scratch/hint.zbi"
{
    cat "$scratch/hint.zbi"
    printf '%s\n' '540 0 sample hold a' '542 0 sample hold -' '570 0 sample pos -0.2 -0.2'
} >"$scratch/drag.zbi"

# play NAME FRAMES [SCRIPT [TUTORIAL]]: the script (NAME.zbi unless given)
# twice under the tutorial (1 unless given), each on a fresh save folder;
# NAME.line (the tutorial's report line) and NAME-1.png of the first run.
play() {
    script=${3:-$1}
    for run in 1 2; do
        "$zbwii" --tutorial "${4:-1}" --disc "$disc" --save "$scratch/save-$1-$run" --input "$scratch/$script.zbi" --fast \
            --frames "$2" --level-trace "$scratch/$1-$run.trace" --screenshot "$scratch/$1-$run.png" \
            >"$scratch/$1-$run.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "$1, run $run: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1-$run.out"; then
            fail "$1, run $run: the log has errors or warnings"
        fi
        grep '^zbwii: tutorial ' "$scratch/$1-$run.out" >"$scratch/$1-$run.line"
    done
    cmp -s "$scratch/$1-1.line" "$scratch/$1-2.line" || fail "$1: two runs reported differently"
    cmp -s "$scratch/$1-1.trace" "$scratch/$1-2.trace" || fail "$1: two runs wrote different level traces"
    cmp -s "$scratch/$1-1.png" "$scratch/$1-2.png" || fail "$1: two runs drew different pictures"
    line=$(cat "$scratch/$1-1.line")
}
# The hint arrow's orange in the 50 x 30 pixels around it.
arrow() {
    convert "$scratch/$1-1.png" -crop 50x30+175+140 +repage -fuzz 10% -fill black +opaque '#FF5505' -fill white \
        -opaque '#FF5505' -format '%[fx:int(mean*w*h+0.5)]' info:
}

play start 420
[ "$line" = "zbwii: tutorial 1: state 6, step 2, level end none" ] || fail "start: $line"
play hint 520
[ "$line" = "zbwii: tutorial 1: state 8, step 2, level end none" ] || fail "hint: $line"
play drag 600
[ "$line" = "zbwii: tutorial 1: state 9, step 2, level end none" ] || fail "drag: $line"
if command -v convert >/dev/null 2>&1; then
    shown=$(arrow hint)
    [ "$shown" -gt 300 ] || fail "hint: the arrow beside the board: $shown pixels"
    gone=$(arrow drag)
    [ "$gone" -lt 20 ] || fail "drag: the arrow is still shown: $gone pixels"
else
    echo "skipped: the arrow's pixels (ImageMagick is not installed)"
fi
grep -v '"ZBWiiHint"' "$source/content/levels/sp/c1/00.json" >"$scratch/bare.json"
"$zblevel" build "$scratch/bare.json" "$scratch/bare.zbl" >"$scratch/bare-build.out" 2>&1 ||
    fail "bare: the level without hints was not built: $(cat "$scratch/bare-build.out")"
"$zbwii" --tutorial 1 --level "$scratch/bare.zbl" --disc "$disc" --save "$scratch/save-bare" \
    --input "$scratch/hint.zbi" --fast --frames 520 >"$scratch/bare.out" 2>&1 || fail "bare: exit status $?"
grep -E '\[(Error|Warning|Critical)\]' "$scratch/bare.out" && fail "bare: the log has errors or warnings"
grep -qx "zbwii: tutorial 1: state 8, step 2, level end none" "$scratch/bare.out" ||
    fail "bare: $(grep '^zbwii: tutorial' "$scratch/bare.out")"
play second 420 start 2
[ "$line" = "zbwii: tutorial 2: state 6, step 2, level end none" ] || fail "second: $line"
[ $status -eq 0 ] && echo "ok: tutorial"
exit $status
