#!/bin/sh
# A level sent between friends as users meet it, on two save folders made
# from one start (zbwii --profile 0, then the test program's EditorSaveTest
# opens profile 0's editor and puts a level with a blue thumbnail in slot
# 0): folder A is console 1111 with friend "Bob" (2222), folder B console
# 2222 with friend "Anna" (1111). Every run exits with 0, logs no error or
# warning, and the runs made twice draw the same picture.
#   send:  on A, "Editor", slot 0's clipboard, "Send", the first friend and
#          OK: the send box holds a message to 2222 whose text is the level's
#          check value; the box's OK closes the roster.
#   inbox: the message delivered to B; "Editor", the mailbox: the page shows
#          the blue thumbnail and "1/1" in white.
#   store: the same, then the store button and back: a later run's shelf
#          shows the level on the second clipboard.
# Usage: friends_level_test.sh ZBWII TEST_PROGRAM MAILBOX DISC SCRATCH
zbwii=$1
tests=$2
mailbox=$3
disc=$4
scratch=$5/friends-level
status=0
. "$(dirname "$0")/expect.sh"
rm -rf "$scratch"
mkdir -p "$scratch/start"
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the picture's colours (ImageMagick is not installed)"
    exit 0
fi
"$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/start" --profile 0 >"$scratch/start.out" 2>&1 ||
    fail "the save data was not made"
ZBWII_SHELF_SAVE="$scratch/start" "$tests" --gtest_brief=1 \
    --gtest_filter='EditorSaveTest.FiftyPointsOpenTheEditorAndStayOpenInTheSaveFolder' >"$scratch/points.out" 2>&1 ||
    fail "profile 0 was not given its editor: $(tail -5 "$scratch/points.out")"
cp -R "$scratch/start" "$scratch/a"
cp -R "$scratch/start" "$scratch/b"
for step in "id $scratch/a 1111" "friends $scratch/a add Bob 2222" "id $scratch/b 2222" "friends $scratch/b add Anna 1111"; do
    # shellcheck disable=SC2086
    "$mailbox" $step >"$scratch/mailbox.out" 2>&1 || fail "mailbox $step: $(cat "$scratch/mailbox.out")"
done

# A press of A at a step: STEP X Y, the pointer's position from -1 to 1 on
# the 640 x 456 picture (a layout's point (x, y) is x / 320 - 1, y / 240 - 1).
press() {
    printf '%s\n' "$1 0 sample pos $2 $3" "$(($1 + 6)) 0 sample hold a" "$(($1 + 8)) 0 sample hold -"
}
back() {
    printf '%s\n' "$1 0 sample hold b" "$(($1 + 4)) 0 sample hold -"
}
{
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9'
    press 300 -0.4547 -0.2292   # "Editor" on the main menu
    press 460 -0.7125 -0.4311   # slot 0's clipboard
    press 560 0.5625 0.5917     # "Send" in the detail view
    press 680 -0.2969 -0.3833   # the first friend
    press 740 -0.15 0.3947      # OK on the question
    press 900 0 0.3947          # OK on the notice
} >"$scratch/send.zbi"
{
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9'
    press 300 -0.4547 -0.2292   # "Editor"
    press 460 0.7969 -0.0896    # the mailbox
    printf '%s\n' '480 0 sample pos 0.95 0.95'
} >"$scratch/inbox.zbi"
{
    cat "$scratch/inbox.zbi"
    press 700 -0.1 0.5583       # the store button
    back 760
} >"$scratch/store.zbi"
{
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9'
    press 300 -0.4547 -0.2292
    printf '%s\n' '330 0 sample pos 0.95 0.95'
} >"$scratch/shelf.zbi"

# run NAME SAVE SCRIPT FRAMES COUNT: the script on COUNT copies of SAVE.
run() {
    n=1
    while [ $n -le "$5" ]; do
        rm -rf "$scratch/save.$1.$n"
        cp -R "$2" "$scratch/save.$1.$n"
        "$zbwii" --disc "$disc" --save "$scratch/save.$1.$n" --profile 0 --input "$3" --fast \
            --frames "$4" --screenshot "$scratch/$1.$n.png" >"$scratch/$1.$n.out" 2>&1
        expect_status $? 0 "$1 run $n"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1.$n.out"; then
            fail "$1 run $n: the log has errors or warnings"
        fi
        n=$((n + 1))
    done
    if [ "$5" = 2 ]; then
        cmp -s "$scratch/$1.1.png" "$scratch/$1.2.png" || fail "$1: the two runs drew different pictures"
    fi
    cp "$scratch/$1.1.png" "$scratch/$1.png"
}
mean_rgb() {
    convert "$1" -crop "$2" +repage -resize 1x1\! -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# The pixels of the region near white.
white_pixels() {
    convert "$1" -crop "$2" +repage -fx '(r>0.9&&g>0.9&&b>0.9)?1:0' -format '%[fx:int(mean*w*h+0.5)]' info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

run send "$scratch/a" "$scratch/send.zbi" 960 2
for n in 1 2; do
    "$mailbox" list "$scratch/save.send.$n" send >"$scratch/sent.$n" 2>&1 || fail "list: $(cat "$scratch/sent.$n")"
done
cmp -s "$scratch/sent.1" "$scratch/sent.2" || fail "the two sends differ"
# The roster closed: the detail view's dark backdrop where its paper box stood.
set -- $(mean_rgb "$scratch/send.png" "10x10+135+175")
above 150 "$1" || fail "the roster still stands after its OK ($*)"
grep -q '^send 1: from 1111 to 2222, title RQXE, type 1, .*text "\([0-9]*\)", 2 attachments (.*), level check \1$' \
    "$scratch/sent.1" || fail "the message sent: $(cat "$scratch/sent.1")"

"$mailbox" deliver "$scratch/save.send.1" "$scratch/b" >"$scratch/deliver.out" 2>&1 ||
    fail "deliver: $(cat "$scratch/deliver.out")"
"$mailbox" list "$scratch/b" recv >"$scratch/received" 2>&1
grep -q '^recv 1: from 1111 to 2222' "$scratch/received" || fail "not delivered: $(cat "$scratch/received")"

run inbox "$scratch/b" "$scratch/inbox.zbi" 700 2
# The thumbnail label (layout 224-416 x 74-266): the level's blue picture.
set -- $(mean_rgb "$scratch/inbox.png" "40x40+300+141")
above "$3" $(($1 + 60)) || fail "the inbox shows no blue thumbnail ($*)"
# The page label (layout 108-236 x 348-400): "1/1" in white.
count=$(white_pixels "$scratch/inbox.png" "128x48+108+331")
above "$count" 20 || fail "the page label shows no white text ($count pixels)"

run store "$scratch/b" "$scratch/store.zbi" 900 1
run shelf "$scratch/save.store.1" "$scratch/shelf.zbi" 450 1
# The second clipboard (190, 136 on the picture) carries the stored level's blue paper.
set -- $(mean_rgb "$scratch/shelf.png" "10x10+185+131")
above "$3" $(($1 + 30)) || fail "the second clipboard shows no stored level ($*)"
[ $status = 0 ] && echo "ok: a level between friends"
exit $status
