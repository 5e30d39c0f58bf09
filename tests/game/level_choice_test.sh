#!/bin/sh
# The first chapter's level choice as a user meets it: zbwii --profile 0
# --fast ends its start-up on a fresh profile's main menu; remote 0 chooses
# single player, the first chapter's sign, points at the first level on the
# paper and clicks it. Each case runs twice and the two runs draw the same
# picture; every run exits with 0 and logs no error or warning.
#   paper: the paper stands with its ten levels: the first in the chapter's
#          colour with the pointer's tool tip beside it, the nine others
#          under the slate of the locked overlay.
#   start: the click folds the paper away and the first level,
#          "Levels/sp/c1/00.zbl", starts behind the loading curtain in the
#          single-player mode (the log names it; the curtain has come and gone).
# Usage: level_choice_test.sh CASE ZBWII DISC SCRATCH
case=$1
zbwii=$2
disc=$3
scratch=$4/level-choice-$case
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
# The save data made once; each run starts on a copy of it.
mkdir -p "$scratch/save"
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/save" --profile 0 >/dev/null 2>&1 ||
    fail "the save data was not made"
# Pointer positions are the picture's (640 x 456) from -1 to 1. Single
# player on the main menu, the first chapter's sign, the first level.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' \
    '300 0 sample pos -0.4547 -0.5667' '306 0 sample hold a' '308 0 sample hold -' \
    '420 0 sample pos -0.6657 -0.0679' '426 0 sample hold a' '428 0 sample hold -' \
    '540 0 sample pos -0.2934 -0.0783' '640 0 sample hold a' '642 0 sample hold -' >"$scratch/script.zbi"
# run NAME FRAMES: the script to that step, twice, its picture NAME.png.
run() {
    for n in 1 2; do
        rm -rf "$scratch/save.$n"
        cp -r "$scratch/save" "$scratch/save.$n"
        "$zbwii" --disc "$disc" --save "$scratch/save.$n" --profile 0 --input "$scratch/script.zbi" --fast \
            --frames "$2" --screenshot "$scratch/$1.$n.png" >"$scratch/$1.$n.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "$1, run $n: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1.$n.out"; then
            fail "$1, run $n: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1.1.png" "$scratch/$1.2.png" || fail "$1: two runs drew different pictures"
}
# The mean colour of the region WxH+X+Y as "r g b", 0 to 255.
mean_rgb() {
    convert "$scratch/$1.1.png" -crop "$2" +repage -resize 1x1\! -depth 8 \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
case $case in
paper)
    run paper 630
    # In each spot's lower half: the first level in the chapter's red, the
    # others the locked slate (grey, a little blue).
    n=1
    for spot in 226,224 292,224 359,224 425,224 491,224 226,313 292,313 359,313 425,313 491,313; do
        x=${spot%,*}
        y=${spot#*,}
        set -- $(mean_rgb paper "6x4+$((x - 3))+$((y - 2))")
        r=$1 g=$2 b=$3
        if [ $n = 1 ]; then
            above "$r" $((g + 40)) && above "$r" $((b + 40)) || fail "the first level is not open ($r $g $b)"
        else
            above "$b" "$r" && above 40 $((r - g)) && above 40 $((g - r)) && above 120 "$r" ||
                fail "level $n is not under the locked overlay ($r $g $b)"
        fi
        n=$((n + 1))
    done
    # The tool tip's pale box below the pointer's right (a second after the
    # pointer came), apart from the paper's cream.
    tip=$(convert "$scratch/paper.1.png" -crop 120x50+226+210 +repage -fuzz 3% -fill black +opaque '#FCF4C5' \
        -fill white -opaque '#FCF4C5' -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$tip" -gt 300 ] || fail "no tool tip beside the first level: $tip pixels"
    ;;
start)
    run start 900
    for n in 1 2; do
        grep -q 'ZBWiiUIContextSPLevelSelect: starting "Levels/sp/c1/00.zbl" (tutorial 1)' "$scratch/start.$n.out" ||
            fail "run $n: the first level was not started"
        grep -q 'ZBWiiUIContextCurtain:: Displayed for' "$scratch/start.$n.out" ||
            fail "run $n: the curtain did not come and go"
    done
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
[ $status -eq 0 ] && echo "ok: level choice $case"
exit $status
