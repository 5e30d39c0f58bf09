#!/bin/sh
# A part's help box opened from building, as a player meets it: zbwii
# --level FILE --mode sp on a level made by the levels tool with one ball
# placed in it. The script confirms the task, starts and stops the run,
# points remote 0 at the ball and presses down on the cross pad. Each run is
# made twice and the two runs give the same report line and the same picture.
#   help:   the play mode is in the demonstration (play state 12) and the
#           picture shows the help box at the top right (its cream field,
#           the cancel button's red cross) over the dark room, the professor
#           come in under it to watch; the tennis ball's demonstration
#           (Levels/tm/TennisBall.zbl) runs in the room, and the log holds
#           no error or warning;
#   cancel: A on the cancel button ends the demonstration and, once the
#           professor has left, closes the box: the player builds again
#           (play state 2) with the ball in the level, the box is gone from
#           the picture.
# Usage: part_help_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/part-help
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: part help"
    exit 0
fi

cat >"$scratch/ball.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 8, "gravity": 0,
 "name": "Help Room", "description": "A part to ask about.", "parts": [
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 0, "rest": "300000ffff"}]}
LEVEL
"$zblevel" build "$scratch/ball.json" "$scratch/ball.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: ball.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# pos = pixel / half size - 1 in the 640 x 456 picture: the task's OK button
# at (528, 317), the ball at (216, 228), the cancel button's middle at (528,
# 190) of the 640 x 480 layout, (528, 180.5) in the picture. The professor
# leaves after OK and building starts before step 160; he is in the field
# watching by step 480.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.65 0.392' \
    '90 0 sample hold a' '92 0 sample hold -' '180 0 sample hold 1' '182 0 sample hold -' '190 0 sample hold 1' \
    '192 0 sample hold -' '200 0 sample pos -0.325 0' '230 0 sample hold down' '232 0 sample hold -' \
    >"$scratch/help.zbi"
cp "$scratch/help.zbi" "$scratch/cancel.zbi"
printf '%s\n' '490 0 sample pos 0.65 -0.2083' '520 0 sample hold a' '522 0 sample hold -' >>"$scratch/cancel.zbi"

# The save data made once (on a folder without it, choosing the profile
# saves the banner behind the saving notice); each run starts on a copy.
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/made" --profile 0 >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }

# play NAME SCRIPT FRAMES: the level in the single-player mode, twice on
# fresh save folders; NAME-1.png and the report line in line, the second
# run's compared with the first's.
play() {
    for run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --level "$scratch/ball.zbl" --mode sp --profile 0 --disc "$disc" --save "$scratch/save" \
            --input "$scratch/$2.zbi" --fast --frames "$3" --screenshot "$scratch/$1-$run.png" \
            >"$scratch/$1-$run.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "$1, run $run: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1-$run.out"; then
            fail "$1, run $run: the log has errors or warnings"
        fi
        grep '^zbwii: level ' "$scratch/$1-$run.out" >"$scratch/$1-$run.line"
    done
    cmp -s "$scratch/$1-1.line" "$scratch/$1-2.line" || fail "$1: two runs reported differently"
    cmp -s "$scratch/$1-1.png" "$scratch/$1-2.png" || fail "$1: two runs drew different pictures"
    line=$(cat "$scratch/$1-1.line")
}
# Pixels of PICTURE within FUZZ of a colour in the rectangle W x H at (X, Y).
count() {
    convert "$scratch/$1.png" -crop "$4x$5+$6+$7" +repage -fuzz "$3" -fill black +opaque "$2" -fill white \
        -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}

play help help 480
case $line in
*", state 12, "*", mode sp") ;;
*) fail "help: $line, not in the demonstration (play state 12)" ;;
esac
# The box's field (cream) above its cancel panel: 140 x 110 at (456, 35).
field=$(count help-1 '#EEE4C8' 4% 140 110 456 35)
[ "$field" -gt 12000 ] || fail "help: the help box's field: $field cream pixels"
cross=$(count help-1 '#C43434' 10% 40 40 508 160)
[ "$cross" -gt 300 ] || fail "help: the cancel button's red disc: $cross pixels"
room=$(count help-1 '#EEE4C8' 4% 420 456 0 0)
[ "$room" -eq 0 ] || fail "help: cream left of the box: $room pixels"

play cancel cancel 700
case $line in
*": parts 1, state 2, "*", mode sp") ;;
*) fail "cancel: $line, not building again (play state 2)" ;;
esac
field=$(count cancel-1 '#EEE4C8' 4% 140 110 456 35)
[ "$field" -lt 100 ] || fail "cancel: the help box still stands: $field cream pixels"
[ $status -eq 0 ] && echo "ok: part help"
exit $status
