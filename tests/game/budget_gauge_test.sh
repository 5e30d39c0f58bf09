#!/bin/sh
# The part-budget gauge as a user meets it: zbwii --profile 0 --fast ends its
# start-up on the profile's main menu, on a save folder whose profile 0 has
# the editor open (written by the test program's EditorSaveTest); remote 0
# chooses "Editor", the empty first slot and OK on the question, and the
# editor stands on the new level. Each run happens twice on a copy of that
# folder; every run exits with 0 and logs no error or warning, and the two
# runs draw the same picture.
#   gauge: at the top of the picture the gauge's track (green at its left
#          end, red at its right) with its white thumb at the left end: the
#          new level costs nothing.
# Usage: budget_gauge_test.sh ZBWII TEST_PROGRAM DISC SCRATCH
zbwii=$1
tests=$2
disc=$3
scratch=$4/budget-gauge
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch/start"
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/start" --profile 0 >"$scratch/start.out" 2>&1 ||
    fail "the save data was not made"
ZBWII_SHELF_SAVE="$scratch/start" "$tests" --gtest_brief=1 \
    --gtest_filter='EditorSaveTest.FiftyPointsOpenTheEditorAndStayOpenInTheSaveFolder' >"$scratch/points.out" 2>&1 ||
    fail "profile 0 was not given its points: $(tail -5 "$scratch/points.out")"

# A press of A at a step: STEP X Y, the pointer's position from -1 to 1 on
# the 640 x 456 picture.
press() {
    printf '%s\n' "$1 0 sample pos $2 $3" "$(($1 + 6)) 0 sample hold a" "$(($1 + 8)) 0 sample hold -"
}
{
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9'
    # "Editor" on the main menu, then the pointer off the clipboards.
    press 300 -0.4547 -0.2292
    printf '%s\n' '330 0 sample pos 0.95 0.95'
    # The second clipboard (slot 1, empty), then OK on the question; the
    # pointer then rests low in the middle.
    press 460 -0.4078 -0.4311
    press 520 -0.15 0.3947
    printf '%s\n' '540 0 sample pos 0 0.6'
} >"$scratch/script.zbi"

for n in 1 2; do
    rm -rf "$scratch/save.$n"
    cp -R "$scratch/start" "$scratch/save.$n"
    "$zbwii" --disc "$disc" --save "$scratch/save.$n" --profile 0 --input "$scratch/script.zbi" --fast \
        --frames 900 --screenshot "$scratch/gauge.$n.png" >"$scratch/gauge.$n.out" 2>&1
    expect_status $? 0 "run $n"
    if grep -E '\[(Error|Warning|Critical)\]' "$scratch/gauge.$n.out"; then
        fail "run $n: the log has errors or warnings"
    fi
done
cmp -s "$scratch/gauge.1.png" "$scratch/gauge.2.png" || fail "the two runs drew different pictures"
# The mean colour of the region as "r g b", 0 to 255.
mean_rgb() {
    convert "$1" -crop "$2" +repage -resize 1x1\! -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The gauge's slider spans x 220 to 420 at y 40 to 56 of the 640 x 480
# layout (y 38 to 53 of the picture); its thumb a tenth of the track wide.
set -- $(mean_rgb "$scratch/gauge.1.png" "12x4+224+44")
above "$1" 200 && above "$2" 200 && above "$3" 200 || fail "no white thumb at the gauge's left end ($*)"
set -- $(mean_rgb "$scratch/gauge.1.png" "12x4+300+44")
above "$2" $(($3 + 40)) || fail "no gauge track right of the thumb ($*)"
set -- $(mean_rgb "$scratch/gauge.1.png" "12x4+400+44")
above "$1" $(($2 + 60)) || fail "the track's right end is not red, or the thumb stands there ($*)"
[ $status = 0 ] && echo "ok: the budget gauge"
exit $status
