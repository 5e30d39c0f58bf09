#!/bin/sh
# The level-slot shelf as a user meets it: zbwii --profile 0 --fast ends its
# start-up on the profile's main menu, on a save folder whose profile 0 has
# the editor open (50 points) and a level in slot 0 with a one-colour
# thumbnail (both written by the game's profile code through the test
# program's EditorSaveTest), and remote 0 chooses "Editor". Each run happens
# twice on a copy of that folder; every run exits with 0 and logs no error
# or warning, and the two runs draw the same picture.
#   shelf:  the ten clipboards stand on the scroll, each board in its wood
#           colour; the first carries its level's paper tinted by the blue
#           thumbnail (lit as the screens' pictures are), the nine others none.
#   create: the empty second slot chosen and the question answered with OK:
#           the shelf leaves, the curtain loads that slot's new level, and
#           the editor stands on it (its run button, no clipboard).
# Usage: slot_shelf_test.sh ZBWII TEST_PROGRAM DISC SCRATCH
zbwii=$1
tests=$2
disc=$3
scratch=$4/slot-shelf
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch/start"
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
# The save data made once by zbwii, then profile 0 given its points.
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
    # The second clipboard (slot 1, empty), then OK on the question.
    press 460 -0.4078 -0.4311
    press 520 -0.15 0.3947
} >"$scratch/script.zbi"

# run NAME FRAMES: the script to that step, twice, each on a copy of the start.
run() {
    for n in 1 2; do
        rm -rf "$scratch/save.$1.$n"
        cp -R "$scratch/start" "$scratch/save.$1.$n"
        "$zbwii" --disc "$disc" --save "$scratch/save.$1.$n" --profile 0 --input "$scratch/script.zbi" --fast \
            --frames "$2" --screenshot "$scratch/$1.$n.png" >"$scratch/$1.$n.out" 2>&1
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

run shelf 450
# Each clipboard at its centre (two rows of five, on the 640 x 456 picture):
# the first's paper, bluish, no wood; the others' bare boards in wood
# colours; 10 x 10 pixels each.
first=1
for y in 136 290; do
    for x in 92 190 288 385 483; do
        set -- $(mean_rgb "$scratch/shelf.png" "10x10+$((x - 5))+$((y - 5))")
        if [ $first = 1 ]; then
            above "$1" $(($3 + 40)) && above "$2" $(($3 + 15)) && fail "clipboard 1 shows no paper ($*)"
            above "$3" $(($1 + 30)) || fail "clipboard 1's paper is not tinted by its blue thumbnail ($*)"
            first=0
        else
            above "$1" $(($3 + 40)) && above "$2" $(($3 + 15)) || fail "no bare clipboard at $x,$y ($*)"
        fi
    done
done

run create 900
expect_has "$scratch/create.1.out" "ZBWiiUIContextCurtain:: Displayed for"
# The editor on the level: its run button at the bottom right, green; where
# the first clipboard stood, no wood.
set -- $(mean_rgb "$scratch/create.png" "10x10+583+400")
above "$2" $(($1 + 60)) || fail "the editor's run button is not shown ($*)"
set -- $(mean_rgb "$scratch/create.png" "10x10+87+125")
above "$1" $(($3 + 40)) && fail "the shelf still stands after OK ($*)"
[ $status = 0 ] && echo "ok: the slot shelf"
exit $status
