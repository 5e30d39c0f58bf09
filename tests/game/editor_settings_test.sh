#!/bin/sh
# The level's settings in the editor, seen in a level's picture: zbwii
# --level runs a level of one tennis ball high above the floor in the
# editor; remote 0's button 1 stops the simulation, B opens player 1's main
# menu in the lower right. Each run is made twice and the two runs give the
# same report line and the same picture.
#   gravity: the main menu's gravity key opens the gravity menu in its
#            place, normal gravity checked in its gold frame;
#   low:     low gravity chosen there, both menus closed with B and the
#            simulation started: in its first 30 steps the ball falls about
#            a tenth as far as in the run "normal", which chooses nothing;
#   wind:    the wind key opens the wind menu, its arrow over its base
#            pointing right (the level's direction 0);
#   task:    the pad's up while building opens the task sheet in the middle.
# The save data is made once by zbwii, then profile 0 given the points that
# open the gravity and wind keys (the test program's EditorSettingsSaveTest).
# Usage: editor_settings_test.sh ZBWII ZBLEVEL TEST_PROGRAM DISC SCRATCH
zbwii=$1
zblevel=$2
tests=$3
disc=$4
scratch=$5/editor-settings
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}

cat >"$scratch/ball.json" <<LEVEL
{"order": "little", "version": 2, "theme": 5, "gravity": 0, "name": "High Ball", "description": "A ball falls.",
 "parts": [{"class": "ZBWiiTennisBall", "flags": 4, "rest": "300000ffff", "cell": [24, 30]}]}
LEVEL
"$zblevel" build "$scratch/ball.json" "$scratch/ball.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: ball.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# The simulation stopped (button 1) with the pointer below the middle, then
# B: the main menu in the lower right; pos = pixel / half size - 1 of the
# 640 x 456 picture. Its gravity key's middle is (478, 330), its wind key's
# (542, 330); the gravity menu's low button (510, 329).
stop="'0 0 connect remote' '0 0 sample pos 0 0.6' '30 0 sample hold 1' '32 0 sample hold -'"
menu="'50 0 sample hold b' '52 0 sample hold -'"
gravity="'60 0 sample pos 0.4938 0.4474' '70 0 sample hold a' '72 0 sample hold -'"
low="'90 0 sample pos 0.5938 0.4430' '100 0 sample hold a' '102 0 sample hold -'"
start="'110 0 sample hold b' '112 0 sample hold -' '120 0 sample hold b' '122 0 sample hold -' \
    '140 0 sample hold 1' '142 0 sample hold -'"
eval "printf '%s\n' 'zbwii-input 1' $stop $menu $gravity" >"$scratch/gravity.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop $menu $gravity $low $start" >"$scratch/low.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop $menu $gravity $start" >"$scratch/normal.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop $menu \
    '60 0 sample pos 0.6938 0.4474' '70 0 sample hold a' '72 0 sample hold -'" >"$scratch/wind.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop '50 0 sample hold up' '52 0 sample hold -'" >"$scratch/task.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
ZBWII_SETTINGS_SAVE="$scratch/made" "$tests" --gtest_brief=1 \
    --gtest_filter='EditorSettingsSaveTest.AThousandPointsOpenTheGravityAndWindKeysInTheSaveFolder' \
    >"$scratch/points.out" 2>&1 || { echo "FAIL: profile 0 was not given its points: $(tail -5 "$scratch/points.out")"; exit 1; }
play() { play_twice "$1" "$scratch/ball.zbl" "$scratch/$1.zbi" "$2" --level-trace "$scratch/$1.trace"; }
count6() { count "$1" "$2" 6% "$3" "$4" "$5" "$6"; }
pictures=yes
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    pictures=no
fi

# fall TRACE: how far the ball fell in the first 30 steps after the
# simulation's start at step 140 (the trace's y of part 0, step 141 - 171).
fall() {
    python3 - "$scratch/$1.trace" <<'PY'
import sys
ys = {}
for line in open(sys.argv[1]):
    step, index, _, _, y, _ = line.split()
    if index == "0":
        ys[int(step)] = float.fromhex(y)
starts = [s for s in sorted(ys) if s >= 140 and s - 1 in ys and ys[s] != ys[s - 1]]
if not starts:
    print("none")
else:
    s = starts[0]
    print("%.6f" % (ys[s - 1] - ys[s + 29]))
PY
}

# The gold frame of the checked button at the top of the menu's panel
# (the main menu has none there).
play gravity 90
if [ $pictures = yes ]; then
    gold=$(count6 gravity-1 '#F0BE1E' 40 4 490 243)
    [ "$gold" -gt 40 ] || fail "gravity: the checked button's gold frame: $gold pixels"
fi
play normal 180
play low 180
normal=$(fall normal)
low=$(fall low)
python3 - "$normal" "$low" <<'PY' || fail "low: the ball fell $low, $normal without the choice"
import sys
normal, low = (float(v) if v != "none" else 0.0 for v in sys.argv[1:3])
sys.exit(0 if normal > 0.5 and abs(low / normal - 4.0 / 39.24) <= 0.05 * 4.0 / 39.24 else 1)
PY
# The level's wind direction 0: the arrow points right of its base's
# middle, nothing of it far to the left.
play wind 90
if [ $pictures = yes ]; then
    right=$(count6 wind-1 '#E65129' 30 20 515 277)
    left=$(count6 wind-1 '#E65129' 35 20 445 277)
    [ "$right" -gt 60 ] && [ "$left" -lt 10 ] || fail "wind: the arrow to the right: $right pixels, left: $left"
fi
# The sheet's box fills the middle of the picture.
play task 80
if [ $pictures = yes ]; then
    box=$(count6 task-1 '#EEE4C8' 200 100 220 120)
    [ "$box" -gt 15000 ] || fail "task: the sheet's box in the middle: $box pixels"
fi
[ $status -eq 0 ] && echo "ok: editor settings"
exit $status
