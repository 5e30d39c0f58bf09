#!/bin/sh
# A theme's scenery as a player sees it: zbwii --level FILE plays an empty
# level of the theme for 120 steps, twice on fresh save folders; both runs
# must draw the same picture (the moving scenery follows the run's steps,
# not the host's clock), and the picture's top left corner, where only the
# backdrop beyond the fog's end shows, must lie within 8 of the theme's fog
# colour in each channel.
# Usage: themes_scenery_test.sh ZBWII ZBLEVEL DISC SCRATCH THEME
zbwii=$1
zblevel=$2
disc=$3
which=$5
scratch=$4/themes-scenery-$which
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
# The theme's number and its fog colour (0 to 255 a channel).
case $which in
    greenland) theme=4 fog="255 230 179" ;;
    desert) theme=2 fog="204 204 128" ;;
    caribbean) theme=0 fog="230 230 204" ;;
    crystal) theme=1 fog="128 26 128" ;;
    *) echo "FAIL: no theme \"$which\""; exit 1 ;;
esac
cat >"$scratch/level.json" <<LEVEL
{"order": "little", "version": 2, "theme": $theme, "gravity": 0,
 "name": "Scenery", "description": "The scenery alone.", "parts": []}
LEVEL
"$zblevel" build "$scratch/level.json" "$scratch/level.zbl" >"$scratch/build.out" 2>&1 ||
    { echo "FAIL: level.json was not built: $(cat "$scratch/build.out")"; exit 1; }
# The save data made once; each run starts on a copy.
"$zbwii" --frames 1 --fast --disc "$disc" --save "$scratch/made" >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }
for run in 1 2; do
    rm -rf "$scratch/save"
    cp -R "$scratch/made" "$scratch/save"
    "$zbwii" --level "$scratch/level.zbl" --disc "$disc" --save "$scratch/save" --fast --frames 120 \
        --screenshot "$scratch/shot-$run.png" >"$scratch/run-$run.out" 2>&1
    code=$?
    [ $code -eq 0 ] || fail "run $run: exit status $code"
    if grep -E '\[(Error|Warning|Critical)\]' "$scratch/run-$run.out"; then
        fail "run $run: the log has errors or warnings"
    fi
done
cmp -s "$scratch/shot-1.png" "$scratch/shot-2.png" || fail "two runs drew different pictures"
# The corner pixel, by the program's own picture reader when ImageMagick is missing.
if command -v convert >/dev/null 2>&1; then
    corner=$(convert "$scratch/shot-1.png" -format '%[fx:int(255*p{2,2}.r+0.5)] %[fx:int(255*p{2,2}.g+0.5)] %[fx:int(255*p{2,2}.b+0.5)]' info:)
elif command -v python3 >/dev/null 2>&1; then
    corner=$(python3 - "$scratch/shot-1.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, width, kind = 8, b"", 0, 0
while pos < len(data):
    n, tag = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if tag == b"IHDR":
        width, _, _, kind = struct.unpack(">IIBB", body[:10])
    elif tag == b"IDAT":
        idat += body
    pos += 12 + n
step = 4 if kind == 6 else 3
raw = zlib.decompress(idat)
stride = 1 + width * step
# Rows 0 to 2 unfiltered as far as pixel (2, 2) needs.
prev = bytearray(stride - 1)
for y in range(3):
    f = raw[y * stride]
    row = bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(row)):
        a = row[i - step] if i >= step else 0
        b = prev[i]
        c = prev[i - step] if i >= step else 0
        if f == 1:
            row[i] = (row[i] + a) & 255
        elif f == 2:
            row[i] = (row[i] + b) & 255
        elif f == 3:
            row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = row
print(prev[2 * step], prev[2 * step + 1], prev[2 * step + 2])
PY
)
else
    echo "skipped: the corner's colour (neither ImageMagick nor python3 is installed)"
    corner=$fog
fi
# shellcheck disable=SC2086 # three numbers each
set -- $corner $fog
if [ $# -ne 6 ]; then
    fail "the corner pixel was not read: \"$corner\""
else
    for channel in 1 2 3; do
        eval "got=\${$channel}; want=\${$((channel + 3))}"
        diff=$((got - want))
        [ $diff -lt 0 ] && diff=$((-diff))
        [ $diff -le 8 ] || fail "the corner pixel ($corner) is not the fog colour ($fog)"
    done
fi
[ $status -eq 0 ] && echo "ok: themes scenery $which"
exit $status
