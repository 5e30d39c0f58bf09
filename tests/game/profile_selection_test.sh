#!/bin/sh
# The profile selection as a user meets it, on the built disc: remote 0
# presses through the wrist-strap notice, the logos and the title, then
# works the five monitors. Each case runs twice on fresh copies of its save
# folder and wants the same picture and the same save files both times.
#   create: an empty save folder; monitor 1, OK, icon 0, OK, the saving
#     notices waited out, Back: exit 0 and nothing on stderr, five whole
#     profiles the next run reads without a word, profile 0 holding the
#     first own icon's id, a banner of 61600 bytes with its checksum file;
#     the picture shows monitor 1 in the icon's colours and the other four
#     monitors' noise.
#   delete: a copy of the created folder; monitor 1, Delete, OK: profile 0's
#     Mii id all zero, the overview shown with five noisy monitors.
#   pages: a console database of 13 Miis in the save folder; monitor 1, OK,
#     then the right arrow twice: three different page labels, and the third
#     page shows five faces and three empty places.
# Needs ImageMagick's convert for the pictures.
# Prints "FAIL: ..." for each fault and "ok: the profile selection" when there was none.
# Usage: profile_selection_test.sh CASE ZBWII SCRATCH_DIR
case_name=$1
zbwii=$2
scratch=$3/profile-selection-$case_name
disc=$(dirname "$zbwii")/disc
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch"

# Through the notice, the logos and the title (A and B held together once
# its prompt stands), then the pointer at monitor 1 and A. Pointer positions
# are the picture's (640 x 456) from -1 to 1.
front() {
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '100 0 sample hold a' '101 0 sample hold -' \
        '140 0 sample hold a' '141 0 sample hold -' '180 0 sample hold a' '181 0 sample hold -' \
        '220 0 sample hold a' '221 0 sample hold -' '260 0 sample hold a' '261 0 sample hold -' \
        '500 0 sample hold a,b' '520 0 sample hold -' '640 0 sample pos -0.753 -0.105' '660 0 sample hold a' \
        '661 0 sample hold -'
}
# A press at a step: STEP X Y.
press() {
    printf '%s\n' "$1 0 sample pos $2 $3" "$(($1 + 20)) 0 sample hold a" "$(($1 + 21)) 0 sample hold -"
}
# The message box's OK (its left button) and the icon choice's places.
ok_x=-0.15
ok_y=0.3947

# Runs the script twice, each on a fresh copy of the folder FROM (empty when
# none); keeps the first run's folder as $scratch/NAME.save and its picture
# as $scratch/NAME.png, and wants both runs alike.
twice() {
    name=$1
    from=$2
    frames=$3
    for run in 1 2; do
        save=$scratch/$name.$run
        rm -rf "$save"
        mkdir -p "$save"
        [ -n "$from" ] && cp -R "$from"/. "$save"/
        "$zbwii" --save "$save" --disc "$disc" --fast --frames "$frames" --input "$scratch/$name.zbi" \
            --screenshot "$scratch/$name.$run.png" >"$scratch/$name.$run.out" 2>"$scratch/$name.$run.err"
        expect_status $? 0 "$name run $run"
        [ -s "$scratch/$name.$run.err" ] && fail "$name run $run wrote to stderr: $(head -n 3 "$scratch/$name.$run.err")"
    done
    cmp -s "$scratch/$name.1.png" "$scratch/$name.2.png" || fail "$name: the two runs' pictures differ"
    diff -r "$scratch/$name.1" "$scratch/$name.2" >/dev/null || fail "$name: the two runs' save folders differ"
    rm -rf "$scratch/$name.save"
    mv "$scratch/$name.1" "$scratch/$name.save"
    cp "$scratch/$name.1.png" "$scratch/$name.png"
}

# The profile's 8-byte Mii id in hex: the misc section follows the header
# (the version byte, twelve section sizes, the slot count and ten slot
# sizes, big-endian) and the packs and awards sections.
u32() { od -A n -t u1 -j "$2" -N 4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
mii_id() {
    packs=$(u32 "$1" 1)
    awards=$(u32 "$1" 5)
    od -A n -t x1 -j $((93 + packs + awards)) -N 8 "$1" | tr -d ' \n'
}
size_of() { wc -c <"$1" | tr -d ' '; }
# The standard deviation of the region's grey levels (0 to 1): noise is
# rough, a steady screen or a plain panel smooth.
roughness() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:standard_deviation]' info:; }
# The mean colour of the region as "r g b", 0 to 255.
mean_rgb() {
    convert "$1" -crop "$2" +repage -resize 1x1\! -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The screens of the five monitors in the overview (inside their cases).
monitor_screen() { echo "60x44+$((50 + 120 * ($1 - 1)))+182"; }

create_script() {
    {
        front
        press 680 $ok_x $ok_y
        press 760 -0.394 -0.320
        press 820 $ok_x $ok_y
        # The saving notices, then Back in the detail view.
        press 1880 0.5625 0.4416
        printf '%s\n' '1960 0 sample pos 0.9 0.9'
    } >"$scratch/create.zbi"
}

case $case_name in
create)
    create_script
    twice create "" 2100
    data=$scratch/create.save/title/zbwii/data
    for n in 0 1 2 3 4; do
        file=$data/prfl0$n.zbp
        [ -f "$file" ] || { fail "no profile $n"; continue; }
        [ "$(size_of "$file")" = 393216 ] || fail "profile $n has $(size_of "$file") bytes, not 393216"
    done
    [ "$(mii_id "$data/prfl00.zbp")" = 0000000000000001 ] || fail "profile 0 holds the Mii id $(mii_id "$data/prfl00.zbp")"
    [ "$(mii_id "$data/prfl01.zbp")" = 0000000000000000 ] || fail "profile 1 holds a Mii id"
    [ -f "$data/banner.bin" ] && [ "$(size_of "$data/banner.bin")" = 61600 ] || fail "no banner of 61600 bytes"
    [ -f "$data/banner_crc" ] && [ "$(size_of "$data/banner_crc")" = 4 ] || fail "no banner checksum"
    # The next run reads every profile without a word.
    "$zbwii" --save "$scratch/create.save" --disc "$disc" --fast --frames 120 --profile 0 >"$scratch/again.out" \
        2>"$scratch/again.err"
    expect_status $? 0 "the run after"
    [ -s "$scratch/again.err" ] && fail "the run after wrote to stderr: $(head -n 3 "$scratch/again.err")"
    picture=$scratch/create.png
    # Monitor 1: the icon's warm disc on the steady blue screen, which is
    # smooth beside it; the others noisy.
    set -- $(mean_rgb "$picture" 10x10+58+186)
    above "$1" "$(($3 + 20))" || fail "monitor 1's icon is not in the icon's warm colours ($*)"
    set -- $(mean_rgb "$picture" 8x40+42+184)
    above "$3" "$(($1 + 60))" || fail "monitor 1's screen beside the icon is not the steady blue ($*)"
    above 0.01 "$(roughness "$picture" 8x40+42+184)" || fail "monitor 1's screen is not steady"
    for n in 2 3 4 5; do
        above "$(roughness "$picture" "$(monitor_screen $n)")" 0.04 || fail "monitor $n shows no noise"
    done
    ;;
