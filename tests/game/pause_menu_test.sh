#!/bin/sh
# The pause menu over a level being built, as a player meets it: zbwii
# --level FILE runs a level made by the levels tool in the editor. The
# script presses the menu button (2); each run is made twice and the two
# runs give the same report line and the same picture.
#   menu:   the four signs of the menu stand on the scroll over the frozen,
#           darkened level (play state 10);
#   guide:  A on the encyclopedia's sign opens the encyclopedia (its cream
#           page) in the menu's place;
#   return: B in the encyclopedia brings the menu back with its signs;
#   resume: B in the menu resumes building (play state 2): no sign, no
#           scroll, the level bright again.
# Usage: pause_menu_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/pause-menu
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: pause menu"
    exit 0
fi

cat >"$scratch/ball.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 8, "gravity": 0,
 "name": "Resting Ball", "description": "A ball.", "parts": [
  {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"}]}
LEVEL
"$zblevel" build "$scratch/ball.json" "$scratch/ball.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: ball.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# pos = pixel / half size - 1 in the 640 x 456 picture: the pointer out of
# the way at (608, 433), the encyclopedia's sign at (320, 118). The menu
# button at step 60; the menu is up by step 160; A on the sign at 180, B in
# the encyclopedia at 280 (the menu back by 420), B in the menu at 420.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0.9 0.9' '60 0 sample hold 2' \
    '62 0 sample hold -' '170 0 sample pos 0 -0.482' '180 0 sample hold a' '182 0 sample hold -' \
    '190 0 sample pos 0.9 0.9' '280 0 sample hold b' '282 0 sample hold -' '420 0 sample hold b' \
    '422 0 sample hold -' >"$scratch/menu.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
# play NAME FRAMES: the level in the editor with the script, twice on fresh
# save folders; NAME-1.png and the report line in line, the second run's
# compared with the first's.
play() { play_twice "$1" "$scratch/ball.zbl" "$scratch/menu.zbi" "$2"; }
# The encyclopedia's and the exit's signs (200 x 40 inside each), and the
# darkened level beside the scroll (16 x 300 at the left edge: the help
# room's wall, darkened).
signs() {
    echo "$(count "$1" '#99ABB9' 6% 200 40 220 98) $(count "$1" '#C6988B' 6% 200 40 220 299)"
}

play menu 166
case $line in
*": parts 1, state 10, "*) ;;
*) fail "menu: $line, not play state 10" ;;
esac
set -- $(signs menu-1)
[ "$1" -gt 4000 ] && [ "$2" -gt 4000 ] || fail "menu: the signs: $1 and $2 pixels"
dark=$(count menu-1 '#373A3F' 4% 16 300 0 70)
[ "$dark" -gt 4000 ] || fail "menu: the darkened level beside the scroll: $dark pixels"

play guide 260
page=$(count guide-1 '#EEE4C8' 3% 300 100 170 120)
[ "$page" -gt 20000 ] || fail "guide: the encyclopedia's page: $page pixels"
set -- $(signs guide-1)
[ "$1" -eq 0 ] || fail "guide: the menu's signs under the encyclopedia: $1 pixels"

play return 418
case $line in
*": parts 1, state 10, "*) ;;
*) fail "return: $line, not play state 10" ;;
esac
set -- $(signs return-1)
[ "$1" -gt 4000 ] && [ "$2" -gt 4000 ] || fail "return: the signs: $1 and $2 pixels"

play resume 500
case $line in
*": parts 1, state 2, "*) ;;
*) fail "resume: $line, not play state 2" ;;
esac
set -- $(signs resume-1)
[ "$1" -eq 0 ] && [ "$2" -eq 0 ] || fail "resume: signs after the menu closed: $1 and $2 pixels"
dark=$(count resume-1 '#4B4B4B' 4% 16 300 0 70)
[ "$dark" -eq 0 ] || fail "resume: the level still darkened: $dark pixels"
[ $status -eq 0 ] && echo "ok: pause menu"
exit $status
