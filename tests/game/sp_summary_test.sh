#!/bin/sh
# The result page after a level solved in the single-player mode: zbwii
# --level FILE --mode sp on a level whose ball falls onto a trigger zone
# wired to the level's end; OK closes the task and button 1 starts the run.
# Each run is made twice and the two runs give the same report line and the
# same picture.
#   counted: once the counting is over the page stands with its rows: the
#            paper fills its rectangle and the rows' column holds writing;
#   early:   A pressed just after the counting starts makes every row final
#            a few frames later: the rows' column then shows what the
#            counted run shows, while a run without A still counts.
# Usage: sp_summary_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/sp-summary
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: sp summary"
    exit 0
fi
cat >"$scratch/falling.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 8, "gravity": 0,
 "name": "Falling Ball", "description": "Let the ball fall into the zone.", "parts": [
  {"class": "ZBWiiLogicTrigger", "cell": [20, 8], "flags": 0, "rest": "00000000400000803f0100010300ffff"},
  {"class": "ZBWiiLogicLevelEnd", "cell": [32, 8], "flags": 0, "rest": "000000"},
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 0, "rest": "0100"}]}
LEVEL
"$zblevel" build "$scratch/falling.json" "$scratch/falling.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: falling.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# OK at (528, 317) of the picture, then button 1 starts the run: the level
# ends some 26 steps later, the page opens after the mode's end delay and
# its first row starts counting near step 450; the last row is final near
# step 570 and the board stands by 650. Early adds A (away from every
# button) at step 455; at step 520 its rows are final while a run without
# A still counts the total.
early=455
short=520
start='0 0 sample pos 0 0'
ok='60 0 sample pos 0.65 0.392'
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' "$start" "$ok" '90 0 sample hold a' '92 0 sample hold -' \
    '200 0 sample hold 1' '202 0 sample hold -' '210 0 sample pos -0.9 -0.9' >"$scratch/run.zbi"
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' "$start" "$ok" '90 0 sample hold a' '92 0 sample hold -' \
    '200 0 sample hold 1' '202 0 sample hold -' '210 0 sample pos -0.9 -0.9' "$early 0 sample hold a" \
    "$((early + 2)) 0 sample hold -" >"$scratch/early.zbi"
. "$(dirname "$0")/levelruns.sh"
make_save
# play NAME SCRIPT FRAMES: the level in the single-player mode, twice on
# fresh save folders; NAME.line and NAME.png of the first run, the
# second's compared with them.
play() { play_twice "$1" "$scratch/falling.zbl" "$scratch/$2.zbi" "$3" --mode sp; }
# The pixels' signature of the rows' column (180, 146 to 460, 396 of the
# layout; 139 to 376 in the picture).
column() {
    convert "$scratch/$1.png" -crop 280x238+180+139 +repage -format '%#' info:
}
play counted run 700
case $line in
*", result solved, mode sp") ;;
*) fail "counted: $line, not solved in the single-player mode" ;;
esac
# The page (160, 16 to 480, 404 of the layout) lit grey-blue over its rectangle.
paper=$(count counted-1 '#8C9698' 8% 300 350 170 20)
[ "$paper" -gt 60000 ] || fail "counted: the page's paper over its rectangle: $paper pixels"
play early early $short
play still run $short
counted=$(column counted-1)
[ "$(column early-1)" = "$counted" ] || fail "early: the rows after A differ from the rows counted to their end"
[ "$(column still-1)" != "$counted" ] || fail "still: without A the rows were already final"
[ $status -eq 0 ] && echo "ok: sp summary"
exit $status