delete)
    # The created folder first.
    create_script
    twice create "" 2100
    {
        front
        # The detail view's Delete, then OK.
        press 720 0.1875 0.4416
        press 780 $ok_x $ok_y
        printf '%s\n' '840 0 sample pos 0.9 0.9'
    } >"$scratch/delete.zbi"
    twice delete "$scratch/create.save" 1500
    data=$scratch/delete.save/title/zbwii/data
    [ "$(mii_id "$data/prfl00.zbp")" = 0000000000000000 ] || fail "profile 0 still holds the Mii id $(mii_id "$data/prfl00.zbp")"
    [ "$(size_of "$data/prfl00.zbp")" = 393216 ] || fail "the deleted profile is not whole"
    for n in 1 2 3 4 5; do
        above "$(roughness "$scratch/delete.png" "$(monitor_screen $n)")" 0.04 || fail "monitor $n shows no noise"
    done
    ;;
pages)
    mkdir -p "$scratch/miis/console"
    i=0
    while [ $i -lt 13 ]; do
        printf '%d a0000000000000%02x "Mii %d" "Maker" 0x00000000 f0c8a0\n' $i $((i + 1)) $i
        i=$((i + 1))
    done >"$scratch/miis/console/mii.txt"
    # Each page in a run of its own: the first when the choice stands, the
    # next after one and two clicks on the right arrow.
    for page in 1 2 3; do
        {
            front
            press 680 $ok_x $ok_y
            [ $page -ge 2 ] && press 760 0.56875 -0.2149
            [ $page -ge 3 ] && press 800 0.56875 -0.2149
            printf '%s\n' '850 0 sample pos 0.9 0.95'
        } >"$scratch/page$page.zbi"
        twice page$page "$scratch/miis" 880
    done
    # The page label differs from page to page.
    label=130x52+130+325
    for pair in "1 2" "2 3" "1 3"; do
        set -- $pair
        convert "$scratch/page$1.png" -crop $label +repage "$scratch/label$1.ppm"
        convert "$scratch/page$2.png" -crop $label +repage "$scratch/label$2.ppm"
        cmp -s "$scratch/label$1.ppm" "$scratch/label$2.ppm" && fail "pages $1 and $2 have the same label"
    done
    # The third page: faces in places 0 to 4, the panel's plain background in 5 to 7.
    for place in 0 1 2 3 4 5 6 7; do
        x=$((110 + 52 + 84 * (place % 4) + 12))
        y=$((63 + 60 + 84 * (place / 4) + 12))
        rough=$(roughness "$scratch/page3.png" "40x40+$x+$y")
        if [ $place -lt 5 ]; then
            above "$rough" 0.02 || fail "place $place of page 3 shows no face"
        else
            above 0.02 "$rough" || fail "place $place of page 3 is not empty"
        fi
    done
    # The first face is one face across its place: skin under the eyes and
    # left and right of the middle, the favourite colour's band above, the
    # two eyes (a picture read in the wrong layout shows narrow copies).
    for probe in "skin 10x4+189+163 248 206 166" "skin 4x4+178+168 248 206 166" "skin 4x4+206+168 248 206 166" \
        "band 6x2+191+135 207 25 24" "left-eye 2x2+181+151 24 24 34"; do
        set -- $probe
        rgb=$(mean_rgb "$scratch/page3.png" "$2")
        echo "$rgb" | awk -v r="$3" -v g="$4" -v b="$5" \
            '{ d = ($1 - r) ^ 2 + ($2 - g) ^ 2 + ($3 - b) ^ 2; exit !(d <= 24 * 24) }' ||
            fail "the first face of page 3 shows $rgb for its $1 at $2"
    done
    ;;
*)
    echo "usage: profile_selection_test.sh create|delete|pages ZBWII SCRATCH_DIR" >&2
    exit 2
    ;;
esac
[ $status = 0 ] && echo "ok: the profile selection"
exit $status
