#!/bin/sh
# The main menu as a user sees it: zbwii --profile 0 --fast ends its
# start-up on the profile's main menu, and a script of remote 0 acts on it.
# Each case runs twice and the two runs draw the same pictures; every run
# exits with 0 and logs no error or warning.
#   signs:   the pointer rests on "Options": the six signs and the crank
#            stand on the scroll, and the pointed sign has bounced towards
#            the viewer past its place while "Credits" below it has not.
#   credits: A on "Credits" opens the credits box: its background fills the
#            box, and two pictures 60 steps apart differ inside the text's
#            rectangle and nowhere else in the box.
#   cancel:  A on the box's cancel button brings the menu back.
#   crank:   the crank grabbed and circled one and a quarter turns: its
#            region differs from the picture before the grab.
# Usage: main_menu_test.sh CASE ZBWII DISC SCRATCH
case=$1
zbwii=$2
disc=$3
scratch=$4/main-menu-$case
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1 || ! command -v compare >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
# The save data made first: on a folder without it, choosing the profile
# saves the banner and every profile behind the saving notice, which holds
# the buttons for three seconds.
mkdir -p "$scratch/save"
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/save" --profile 0 >/dev/null 2>&1 ||
    fail "the save data was not made"
# run NAME FRAMES: a run of the case's script, its picture NAME.png, twice.
run() {
    for n in 1 2; do
        "$zbwii" --disc "$disc" --save "$scratch/save" --profile 0 --input "$scratch/script.zbi" --fast \
            --frames "$2" --screenshot "$scratch/$1.$n.png" >"$scratch/$1.$n.out" 2>&1
        code=$?
        [ $code -eq 0 ] || fail "$1, run $n: exit status $code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1.$n.out"; then
            fail "$1, run $n: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1.1.png" "$scratch/$1.2.png" || fail "$1: two runs drew different pictures"
}
# count PICTURE COLOUR W H X Y: pixels of the colour (within 6%) in the rectangle.
count() {
    convert "$scratch/$1.1.png" -crop "$3x$4+$5+$6" +repage -fuzz 6% -fill black +opaque "$2" -fill white \
        -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# differ A B W H X Y: pixels that differ between two pictures in the rectangle.
differ() {
    convert "$scratch/$1.1.png" -crop "$3x$4+$5+$6" +repage "$scratch/a.png"
    convert "$scratch/$2.1.png" -crop "$3x$4+$5+$6" +repage "$scratch/b.png"
    compare -metric AE "$scratch/a.png" "$scratch/b.png" null: 2>&1
}
parchment='#F2DD9E'
# The signs on the 640 x 456 picture (left, top, width, height, inside their
# frames, and the colour each is drawn in) and the crank's wheel; a
# pointer's position is pixel / half size - 1.
signs="80 78 190 40 #98B2C9
371 78 190 40 #D5A58F
80 155 190 40 #9BC49C
371 155 190 40 #C0AEC6
80 231 190 40 #DEB28D
371 231 190 40 #A5C0B9
285 330 30 30 #BCA88D"
# The signs a picture lacks, one line each.
menu_shown() {
    echo "$signs" | while read -r x y w h colour; do
        [ "$(count "$1" "$colour" "$w" "$h" "$x" "$y")" -gt $((w * h / 3)) ] || echo "no sign at $x,$y"
    done
}
case $case in
signs)
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' '300 0 sample pos 0.4547 -0.2292' \
        >"$scratch/script.zbi"
    run signs 336
    missing=$(menu_shown signs)
    [ -z "$missing" ] || fail "the menu: $missing"
    # Right of the signs' places: the bounced "Options" reaches past its
    # frame, "Credits" below it does not.
    options=$(count signs '#B7A8BB' 12 40 576 155)
    [ "$options" -gt 300 ] || fail "\"Options\" has not bounced past its place: $options pixels"
    credits=$(count signs "$parchment" 12 40 576 231)
    [ "$credits" -gt 400 ] || fail "\"Credits\" is not at rest: $credits parchment pixels beside it"
    ;;
credits | cancel)
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' '300 0 sample pos 0.4547 0.1042' \
        '306 0 sample hold a' '308 0 sample hold -' '460 0 sample pos 0 0.6417' '466 0 sample hold a' \
        '468 0 sample hold -' >"$scratch/script.zbi"
    if [ "$case" = credits ]; then
        run early 390
        run late 450
        # The box 400 x 380 at (120, 50) of the 640 x 480 layout; its text
        # 368 x 292 at (136, 66); rows scaled by 456 / 480.
        fill=$(count early '#EEE4C8' 400 361 120 48)
        [ "$fill" -gt 40000 ] || fail "the credits box's background: $fill pixels"
        text=$(differ early late 366 276 137 63)
        [ "$text" -gt 200 ] || fail "the text did not move: $text pixels differ in its rectangle"
        box=$(differ early late 400 361 120 48)
        [ "$box" -eq "$text" ] || fail "the box differs outside the text: $((box - text)) pixels"
    else
        run back 560
        missing=$(menu_shown back)
        [ -z "$missing" ] || fail "the menu is not back: $missing"
        fill=$(count back '#EEE4C8' 400 361 120 48)
        [ "$fill" -lt 8000 ] || fail "the credits box is still shown: $fill pixels of its background"
    fi
    ;;
crank)
    # Grabbed on its right (pixel 360, 361.5), then 20 points of a circle of
    # 40 pixels round its centre, clockwise, two steps apart.
    awk 'BEGIN {
        print "zbwii-input 1"; print "0 0 connect remote"; print "0 0 sample pos 0 0.9"
        printf "296 0 sample pos %.4f %.4f\n", 360 / 320 - 1, 361.5 / 228 - 1
        print "300 0 sample hold a"
        for (i = 1; i <= 20; i++) {
            a = i * 3.14159265 / 8
            printf "%d 0 sample pos %.4f %.4f\n", 300 + 2 * i, (320 + 40 * cos(a)) / 320 - 1, (361.5 + 40 * sin(a)) / 228 - 1
        }
        print "344 0 sample hold -"
    }' >"$scratch/script.zbi"
    run before 298
    run after 346
    moved=$(differ before after 110 100 265 312)
    [ "$moved" -gt 300 ] || fail "the crank did not turn: $moved pixels differ in its region"
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
[ $status -eq 0 ] && echo "ok: main menu $case"
exit $status
