#!/bin/sh
# The play controls in a level's picture: zbwii --level runs a level in the
# editor (its simulation starts at once). Each run is made twice and the two
# runs give the same report line and the same picture.
#   button: remote 0 pointed at the simulation state button, A pressed once
#           stops the simulation (play state 2, the green start picture on
#           the button), twice starts it again (play state 4);
#   badge:  on a level whose ball falls into a trigger zone wired to the
#           level's end, the goal badge stands near the button a few steps
#           after the end, and nothing of it before;
#   award:  the same level with four logic wires, solved as profile 0, shows
#           the award pop-up (award 5) at the top a second after the end.
# Usage: play_controls_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/play-controls
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: play controls"
    exit 0
fi

# A resting ball; the falling ball's level (a trigger zone wired to a level
# end under it), with one wire and with four.
wire='{"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 0, "rest": "0100"}'
falling='{"class": "ZBWiiLogicTrigger", "cell": [20, 8], "flags": 0, "rest": "00000000400000803f0100010300ffff"},
  {"class": "ZBWiiLogicLevelEnd", "cell": [32, 8], "flags": 0, "rest": "000000"},
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"}'
head='"order": "little", "version": 2, "theme": 8, "gravity": 0'
cat >"$scratch/ball.json" <<LEVEL
{$head, "name": "Resting Ball", "description": "A ball.", "parts": [
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"}]}
LEVEL
cat >"$scratch/falling.json" <<LEVEL
{$head, "name": "Falling Ball", "description": "One wire.", "parts": [
  $falling, $wire]}
LEVEL
cat >"$scratch/wires.json" <<LEVEL
{$head, "name": "Four Wires", "description": "Four wires.", "parts": [
  $falling, $wire, $wire, $wire, $wire]}
LEVEL
for level in ball falling wires; do
    "$zblevel" build "$scratch/$level.json" "$scratch/$level.zbl" >"$scratch/build.out" 2>&1 ||
        { echo "FAIL: $level.json was not built: $(cat "$scratch/build.out")"; exit 1; }
done
# The button's middle is (588, 424) of the 640 x 480 layout, (588, 403) in
# the picture: pos = pixel / half size - 1.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' >"$scratch/none.zbi"
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.8375 0.7667' \
    '90 0 sample hold a' '92 0 sample hold -' >"$scratch/one.zbi"
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.8375 0.7667' \
    '90 0 sample hold a' '92 0 sample hold -' '120 0 sample hold a' '122 0 sample hold -' >"$scratch/two.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
# play NAME LEVEL SCRIPT FRAMES: the level in the editor, twice, as profile
# 0 on fresh save folders; NAME.line (the report line) and NAME.png of the
# first run, the second's compared with them.
play() { play_twice "$1" "$scratch/$2.zbl" "$scratch/$3.zbi" "$4"; }

play one ball one 160
case $line in
*": parts 1, state 2, "*) ;;
*) fail "one click: $line, not play state 2" ;;
esac
# The start picture's green triangle on the button (556, 372 to 620, 433 in the picture).
green=$(count one-1 '#28AA46' 10% 64 61 556 372)
[ "$green" -gt 150 ] || fail "one click: the start picture on the button: $green pixels"
play two ball two 160
case $line in
*": parts 1, state 4, "*) ;;
*) fail "two clicks: $line, not play state 4" ;;
esac
green=$(count two-1 '#28AA46' 10% 64 61 556 372)
[ "$green" -eq 0 ] || fail "two clicks: the start picture while running: $green pixels"

# The level ends about 26 steps in: the badge at 60, none at 20.
play badge falling none 60
case $line in
*", result solved") ;;
*) fail "badge: $line, not solved" ;;
esac
badge=$(count badge-1 '#2F9647' 8% 100 96 540 360)
[ "$badge" -gt 500 ] || fail "badge: the success badge near the button: $badge pixels"
play early falling none 20
badge=$(count early-1 '#2F9647' 8% 100 96 540 360)
[ "$badge" -eq 0 ] || fail "early: a badge before the end: $badge pixels"

# The pop-up's plate (300 x 100 at (170, 20)) a second after the end; none with one wire.
play award wires none 90
plate=$(count award-1 '#FBF1CD' 6% 300 100 170 20)
[ "$plate" -gt 15000 ] || fail "award: the pop-up's plate: $plate pixels"
play noaward falling none 90
plate=$(count noaward-1 '#FBF1CD' 6% 300 100 170 20)
[ "$plate" -eq 0 ] || fail "no award: a pop-up with one wire: $plate pixels"
[ $status -eq 0 ] && echo "ok: play controls"
exit $status
