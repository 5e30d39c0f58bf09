#!/bin/sh
# The options and awards screens as a user sees them: zbwii --profile 0
# --fast ends its start-up on the profile's main menu, and a script of
# remote 0 acts on it. Each case runs twice; both runs exit with 0, log no
# error or warning, and leave the same pictures and the same save folder.
#   options: "Options" chosen, the slider's thumb dragged from the middle to
#            15 of 20, OK: profile 0 in the save folder holds the music at
#            0.5 and the effects at 1.0, and the picture shows the main menu.
#   awards:  the crank turned twenty times, then "Awards": award 14's shape
#            stands at its place on the display after its flight, and the
#            other places show the bare board.
# Usage: options_awards_test.sh CASE ZBWII DISC SCRATCH
case=$1
zbwii=$2
disc=$3
scratch=$4/options-awards-$case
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
# The save data made first (see main_menu_test.sh), kept as the start of both runs.
mkdir -p "$scratch/start"
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/start" --profile 0 >/dev/null 2>&1 ||
    fail "the save data was not made"
# run FRAMES: the case's script twice, each on a copy of the start folder.
run() {
    for n in 1 2; do
        rm -rf "$scratch/save$n"
        cp -R "$scratch/start" "$scratch/save$n"
        "$zbwii" --disc "$disc" --save "$scratch/save$n" --profile 0 --input "$scratch/script.zbi" --fast \
            --frames "$1" --screenshot "$scratch/shot.$n.png" >"$scratch/run.$n.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "run $n: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/run.$n.out"; then
            fail "run $n: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/shot.1.png" "$scratch/shot.2.png" || fail "two runs drew different pictures"
    diff -r "$scratch/save1" "$scratch/save2" >/dev/null || fail "two runs left different save folders"
}
# count COLOUR W H X Y: pixels of the colour (within 6%) in the rectangle of the first run's picture.
count() {
    convert "$scratch/shot.1.png" -crop "$2x$3+$4+$5" +repage -fuzz 6% -fill black +opaque "$1" -fill white \
        -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
}
case $case in
options)
    # "Options" at pixel (465.5, 175.75) of the 640 x 456 picture; the
    # thumb's middle at 10 (320, 237.5), at 15 72 pixels to the right; OK at
    # (320, 302); a pointer's position is pixel / half size - 1.
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' '300 0 sample pos 0.4547 -0.2292' \
        '306 0 sample hold a' '308 0 sample hold -' '396 0 sample pos 0 0.0417' '400 0 sample hold a' \
        '404 0 sample pos 0.1125 0.0417' '406 0 sample pos 0.225 0.0417' '410 0 sample hold -' \
        '420 0 sample pos 0 0.3246' '424 0 sample hold a' '426 0 sample hold -' >"$scratch/script.zbi"
    run 520
    found=0
    for f in $(find "$scratch/save1" -type f); do
        bytes=$(od -An -tx1 -v "$f" | tr -d ' \n')
        case $bytes in
        *3f0000003f800000* | *0000003f0000803f*) found=1 ;;
        esac
    done
    [ $found -eq 1 ] || fail "no file of the save folder holds music 0.5 and effects 1.0"
    # The main menu's "Options" and "Awards" signs stand on the scroll again.
    [ "$(count '#C0AEC6' 190 40 371 155)" -gt 2500 ] || fail "the main menu's \"Options\" sign is not shown"
    [ "$(count '#DEB28D' 190 40 80 231)" -gt 2500 ] || fail "the main menu's \"Awards\" sign is not shown"
    ;;
awards)
    # The crank grabbed on its right (pixel 360, 361.5) and circled twenty
    # times, 16 points a turn two steps apart; then "Awards" at (174.5, 251.75).
    awk 'BEGIN {
        print "zbwii-input 1"; print "0 0 connect remote"; print "0 0 sample pos 0 0.9"
        printf "296 0 sample pos %.4f %.4f\n", 360 / 320 - 1, 361.5 / 228 - 1
        print "300 0 sample hold a"
        for (i = 1; i <= 320; i++) {
            a = i * 3.14159265 / 8
            printf "%d 0 sample pos %.4f %.4f\n", 300 + 2 * i, (320 + 40 * cos(a)) / 320 - 1, (361.5 + 40 * sin(a)) / 228 - 1
        }
        print "944 0 sample hold -"
        print "950 0 sample pos -0.4547 0.1042"
        print "956 0 sample hold a"
        print "958 0 sample hold -"
        print "980 0 sample pos -0.95 0.95"
    }' >"$scratch/script.zbi"
    run 1160
    # Award 14's place (row 3, column 3 of the display, its centre at pixel
    # (276, 275)) holds its blue shape; the places beside it (13, 15) and two
    # corners' (0, 23) show no award colour.
    [ "$(count '#0B8BE6' 40 40 256 255)" -gt 400 ] || fail "award 14 is not in its place"
    for place in "168 255" "344 255" "80 88" "520 339"; do
        set -- $place
        [ "$(count '#0B8BE6' 40 40 "$1" "$2")" -lt 20 ] || fail "an award stands at $1,$2"
    done
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
[ $status -eq 0 ] && echo "ok: $case"
exit $status
