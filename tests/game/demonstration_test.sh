#!/bin/sh
# A part's demonstration as a player asks for it while building: zbwii
# --level FILE --mode sp on a level made by the levels tool with a crate
# and a seesaw. The script confirms the task, starts and stops the run,
# points remote 0 at one of the parts and presses down on the cross pad; the
# picture is taken once the demonstration runs. Each run is made twice and the two runs give the same
# report line and the same picture.
#   crate:  the help box at the top right shows its text (dark letters on
#           its cream field); the test box shows the crate's demonstration
#           (Levels/tm/Crate.zbl: a crate dropped onto a slope), no remote
#           model (a crate works by itself);
#   seesaw: the same box with the seesaw's text; the test box shows the
#           seesaw's demonstration and the gesture remote model (its light
#           grey body) acting out the remote's roll.
# The log holds no error or warning.
# Usage: demonstration_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/demonstration
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: demonstration"
    exit 0
fi

cat >"$scratch/parts.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 5, "gravity": 0,
 "name": "Two Parts", "description": "Parts to ask about.", "parts": [
  {"class": "ZBWiiCrate", "cell": [20, 24], "flags": 4, "settings": {}},
  {"class": "ZBWiiSeesaw", "cell": [44, 24], "flags": 4, "settings": {}}]}
LEVEL
"$zblevel" build "$scratch/parts.json" "$scratch/parts.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: parts.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# pos = pixel / half size - 1 in the 640 x 456 picture: the task's OK button
# at (528, 317); the parts at x -3 and 3 of their height y 6 (x = 9.33 X).
# Building starts before step 160; the box is in and the professor watches
# by step 480.
for part in crate:-0.325 seesaw:0.325; do
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.65 0.392' \
        '90 0 sample hold a' '92 0 sample hold -' '180 0 sample hold 1' '182 0 sample hold -' '190 0 sample hold 1' \
        '192 0 sample hold -' "200 0 sample pos ${part#*:} 0" '230 0 sample hold down' '232 0 sample hold -' \
        >"$scratch/${part%%:*}.zbi"
done

# The save data made once; each run starts on a copy.
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/made" --profile 0 >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }

# play NAME: the level in the single-player mode, twice on fresh save
# folders; NAME-1.png and the report line
# in line, the second run's compared with the first's.
play() {
    for run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --level "$scratch/parts.zbl" --mode sp --profile 0 --disc "$disc" --save "$scratch/save" \
            --input "$scratch/$1.zbi" --fast --frames 480 --screenshot "$scratch/$1-$run.png" \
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
# Pixels that differ between two pictures in the rectangle W x H at (X, Y).
differ() {
    convert "$scratch/$1.png" -crop "$3x$4+$5+$6" +repage "$scratch/$1-crop.png"
    convert "$scratch/$2.png" -crop "$3x$4+$5+$6" +repage "$scratch/$2-crop.png"
    compare -metric AE "$scratch/$1-crop.png" "$scratch/$2-crop.png" null: 2>&1 | sed 's/ .*//'
}

for part in crate seesaw; do
    play $part
    case $line in
    *", state 12, "*", mode sp") ;;
    *) fail "$part: $line, not in the demonstration (play state 12)" ;;
    esac
    # The box's cream field and the help text's dark letters on it.
    field=$(count $part-1 '#EEE4C8' 4% 140 110 456 35)
    [ "$field" -gt 8000 ] || fail "$part: the help box's field: $field cream pixels"
    letters=$(count $part-1 '#2A2824' 25% 152 110 452 30)
    [ "$letters" -gt 40 ] || fail "$part: the help text: $letters dark pixels"
done
# The test box (380 x 330 at (52, 48) of the layout) shows each part's own
# demonstration, and the seesaw's the remote model besides.
scenes=$(differ crate-1 seesaw-1 380 313 52 46)
[ "$scenes" -gt 500 ] || fail "the two demonstrations look alike: $scenes pixels differ"
# The remote model's white body right of the professor in the test box:
# for the seesaw, not for the crate.
for part in crate:0 seesaw:5000; do
    remote=$(count ${part%%:*}-1 '#F8F8F8' 6% 230 270 200 100)
    if [ "${part#*:}" -eq 0 ]; then
        [ "$remote" -lt 100 ] || fail "${part%%:*}: a remote model shows: $remote white pixels"
    else
        [ "$remote" -gt "${part#*:}" ] || fail "${part%%:*}: no remote model: $remote white pixels"
    fi
done
[ $status -eq 0 ] && echo "ok: demonstration"
exit $status
