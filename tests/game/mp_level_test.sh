#!/bin/sh
# A multiplayer level from the command line: zbwii --level FILE --mode mp
# --players 2 seats remotes 0 and 1 (blue and red), loads a level made by the
# levels tool in the multiplayer mode as profile 0, and shows its task; A on
# OK starts the countdown. Each run is made twice and the two runs give the
# same report line and the same picture.
#   countdown: during the countdown its first plate stands orange in the
#              middle of the picture, the report in play state 14;
#   running:   once it has run out the level runs (play state 4);
#   ended:     the ball falls into the trigger zone wired to the level's end:
#              "result solved", the players' mask named; three seconds
#              later the result page shows the two players' rows.
# --players without --mode mp, and a count outside 1 to 4, are wrong switches (2).
# Usage: mp_level_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/mp-level
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
cat >"$scratch/falling.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 5, "gravity": 0,
 "name": "Falling Ball", "description": "Let the ball fall into the zone.", "parts": [
  {"class": "ZBWiiLogicTrigger", "cell": [20, 8], "flags": 0, "rest": "00000000400000803f0100010300ffff"},
  {"class": "ZBWiiLogicLevelEnd", "cell": [32, 8], "flags": 0, "rest": "000000"},
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 0, "rest": "0100"}]}
LEVEL
"$zblevel" build "$scratch/falling.json" "$scratch/falling.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: falling.json was not built: $(cat "$scratch/build.out")"; exit 1; }
for wrong in "--players 2" "--mode sp --players 2" "--mode mp --players 5" "--mode mp --players 0"; do
    # shellcheck disable=SC2086 # the switches are words
    "$zbwii" --level "$scratch/falling.zbl" $wrong >"$scratch/wrong.out" 2>&1
    code=$?
    [ $code -eq 2 ] || fail "zbwii $wrong: exit status $code, not 2"
    grep -q '^usage: zbwii' "$scratch/wrong.out" || fail "zbwii $wrong: no usage"
done
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    [ $status -eq 0 ] && echo "ok: mp level"
    exit $status
fi

# Both remotes connected; remote 0 presses A on the balloon's OK button,
# (528, 317) of the picture.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 1 connect remote' '0 0 sample pos 0 0' \
    '0 1 sample pos 0.5 0.5' '60 0 sample pos 0.65 0.392' '90 0 sample hold a' '92 0 sample hold -' \
    >"$scratch/ok.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
play() { play_twice "$1" "$scratch/falling.zbl" "$scratch/ok.zbi" "$2" --mode mp --players 2; }

play countdown 300
case $line in
*": parts 4, state 14, "*", result none, mode mp, winners 0x0") ;;
*) fail "countdown: $line, not play state 14 in the multiplayer mode" ;;
esac
# The countdown's plate, 170 x 160 around (320, 190) of the picture.
plate=$(count countdown-1 '#E5700F' 10% 120 110 260 135)
[ "$plate" -gt 10000 ] || fail "countdown: the plate has $plate orange pixels"

play running 360
case $line in
*": parts 4, state 4, "*", result none, mode mp, winners 0x0") ;;
*) fail "running: $line, not play state 4" ;;
esac

play ended 640
case $line in
*": parts 4, state 9, "*", result solved, mode mp, winners 0x"*) ;;
*) fail "ended: $line, not solved" ;;
esac
# Three seconds after the end the result page stands: its sheet, and a
# score in each of the two players' rows (white digits), none in the third.
sheet=$(count ended-1 '#929C9D' 4% 260 300 180 40)
[ "$sheet" -gt 50000 ] || fail "ended: no result page ($sheet pixels of its sheet)"
for row in "143 1" "186 1" "229 0"; do
    set -- $row
    digits=$(count ended-1 '#FFFFFF' 10% 60 22 405 "$1")
    if [ "$2" -eq 1 ] && [ "$digits" -lt 80 ]; then fail "ended: no score in the row at $1"; fi
    if [ "$2" -eq 0 ] && [ "$digits" -gt 10 ]; then fail "ended: a score in the row at $1"; fi
done

[ $status -eq 0 ] && echo "ok: mp level"
exit $status
