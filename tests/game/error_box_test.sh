#!/bin/sh
# The system error box as a user meets it: a save folder whose second profile
# is damaged, played as the first profile. The picture shows the error box
# (its background's colour inside its rectangle, dark text pixels inside its
# text block) and the damaged file stays as it was; a script's A on the box's
# OK button closes it, and the damaged profile is then written afresh: a
# whole profile that the next run reads without a word, and that run shows
# no box. Needs ImageMagick's convert for the pictures.
# Prints "FAIL: ..." for each fault and "ok: the error box" when there was none.
# Usage: error_box_test.sh ZBWII SCRATCH_DIR
zbwii=$1
scratch=$2/error-box
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
save=$scratch/save
data=$save/title/zbwii/data
# The box's rectangle on the 640 x 456 picture: 420 x 268 centred; its text
# block lies 88 to 400 across and 20 to 184 down in it.
box_inside=400x248+120+104
above_box=640x90+0+0
text_block=312x164+198+114
box_colour='#E2EAF6'

# The share of the region's pixels that have the colour (within 2 %).
share() {
    convert "$1" -crop "$2" +repage -fuzz 2% -fill black +opaque "$3" -fill white -opaque "$3" -colorspace gray \
        -format '%[fx:mean]' info:
}
# The share of the region's pixels darker than half.
dark_share() {
    convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -negate -format '%[fx:mean]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
size_of() { wc -c <"$1" | tr -d ' '; }
run() {
    name=$1
    shift
    "$zbwii" --save "$save" --profile 0 --fast "$@" >"$scratch/$name.out" 2>"$scratch/$name.err"
    code=$?
    expect_status $code 0 "$name"
}

run make --frames 200
[ -s "$data/prfl01.zbp" ] || fail "the first run made no second profile"
size=$(size_of "$data/prfl01.zbp")
printf 'x' | dd of="$data/prfl01.zbp" bs=1 seek=1000 conv=notrunc 2>/dev/null
cp "$data/prfl01.zbp" "$scratch/prfl01.damaged"

# Shown, and left alone: the damaged file stays.
run shown --frames 240 --screenshot "$scratch/shown.png"
expect_has "$scratch/shown.err" "the profile file \"$data/prfl01.zbp\" is damaged"
above "$(share "$scratch/shown.png" $box_inside $box_colour)" 0.5 || fail "the picture shows no error box"
above 0.001 "$(share "$scratch/shown.png" $above_box $box_colour)" || fail "the box's colour lies above its rectangle"
above "$(dark_share "$scratch/shown.png" $text_block)" 0.01 || fail "the box's text block holds no text"
cmp -s "$data/prfl01.zbp" "$scratch/prfl01.damaged" || fail "the damaged profile was written while the box stood"

# The remote points at the OK button (the box's centre across, 318 of 456
# down) and presses A once the box stands.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '10 0 sample pos 0 0.3947' '250 0 sample hold a' \
    '252 0 sample hold -' >"$scratch/ok.zbi"
run answered --frames 300 --input "$scratch/ok.zbi" --screenshot "$scratch/answered.png"
above 0.001 "$(share "$scratch/answered.png" $box_inside $box_colour)" || fail "the box stands after its OK"
[ "$(size_of "$data/prfl01.zbp")" = "$size" ] || fail "the damaged profile was not written afresh"
cmp -s "$data/prfl01.zbp" "$scratch/prfl01.damaged" && fail "the damaged profile is unchanged after OK"

# The next start reads every profile and shows no box.
run again --frames 240 --screenshot "$scratch/again.png"
[ -s "$scratch/again.err" ] && fail "the run after OK wrote to stderr: $(head -n 3 "$scratch/again.err")"
above 0.001 "$(share "$scratch/again.png" $box_inside $box_colour)" || fail "the run after OK shows the box"
[ $status = 0 ] && echo "ok: the error box"
exit $status
