#!/bin/sh
# The front end walked end to end as a user meets it, on the built disc and
# an empty save folder: remote 0 presses through the wrist-strap notice, the
# logos and the title, creates a profile on monitor 1 with icon 0, plays it,
# chooses single player on the main menu, goes back to the main menu and
# back again to the profile selection. The script runs twice to the chapter
# selection and twice to the end: every run exits with 0 and logs no error
# or warning, and the two runs of each draw the same picture.
#   chapters: the five chapter signs stand at their buttons, each in its
#     own colour (red, orange, green, blue, violet).
#   end: the profile selection again, monitor 1 showing icon 0's warm colours.
# Needs ImageMagick's convert for the pictures.
# Prints "FAIL: ..." for each fault and "ok: the front end walked" when there was none.
# Usage: chapter_select_walk_test.sh ZBWII DISC SCRATCH_DIR
zbwii=$1
disc=$2
scratch=$3/chapter-select-walk
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi

# A press of A at a step: STEP X Y; pointer positions are the picture's
# (640 x 456) from -1 to 1.
press() {
    printf '%s\n' "$1 0 sample pos $2 $3" "$(($1 + 20)) 0 sample hold a" "$(($1 + 21)) 0 sample hold -"
}
# Back (B) at a step.
back() {
    printf '%s\n' "$1 0 sample hold b" "$(($1 + 1)) 0 sample hold -"
}
# The steps: the chapter selection stands at CHAPTERS, the walk ends at END.
chapters=2420
end=3000
{
    # The notice, the logos and the title (A and B together once its prompt
    # stands), then monitor 1.
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '100 0 sample hold a' '101 0 sample hold -' \
        '140 0 sample hold a' '141 0 sample hold -' '180 0 sample hold a' '181 0 sample hold -' \
        '220 0 sample hold a' '221 0 sample hold -' '260 0 sample hold a' '261 0 sample hold -' \
        '500 0 sample hold a,b' '520 0 sample hold -' '640 0 sample pos -0.753 -0.105' '660 0 sample hold a' \
        '661 0 sample hold -'
    # The message box's OK, icon 0, OK; the saving notices waited out, then Play.
    press 680 -0.15 0.3947
    press 760 -0.394 -0.320
    press 820 -0.15 0.3947
    press 1880 -0.5625 0.4416
    # Single player on the main menu.
    press 2160 -0.4547 -0.5667
    # The pointer off the signs; back to the main menu, back to the profiles.
    printf '%s\n' '2300 0 sample pos 0.9 0.95'
    back 2440
    back 2700
} >"$scratch/walk.zbi"

# run NAME FRAMES: the walk to that step, twice, its picture NAME.png.
run() {
    for n in 1 2; do
        save=$scratch/save.$1.$n
        rm -rf "$save"
        mkdir -p "$save"
        "$zbwii" --save "$save" --disc "$disc" --fast --frames "$2" --input "$scratch/walk.zbi" \
            --screenshot "$scratch/$1.$n.png" >"$scratch/$1.$n.out" 2>&1
        expect_status $? 0 "$1 run $n"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1.$n.out"; then
            fail "$1 run $n: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1.1.png" "$scratch/$1.2.png" || fail "$1: the two runs drew different pictures"
    cp "$scratch/$1.1.png" "$scratch/$1.png"
}
# The mean colour of the region as "r g b", 0 to 255.
mean_rgb() {
    convert "$1" -crop "$2" +repage -resize 1x1\! -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

run chapters $chapters
# Each sign's board beside its plate: 6 x 10 pixels at the left of its button.
n=1
for x in 71 177 284 390 497; do
    set -- $(mean_rgb "$scratch/chapters.png" "6x10+$x+207")
    r=$1 g=$2 b=$3
    case $n in
    1) above "$r" $((g + 60)) && above "$r" $((b + 60)) ;;
    2) above "$r" $((b + 60)) && above "$g" $((b + 30)) ;;
    3) above "$g" $((r + 40)) && above "$g" $((b + 40)) ;;
    4) above "$b" $((r + 60)) && above "$b" $((g + 30)) ;;
    5) above "$r" $((g + 40)) && above "$b" $((g + 40)) ;;
    esac || fail "chapter $n's sign at $x is not in its colour ($r $g $b)"
    n=$((n + 1))
done

run end $end
# Monitor 1's icon in icon 0's warm colours, the steady blue screen beside it.
set -- $(mean_rgb "$scratch/end.png" 10x10+58+186)
above "$1" "$(($3 + 20))" || fail "monitor 1's icon is not in the icon's warm colours ($*)"
set -- $(mean_rgb "$scratch/end.png" 8x40+42+184)
above "$3" "$(($1 + 60))" || fail "monitor 1's screen beside the icon is not the steady blue ($*)"
[ $status = 0 ] && echo "ok: the front end walked"
exit $status
