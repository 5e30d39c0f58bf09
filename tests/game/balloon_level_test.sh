#!/bin/sh
# A level played as a player meets it: zbwii --level FILE --mode sp loads a
# level made by the levels tool in the single-player mode as profile 0, and
# the large speech balloon shows its task. Each run is made twice and the two
# runs give the same report line and the same picture.
#   task:  without input the balloon stands: its colour fills its rectangle,
#          the level's name is written in its first line, and the report
#          ends in play state 1 and names the mode;
#   ok:    remote 0 pointed at OK and A pressed closes it: play state 2;
#          then B over empty space opens player 1's parts menu (the level's
#          bin holds a ball), which the picture shows at the left;
#   solve: on a level whose ball falls into a trigger zone wired to the
#          level's end, button 1 after OK starts the run: "result solved".
# --mode without --level, and a mode that is none, are wrong switches (2).
# Usage: balloon_level_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/balloon-level
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
for wrong in "--mode sp" "--mode xx --level $scratch/none.zbl" "--mode --level $scratch/none.zbl"; do
    # shellcheck disable=SC2086 # the switches are words
    "$zbwii" $wrong >"$scratch/wrong.out" 2>&1
    code=$?
    [ $code -eq 2 ] || fail "zbwii $wrong: exit status $code, not 2"
    grep -q '^usage: zbwii' "$scratch/wrong.out" || fail "zbwii $wrong: no usage"
done
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    [ $status -eq 0 ] && echo "ok: balloon level"
    exit $status
fi

# The task's level: its name and description, Moon gravity, wind, a ball in
# the bin; the falling ball's: a trigger zone wired to a level end under it.
cat >"$scratch/task.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 8, "gravity": 1, "windForce": 2, "windRotation": 18,
 "name": "Ball Basket", "description": "Bring the ball into the basket.", "parts": [
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 1, "rest": "300000ffff"}]}
LEVEL
cat >"$scratch/falling.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 8, "gravity": 0,
 "name": "Falling Ball", "description": "Let the ball fall into the zone.", "parts": [
  {"class": "ZBWiiLogicTrigger", "cell": [20, 8], "flags": 0, "rest": "00000000400000803f0100010300ffff"},
  {"class": "ZBWiiLogicLevelEnd", "cell": [32, 8], "flags": 0, "rest": "000000"},
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 0, "rest": "0100"}]}
LEVEL
for level in task falling; do
    "$zblevel" build "$scratch/$level.json" "$scratch/$level.zbl" >"$scratch/build.out" 2>&1 ||
        { echo "FAIL: $level.json was not built: $(cat "$scratch/build.out")"; exit 1; }
done
# The OK button's middle is (528, 334) of the 640 x 480 layout, (528, 317)
# in the picture: pos = pixel / half size - 1.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' >"$scratch/none.zbi"
# After OK the balloon stays until the professor has left the playing field
# (about 70 steps).
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.65 0.392' \
    '90 0 sample hold a' '92 0 sample hold -' '200 0 sample pos -0.5 -0.5' '230 0 sample hold b' \
    '232 0 sample hold -' >"$scratch/ok.zbi"
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample pos 0.65 0.392' \
    '90 0 sample hold a' '92 0 sample hold -' '200 0 sample hold 1' '202 0 sample hold -' >"$scratch/solve.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
# play NAME LEVEL SCRIPT FRAMES: the level in the single-player mode, twice
# on fresh save folders; NAME.out, NAME.line (the report line) and NAME.png
# of the first run, the second's compared with them.
play() { play_twice "$1" "$scratch/$2.zbl" "$scratch/$3.zbi" "$4" --mode sp; }

play task task none 150
case $line in
*": parts 1, state 1, "*", result none, mode sp") ;;
*) fail "task: $line, not play state 1 in the single-player mode" ;;
esac
# The balloon 420 x 302 at (180, 80) of the layout (76 in the picture),
# filled with its cream; its text from (204, 95), the name the first line.
fill=$(count task-1 '#EEE4C8' 6% 420 287 180 76)
[ "$fill" -gt 80000 ] || fail "task: the balloon's colour over its rectangle: $fill pixels"
name=$(count task-1 '#333333' 20% 216 22 204 92)
[ "$name" -gt 100 ] || fail "task: no name written in the balloon's first line: $name dark pixels"
# (a few shaded pixels of the professor's coat come near it)
outside=$(count task-1 '#EEE4C8' 6% 170 456 0 0)
[ "$outside" -lt 50 ] || fail "task: the balloon's colour left of its rectangle: $outside pixels"
# The professor explains beside the balloon: his face left of it.
face=$(count task-1 '#FFC780' 4% 170 456 0 0)
[ "$face" -gt 1000 ] || fail "task: no professor beside the balloon: $face pixels of his face"

play ok task ok 200
case $line in
*": parts 1, state 2, "*", mode sp") ;;
*) fail "ok: $line, not play state 2 after OK" ;;
esac
left=$(count ok-1 '#F4F4FF' 2% 64 80 49 197)
[ "$left" -eq 0 ] || fail "ok: the parts menu stands before B: $left pixels"
play menu task ok 280
menu=$(count menu-1 '#F4F4FF' 2% 64 80 49 197)
[ "$menu" -gt 1000 ] || fail "menu: player 1's parts menu after B: $menu pixels of its slot"
fill=$(count menu-1 '#EEE4C8' 6% 420 287 180 76)
[ "$fill" -lt 1000 ] || fail "menu: the balloon still stands: $fill pixels"

play solve falling solve 320
case $line in
*", result solved, mode sp") ;;
*) fail "solve: $line, not solved" ;;
esac
[ $status -eq 0 ] && echo "ok: balloon level"
exit $status
