#!/bin/sh
# Levels in their scenery as a player sees them: zbwii --level FILE plays a
# level made by the levels tool; each is run twice and both runs must draw
# the same picture.
#   room:  an empty construction-room level (theme 7) running: the room's
#          blue-grey back wall fills the picture and the signpost shows its
#          green running face with the run time;
#   walls: a Caribbean plank stretched to four times its width and a lava
#          pillar stretched to five times its height: both drawn at their
#          sizes (their colour at both ends).
# Usage: themes_level_test.sh ZBWII ZBLEVEL DISC SCRATCH room|walls
zbwii=$1
zblevel=$2
disc=$3
which=$5
scratch=$4/themes-level-$which
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: themes level $which"
    exit 0
fi

# The records' tails: rotation steps, width steps, height steps (tenths).
cat >"$scratch/room.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 7, "gravity": 0,
 "name": "Room", "description": "The construction room.", "parts": []}
LEVEL
cat >"$scratch/walls.json" <<'LEVEL'
{"order": "little", "version": 2, "theme": 7, "gravity": 0,
 "name": "Walls", "description": "Stretched walls.", "parts": [
  {"class": "ZBWiiCaribbeanPlank", "cell": [12, 30], "flags": 0, "rest": "000028000a00"},
  {"class": "ZBWiiLavaPillar", "cell": [44, 10], "flags": 0, "rest": "00000a003200"}]}
LEVEL
level=$which
case $level in room | walls) ;; *) echo "FAIL: no level \"$level\""; exit 1 ;; esac
{
    "$zblevel" build "$scratch/$level.json" "$scratch/$level.zbl" >"$scratch/build.out" 2>&1 ||
        { echo "FAIL: $level.json was not built: $(cat "$scratch/build.out")"; exit 1; }
}

# The save data made once; each run starts on a copy.
"$zbwii" --frames 1 --fast --disc "$disc" --save "$scratch/made" >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }

# play LEVEL: the level for 120 steps, twice on fresh save folders;
# LEVEL-1.png and LEVEL-2.png must be alike.
play() {
    for run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --level "$scratch/$1.zbl" --disc "$disc" --save "$scratch/save" --fast --frames 120 \
            --screenshot "$scratch/$1-$run.png" >"$scratch/$1-$run.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "$1, run $run: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1-$run.out"; then
            fail "$1, run $run: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1-1.png" "$scratch/$1-2.png" || fail "$1: two runs drew different pictures"
}
# Pixels of PICTURE within FUZZ of a colour in the rectangle W x H at (X, Y).
count() {
    convert "$scratch/$1.png" -crop "$4x$5+$6+$7" +repage -fuzz "$3" -fill black +opaque "$2" -fill white \
        -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}

if [ "$which" = room ]; then
play room
grep -q 'state 4' "$scratch/room-1.out" || fail "room: the level does not run: $(grep '^zbwii: level' "$scratch/room-1.out")"
# The back wall over the upper left; the running face's green round the
# digits below the middle (its board 66 x 34 at (287, 336)).
wall=$(count room-1 '#778DC8' 4% 200 120 20 20)
[ "$wall" -gt 20000 ] || fail "room: the back wall's colour at the upper left: $wall pixels"
face=$(count room-1 '#0CF927' 8% 66 34 287 336)
[ "$face" -gt 500 ] || fail "room: no running face on the signpost: $face green pixels"
edit=$(count room-1 '#FF8000' 15% 66 34 287 336)
[ "$edit" -lt 50 ] || fail "room: the editing face shows while running: $edit orange pixels"
fi

if [ "$which" = walls ]; then
play walls
# The plank's brown at both ends of its 250 x 48 at (40, 160); the
# pillar's red at the top and the bottom of its 32 x 300 at (398, 36).
for spot in "20 30 45 168" "20 30 265 168"; do
    # shellcheck disable=SC2086 # the rectangle's four numbers
    n=$(count walls-1 '#844F1D' 10% $spot)
    [ "$n" -gt 300 ] || fail "walls: the stretched plank is missing at $spot: $n pixels"
done
for spot in "20 30 404 45" "20 30 404 295"; do
    # shellcheck disable=SC2086 # the rectangle's four numbers
    n=$(count walls-1 '#B70F02' 10% $spot)
    [ "$n" -gt 300 ] || fail "walls: the tall pillar is missing at $spot: $n pixels"
done
fi
[ $status -eq 0 ] && echo "ok: themes level $which"
exit $status
