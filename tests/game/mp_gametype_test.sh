#!/bin/sh
# The multiplayer road through the front end: zbwii --profile 0 on a save
# folder; remote 0 takes the main menu's multiplayer sign, remotes 0 and 1
# each press "Join" on the login board and remote 0 presses "Play". Each
# run is made twice on copies of the same save data and the two give the
# same picture.
#   boxes: the game type shows its five boxes for two players;
#   paper: A on the first box opens it at the top left, behind the level
#          choice's paper with its ten spots;
#   level: A on the paper's first spot (set 41's first level, open on a
#          fresh profile) folds the paper away and loads the level through
#          the curtain in the multiplayer mode for the two players: its task
#          balloon names the level;
#   back:  OK on the balloon, then the menu button and the pause menu's exit
#          sign leave the level for the game type, whose boxes come back.
# Usage: mp_gametype_test.sh ZBWII DISC SCRATCH
zbwii=$1
disc=$2
scratch=$3/mp-gametype
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: mp game type"
    exit 0
fi
. "$(dirname "$0")/levelruns.sh"
make_save

# A pointer's position is pixel / half size - 1 on the 640 x 456 picture
# (the 640 x 480 layouts drawn 0.95 high): the main menu's multiplayer sign;
# "Join" (110, 354) and "Play" (530, 354) of the login; the first box's
# button (238, 146); the paper's first spot (219, 239); the balloon's OK
# (528, 323); the pause menu's exit sign (320, 335). Remote 1 connects while
# the login is shown, which lets it take part.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' '300 0 sample pos 0.456 -0.570' \
    '306 0 sample hold a' '308 0 sample hold -' '420 0 sample pos -0.656 0.475' '430 0 sample hold a' \
    '432 0 sample hold -' '440 0 sample pos 0.9 0.9' '440 1 connect remote' '480 1 sample pos -0.656 0.475' \
    '490 1 sample hold a' '492 1 sample hold -' '500 1 sample pos 0.9 0.9' '580 0 sample pos 0.656 0.475' \
    '590 0 sample hold a' '592 0 sample hold -' '600 0 sample pos 0.9 0.9' '780 0 sample pos -0.256 -0.392' \
    '790 0 sample hold a' '792 0 sample hold -' '800 0 sample pos 0.9 0.9' '920 0 sample pos -0.316 -0.004' \
    '930 0 sample hold a' '932 0 sample hold -' '940 0 sample pos 0.9 0.9' '1360 0 sample pos 0.65 0.392' \
    '1390 0 sample hold a' '1392 0 sample hold -' '1400 0 sample pos 0.9 0.9' '1660 0 sample hold 2' \
    '1662 0 sample hold -' '1780 0 sample pos 0 0.398' '1790 0 sample hold a' '1792 0 sample hold -' \
    '1800 0 sample pos 0.9 0.9' >"$scratch/script.zbi"
# run NAME FRAMES: twice, on fresh copies of the save data; NAME.png and NAME.out.
run() {
    for _run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --profile 0 --disc "$disc" --save "$scratch/save" --input "$scratch/script.zbi" --fast \
            --frames "$2" --screenshot "$scratch/$1-$_run.png" >"$scratch/$1-$_run.out" 2>&1
        _code=$?
        [ $_code -eq 0 ] || fail "$1, run $_run: exit status $_code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1-$_run.out"; then
            fail "$1, run $_run: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1-1.png" "$scratch/$1-2.png" || fail "$1: two runs drew different pictures"
}

# boxes PICTURE: the pixels of each box's body colour at its place (top:
# MPX1, MPX2; bottom: MP21, MP22, MP3), one line.
boxes() {
    echo "$(count "$1" '#0E7F85' 4% 125 95 175 90) $(count "$1" '#E8980D' 4% 125 95 340 90)" \
        "$(count "$1" '#C2171D' 4% 135 95 85 245) $(count "$1" '#208F27' 4% 130 95 255 245)" \
        "$(count "$1" '#7229B6' 4% 135 95 420 245)"
}
# all_above LINE MIN: every number of the line is above MIN.
all_above() { echo "$1" | awk -v m="$2" '{ for (i = 1; i <= NF; i++) if ($i <= m) exit 1 }'; }

run boxes 760
line=$(boxes boxes-1)
all_above "$line" 5000 || fail "boxes: not every box stands for two players ($line)"

run paper 910
line=$(boxes paper-1)
echo "$line" | grep -q '^0 0 0 0 0$' || fail "paper: the boxes still stand in their places ($line)"
open=$(count paper-1 '#0E7F85' 4% 140 135 20 45)
[ "$open" -gt 4000 ] || fail "paper: the first box is not open at the top left ($open pixels)"
sheet=$(count paper-1 '#FFFFD1' 4% 400 230 160 160)
[ "$sheet" -gt 40000 ] || fail "paper: the level paper is not shown ($sheet pixels)"
first=$(count paper-1 '#FF8122' 4% 60 60 190 210)
[ "$first" -gt 1500 ] || fail "paper: the first level's spot is not open ($first pixels)"
covers=$(count paper-1 '#81775C' 4% 360 150 180 195)
[ "$covers" -gt 20000 ] || fail "paper: the other nine levels are not covered ($covers pixels)"

run level 1350
grep -q 'ZBWiiUIContextMPLevelSelect: starting "Levels/mp/41/00.zbl" for 2 players' "$scratch/level-1.out" ||
    fail "level: set 41's first level was not started for two players"
grep -q 'ZBWiiUIContextCurtain:: Displayed for' "$scratch/level-1.out" || fail "level: the curtain did not show"
balloon=$(count level-1 '#EEE4C8' 3% 380 270 200 90)
[ "$balloon" -gt 50000 ] || fail "level: the level's task is not shown ($balloon pixels of its balloon)"
# The balloon's first line, the level's name: letters on the paper.
title=$((2240 - $(count level-1 '#EEE4C8' 3% 160 14 204 97)))
[ "$title" -gt 150 ] || fail "level: the balloon names no level ($title pixels of letters)"

run back 2100
[ "$(grep -c 'ZBWiiUIContextCurtain:: Displayed for' "$scratch/back-1.out")" -eq 2 ] ||
    fail "back: the level was not left through the curtain"
line=$(boxes back-1)
all_above "$line" 5000 || fail "back: the game type's boxes are not back ($line)"

[ $status -eq 0 ] && echo "ok: mp game type"
exit $status
