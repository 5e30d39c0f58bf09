#!/bin/sh
# The editor's corner menus in a level's picture: zbwii --level runs a level
# of three balls in the editor, remote 0's button 1 stops its simulation.
# Each run is made twice and the two runs give the same report line and the
# same picture.
#   menu:    B with the pointer on empty space opens player 1's main menu in
#            the corner the editor chose (the lower right, near the pointer),
#            its frame in the player's blue, nothing in the upper left;
#   picker:  the pad's right opens the part picker there, its yellow arrows
#            under the icons;
#   cleared: from the main menu the clear key, "clear all" and OK on the
#            message box leave the level without parts.
# Usage: editor_menus_test.sh ZBWII ZBLEVEL DISC SCRATCH
zbwii=$1
zblevel=$2
disc=$3
scratch=$4/editor-menus
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}

ball='"class": "ZBWiiTennisBall", "flags": 4, "rest": "300000ffff"'
cat >"$scratch/balls.json" <<LEVEL
{"order": "little", "version": 2, "theme": 8, "gravity": 0, "name": "Three Balls", "description": "Three balls.",
 "parts": [{$ball, "cell": [20, 24]}, {$ball, "cell": [24, 24]}, {$ball, "cell": [28, 24]}]}
LEVEL
"$zblevel" build "$scratch/balls.json" "$scratch/balls.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: balls.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# The simulation stopped (button 1) with the pointer below the middle; pos =
# pixel / half size - 1 of the 640 x 456 picture. Then B opens the main menu
# in the lower right; its clear key's middle is (509, 384), the clear menu's
# "clear all" (509, 306) and the message box's OK (272, 319).
stop="'0 0 connect remote' '0 0 sample pos 0 0.6' '30 0 sample hold 1' '32 0 sample hold -'"
eval "printf '%s\n' 'zbwii-input 1' $stop '50 0 sample hold b' '52 0 sample hold -'" >"$scratch/menu.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop '50 0 sample hold right' '52 0 sample hold -'" >"$scratch/picker.zbi"
eval "printf '%s\n' 'zbwii-input 1' $stop '50 0 sample hold b' '52 0 sample hold -' \
    '60 0 sample pos 0.5906 0.684' '70 0 sample hold a' '72 0 sample hold -' \
    '80 0 sample pos 0.5906 0.342' '90 0 sample hold a' '92 0 sample hold -' \
    '100 0 sample pos -0.15 0.399' '110 0 sample hold a' '112 0 sample hold -'" >"$scratch/cleared.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
# play NAME FRAMES: the level with NAME.zbi, twice, as profile 0 on fresh
# save folders; NAME.line (the report line) and NAME-1.png of the first run,
# the second's compared with them.
play() { play_twice "$1" "$scratch/balls.zbl" "$scratch/$1.zbi" "$2"; }
# Pixels of PICTURE within 6% of a colour in the rectangle W x H at (X, Y).
count6() { count "$1" "$2" 6% "$3" "$4" "$5" "$6"; }
pictures=yes
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    pictures=no
fi

# The lower right corner of the title-safe area (430, 228 to 592, 422) and
# the upper left (48, 36 to 210, 230); the frame's blue and the arrows' yellow.
play menu 80
case $line in
*": parts 3, state 2, "*) ;;
*) fail "menu: $line, not three parts stopped" ;;
esac
if [ $pictures = yes ]; then
    blue=$(count6 menu-1 '#9192FE' 162 194 430 228)
    [ "$blue" -gt 2000 ] || fail "menu: the blue frame in the lower right: $blue pixels"
    blue=$(count6 menu-1 '#9192FE' 162 194 48 36)
    [ "$blue" -eq 0 ] || fail "menu: blue in the upper left: $blue pixels"
    yellow=$(count6 menu-1 '#FBD648' 162 40 430 380)
    [ "$yellow" -lt 50 ] || fail "menu: the picker's arrows under the main menu: $yellow pixels"
fi
play picker 80
if [ $pictures = yes ]; then
    yellow=$(count6 picker-1 '#FBD648' 162 40 430 380)
    [ "$yellow" -gt 200 ] || fail "picker: the arrows under the icons: $yellow pixels"
fi
play cleared 130
case $line in
*": parts 0, "*) ;;
*) fail "cleared: $line, parts left" ;;
esac
[ $status -eq 0 ] && echo "ok: editor menus"
exit $status
