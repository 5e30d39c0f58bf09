#!/bin/sh
# The front end as a user meets it: zbwii without --level on the built disc,
# each case run twice, the two runs' pictures the same byte for byte.
#  notice:     the wrist-strap notice fading in from white: at step 10 its
#              blue lies strictly between white and its colour, in the bottom
#              rows as well; at step 300 it shows the picture's colour exactly.
#  no-remote:  2400 steps without a remote: exit 0, no error or warning; the
#              last picture shows the title with its prompt over the wall and
#              no error box: player one takes part from the start, so a
#              remote that never came is not a lost one.
#  title:      remote 0 presses A in the notice and each logo stand: the title
#              with the prompt's white text inside its label, the wall's brick
#              around it and no gears (loading has ended).
#  title-wide: the same with --aspect 16:9: the prompt stands in the 16:9
#              panel, its text three quarters as wide, in the same place.
# Needs ImageMagick's convert for the pictures.
# Prints "FAIL: ..." for each fault and "ok: front end CASE" when there was none.
# Usage: front_end_test.sh CASE ZBWII DISC SCRATCH_DIR SOURCE_DIR
case_name=$1
zbwii=$2
disc=$3
scratch=$4/front-end-$1
source=$5
status=0
. "$(dirname "$0")/expect.sh"
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    exit 0
fi
rm -rf "$scratch"
mkdir -p "$scratch"

# The pixel at (x, y) as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# The share of the region's pixels that have the colour (within the fuzz).
share() {
    convert "$1" -crop "$2" +repage -fuzz "${4:-6%}" -fill black +opaque "$3" -fill white -opaque "$3" \
        -colorspace gray -format '%[fx:mean]' info:
}
# How many pixels of the region are pure white.
whites() { convert "$1" -crop "$2" +repage -fill black +opaque '#FFFFFF' -format '%[fx:int(mean*w*h+0.5)]' info:; }
# The columns of the region's first and last pure white pixel ("L R").
white_span() {
    convert "$1" -crop "$2" +repage -fill black +opaque '#FFFFFF' -scale "x1!" -threshold 0 txt:- |
        awk -F'[,:]' '/#FFFFFF/ { if (l == "") l = $1; r = $1 } END { print l, r }'
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Both channels strictly between the colour's and white's: "RRGGBB" "RRGGBB".
between() {
    awk -v p="$1" -v c="$2" 'function h(s, i) { return index("0123456789ABCDEF", substr(toupper(s), i, 1)) - 1 }
        BEGIN { for (k = 1; k <= 5; k += 2) { v = h(p, k) * 16 + h(p, k + 1); w = h(c, k) * 16 + h(c, k + 1);
                if (w < 255 && !(v > w && v < 255)) exit 1 } exit 0 }'
}
# run NAME ARGS...: one run on a fresh save folder; its log must be clean.
run() {
    run_name=$1
    shift
    rm -rf "$scratch/save"
    mkdir -p "$scratch/save"
    "$zbwii" --disc "$disc" --save "$scratch/save" --fast "$@" >"$scratch/$run_name.out" 2>&1
    code=$?
    expect_status $code 0 "$run_name"
    if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$run_name.out"; then
        fail "$run_name: the log has errors or warnings"
    fi
}
# twice NAME ARGS...: two runs writing NAME.1.png and NAME.2.png, the same.
twice() {
    name=$1
    shift
    run "$name.1" "$@" --screenshot "$scratch/$name.1.png"
    run "$name.2" "$@" --screenshot "$scratch/$name.2.png"
    cmp -s "$scratch/$name.1.png" "$scratch/$name.2.png" || fail "$name: two runs drew different pictures"
}

# The notice picture's background blue, and the wall's brick.
notice_blue=2060A0
brick='#6A3A24'
# The prompt's label: 120 to 520 across, 360 to 410 down of 480 (342 to 390 of 456).
label=400x48+120+342

case "$case_name" in
notice)
    twice early --frames 10
    twice late --frames 300
    # Points of the picture's plain blue (it is drawn unscaled, 12 rows above
    # the output's top), two of them in the output's bottom 12 rows.
    for at in "40 40" "320 100" "40 445" "560 445"; do
        set -- $at
        early=$(pixel "$scratch/early.1.png" "$1" "$2")
        between "$early" $notice_blue || fail "step 10 at ($1, $2): $early is not between white and $notice_blue"
        late=$(pixel "$scratch/late.1.png" "$1" "$2")
        [ "$late" = $notice_blue ] || fail "step 300 at ($1, $2): $late, not $notice_blue"
    done
    ;;
no-remote)
    twice alone --frames 2400
    shot=$scratch/alone.1.png
    # The system error box's colour would fill 420 x 268 in the middle.
    above 0.001 "$(share "$shot" 400x248+120+104 '#E2EAF6' 2%)" || fail "an error box stands over the title"
    [ "$(whites "$shot" $label)" -gt 200 ] || fail "no white prompt inside its label"
    above "$(share "$shot" 640x56+0+400 $brick 12%)" 0.75 || fail "the wall's brick does not stand below the title"
    ;;
title | title-wide)
    wide=
    [ "$case_name" = title-wide ] && wide="--aspect 16:9"
    twice shown $wide --frames 1200 --input "$source/tests/game/data/frontend_press.zbi"
    shot=$scratch/shown.1.png
    [ "$(whites "$shot" $label)" -gt 200 ] || fail "no white prompt inside its label"
    [ "$(whites "$shot" 640x342+0+0)" -eq 0 ] || fail "white above the prompt's label"
    above "$(share "$shot" 640x56+0+400 $brick 12%)" 0.75 || fail "the wall's brick does not stand below the title"
    # No gears in the top-left corner (25 pixels inside the safe area): the
    # wall's brick between its joints shows there (the gears would cover a
    # fifth of it).
    above "$(share "$shot" 120x120+0+0 $brick 12%)" 0.75 || fail "something other than the wall in the top-left corner"
    set -- $(white_span "$shot" $label)
    echo "$case_name: the prompt's text spans columns $(($1 + 120)) to $(($2 + 120))"
    width=$(($2 - $1 + 1))
    centre=$((($1 + $2 + 240) / 2))
    [ $centre -ge 316 ] && [ $centre -le 324 ] || fail "the prompt is not centred: its middle is column $centre"
    # The text nearly fills its label: 400 columns wide at 4:3; the 16:9
    # panel's is 300 (the 853-unit panel drawn into 640 columns).
    if [ "$case_name" = title-wide ]; then
        [ $width -gt 260 ] && [ $width -le 300 ] || fail "the 16:9 prompt is $width columns wide"
    else
        [ $width -gt 320 ] && [ $width -le 400 ] || fail "the 4:3 prompt is $width columns wide"
    fi
    ;;
*)
    echo "front_end_test.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac
[ $status -eq 0 ] && echo "ok: front end $case_name"
exit $status
