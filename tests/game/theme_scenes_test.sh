#!/bin/sh
# The ice, lava and space themes behind an empty level as a player sees
# them: zbwii --level FILE for 120 steps, twice on fresh save folders; both
# runs draw the same picture, and the picture's corner shows the theme's
# fog colour (the sky stands beyond the fog's end, the space backdrop is
# black like its fog).
# Usage: theme_scenes_test.sh ZBWII ZBLEVEL DISC SCRATCH ice|lava|space
zbwii=$1
zblevel=$2
disc=$3
which=$5
scratch=$4/theme-scenes-$which
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: theme scenes $which"
    exit 0
fi
case $which in
ice) theme=5 fog='#CCCCFF' ;;
lava) theme=3 fog='#CC8033' ;;
space) theme=6 fog='#000000' ;;
*) echo "FAIL: no theme \"$which\""; exit 1 ;;
esac
printf '{"order": "little", "version": 2, "theme": %s, "gravity": 0,\n "name": "Scene", "description": "The theme alone.", "parts": []}\n' \
    "$theme" >"$scratch/$which.json"
"$zblevel" build "$scratch/$which.json" "$scratch/$which.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: $which.json was not built: $(cat "$scratch/build.out")"; exit 1; }
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos -0.9 -0.9' >"$scratch/none.zbi"

. "$(dirname "$0")/levelruns.sh"
make_save
play_twice "$which" "$scratch/$which.zbl" "$scratch/none.zbi" 120
# The corner within 8 of the fog colour (3%: 8 of 255).
corner=$(count "$which-1" "$fog" 3% 8 8 0 0)
[ "$corner" -eq 64 ] || fail "$which: the corner is not the fog colour $fog: $corner of 64 pixels"
[ $status -eq 0 ] && echo "ok: theme scenes $which"
exit $status
