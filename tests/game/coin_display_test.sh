#!/bin/sh
# The coin display and a tool tip as a user sees them: zbwii --level runs a
# level with profile 0; remote 0 stops the simulation (1), opens the pause
# menu (2: the level stands still and the coin display shows) and, once the
# menu stands, points at the coin. The picture shows the coin with "0" beside it and, after the
# pointer has rested a second, the tool-tip box on the pointer's left (the
# right side would leave the title-safe area). The log has no error or
# warning, and a second run draws the same picture.
# Usage: coin_display_test.sh ZBWII DISC SCRATCH
zbwii=$1
disc=$2
scratch=$3/coin-display
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
# The coin's middle is (472, 44) in the picture: pos = pixel / half size - 1.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.8' '30 0 sample hold 1' '32 0 sample hold -' \
    '60 0 sample hold 2' '62 0 sample hold -' '150 0 sample pos 0.475 -0.808' >"$scratch/coin.zbi"
# The save data made once: on a folder without it, choosing the profile
# saves the banner and every profile behind the saving notice, which holds
# the buttons for three seconds. Each run starts on a copy.
mkdir -p "$scratch/made"
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/made" --profile 0 >/dev/null 2>&1 ||
    { echo "FAIL: the save data was not made"; exit 1; }
for run in 1 2; do
    rm -rf "$scratch/save"
    cp -R "$scratch/made" "$scratch/save"
    "$zbwii" --disc "$disc" --save "$scratch/save" --profile 0 --level "$disc/Levels/mp/3/00.zbl" \
        --input "$scratch/coin.zbi" --fast --frames 270 --screenshot "$scratch/run$run.png" \
        >"$scratch/run$run.out" 2>&1
    code=$?
    [ $code -eq 0 ] || fail "run $run: exit status $code"
    if grep -E '\[(Error|Warning|Critical)\]' "$scratch/run$run.out"; then
        fail "run $run: the log has errors or warnings"
    fi
done
# Pixels of a colour (within 6%) in the rectangle W x H at (X, Y) of the picture.
count() {
    convert "$scratch/run1.png" -crop "$2x$3+$4+$5" +repage -fuzz 6% -fill black +opaque "$1" -fill white \
        -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
}
coin=$(count '#ECB824' 34 34 455 27)
[ "$coin" -gt 200 ] || fail "the coin's colour in its place: $coin pixels"
digits=$(count '#FFFFFF' 50 32 540 27)
[ "$digits" -gt 20 ] || fail "no white number at the right of the coin display: $digits pixels"
leftdigits=$(count '#FFFFFF' 48 32 492 27)
[ "$leftdigits" -eq 0 ] || fail "the number is not right-aligned: $leftdigits white pixels on the left"
# The box: left of and below the pointer, within the title-safe area.
box=$(count '#FCF4C4' 300 130 160 70)
[ "$box" -gt 3000 ] || fail "the tool-tip box beside the pointer: $box pixels"
# Between the coin display and the pause menu's A and B hints, whose white
# letters blend into their backgrounds in colours near the box's.
all=$(count '#FCF4C4' 640 296 0 64)
[ "$all" -eq "$box" ] || fail "the tool-tip colour outside the box's place: $((all - box)) pixels"
cmp -s "$scratch/run1.png" "$scratch/run2.png" || fail "two runs drew different pictures"
[ $status -eq 0 ] && echo "ok: coin display"
exit $status
