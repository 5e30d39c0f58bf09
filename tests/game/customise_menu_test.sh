#!/bin/sh
# The customise menu in a level's picture: zbwii --level runs a level of one
# fixed crate in the editor, remote 0's button 1 stops its simulation and B
# with the pointer on the crate opens player 1's customise menu in the
# corner the editor chose (the lower right). Each run is made twice and the
# two runs give the same report line and the same picture.
#   menu:  the menu's frame in the player's blue in the lower right, nothing
#          of it in the upper left; the crate's lock box unchecked (grey);
#   lock:  A on the lock box makes the crate loose: the box shows it checked
#          (green); B closes the menu and button 1 starts the simulation, and
#          the trace shows the crate standing until then and falling after.
# Usage: customise_menu_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/customise-menu
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}

cat >"$scratch/crate.json" <<LEVEL
{"order": "little", "version": 2, "theme": 5, "gravity": 0, "name": "Crate", "description": "A crate.",
 "parts": [{"class": "ZBWiiCrate", "cell": [20, 24], "flags": 4, "rest": "000000000000ffff"}]}
LEVEL
"$zblevel" build "$scratch/crate.json" "$scratch/crate.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: crate.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# The simulation stopped (button 1), the pointer on the crate (216, 228 of
# the 640 x 456 picture; pos = pixel / half size - 1) and B; the lock box's
# middle is (509, 339).
open="'0 0 connect remote' '0 0 sample pos 0 0.6' '30 0 sample hold 1' '32 0 sample hold -' \
    '40 0 sample pos -0.325 0' '50 0 sample hold b' '52 0 sample hold -'"
eval "printf '%s\n' 'zbwii-input 1' $open" >"$scratch/menu.zbi"
eval "printf '%s\n' 'zbwii-input 1' $open '60 0 sample pos 0.5906 0.4868' '70 0 sample hold a' '72 0 sample hold -' \
    '100 0 sample hold b' '102 0 sample hold -' '120 0 sample hold 1' '122 0 sample hold -'" >"$scratch/lock.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
play() { play_twice "$1" "$scratch/crate.zbl" "$scratch/$1.zbi" "$2" --level-trace "$scratch/$1.trace"; }
pictures=yes
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    pictures=no
fi
# The lock box (496, 326 to 522, 352): its checked fill and its unchecked one.
checked() { count "$1" '#C8F0C8' 6% 26 26 496 326; }
unchecked() { count "$1" '#E1E1E1' 6% 26 26 496 326; }

play menu 70
case $line in
*": parts 1, state 2, "*) ;;
*) fail "menu: $line, not the crate stopped" ;;
esac
if [ $pictures = yes ]; then
    blue=$(count menu-1 '#9192FE' 6% 162 194 430 228)
    [ "$blue" -gt 1500 ] || fail "menu: the blue frame in the lower right: $blue pixels"
    blue=$(count menu-1 '#9192FE' 6% 162 194 48 36)
    [ "$blue" -eq 0 ] || fail "menu: blue in the upper left: $blue pixels"
    [ "$(unchecked menu-1)" -gt 150 ] || fail "menu: the lock box is not shown unchecked"
    [ "$(checked menu-1)" -eq 0 ] || fail "menu: the lock box is shown checked"
fi

# The picture after the click, before B closes the menu; then the run to 200.
play_twice lock-box "$scratch/crate.zbl" "$scratch/lock.zbi" 90
if [ $pictures = yes ]; then
    [ "$(checked lock-box-1)" -gt 150 ] || fail "lock: the lock box is not shown checked after the click"
fi
play lock 170
case $line in
*": parts 1, state 4, "*) ;;
*) fail "lock: $line, not the simulation started" ;;
esac
# The crate's height (the trace's hexadecimal floats) at the start and later:
# it stood until the start and moved after it.
height() { sed -n "s/^$1 0 ZBWiiCrate [^ ]* \([^ ]*\) .*/\1/p" "$scratch/lock.trace"; }
[ -n "$(height 119)" ] && [ "$(height 110)" = "$(height 119)" ] || fail "lock: the crate moved before the start"
[ -n "$(height 165)" ] && [ "$(height 165)" != "$(height 119)" ] ||
    fail "lock: the crate did not fall after the start ($(height 119) -> $(height 165))"
[ $status -eq 0 ] && echo "ok: customise menu"
exit $status
