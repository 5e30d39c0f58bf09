#!/bin/sh
# The multiplayer login board through the front end: zbwii --profile 0 on a
# save folder, remote 0 on the main menu's multiplayer sign. Each run is made
# twice on copies of the same save data and the two give the same picture.
#   board:  the board stands over the scroll, its four places' colour planes
#           (blue, red, green, yellow) under them, and no remote yet;
#   joined: A on "Join" signs remote 0 in: its remote has slid in below the
#           first place;
#   quick:  A on "Quick" plays a random level: the board and the scroll
#           close, the loading curtain loads the level and its task's
#           balloon stands.
# Usage: mp_login_test.sh ZBWII DISC SCRATCH
zbwii=$1
disc=$2
scratch=$3/mp-login
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
if ! command -v convert >/dev/null 2>&1; then
    echo "skipped: the pictures' colours (ImageMagick is not installed)"
    echo "ok: mp login"
    exit 0
fi
. "$(dirname "$0")/levelruns.sh"
make_save

# The main menu's multiplayer sign, then "Join" (110, 354) and "Quick"
# (390, 354) of the 640 x 480 layout; a pointer's position is pixel / half
# size - 1 on the 640 x 456 picture.
printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.9' '300 0 sample pos 0.456 -0.570' \
    '306 0 sample hold a' '308 0 sample hold -' '420 0 sample pos -0.656 0.475' '430 0 sample hold a' \
    '432 0 sample hold -' '490 0 sample pos 0.219 0.475' '500 0 sample hold a' '502 0 sample hold -' \
    >"$scratch/script.zbi"
# run NAME FRAMES: twice, on fresh copies of the save data; NAME.png and NAME.out.
run() {
    for _run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --profile 0 --disc "$disc" --save "$scratch/save" --input "$scratch/script.zbi" --fast \
            --frames "$2" --screenshot "$scratch/$1-$_run.png" >"$scratch/$1-$_run.out" 2>&1
        _code=$?
        [ $_code -eq 0 ] || fail "$1, run $_run: exit status $_code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$1-$_run.out"; then
            fail "$1, run $_run: the log has errors or warnings"
        fi
    done
    cmp -s "$scratch/$1-1.png" "$scratch/$1-2.png" || fail "$1: two runs drew different pictures"
}

run board 420
board=$(count board-1 '#3B2615' 3% 560 180 40 28)
[ "$board" -gt 40000 ] || fail "board: $board pixels of the board"
places="68 #0000F2
203 #FE0002
338 #00FE00
473 #FEFE00"
echo "$places" | while read -r x colour; do
    plane=$(count board-1 "$colour" 8% 100 16 "$x" 161)
    [ "$plane" -gt 1000 ] || echo "FAIL: board: the plane at $x has $plane pixels of $colour"
done | grep FAIL && status=1
remote=$(count board-1 '#F3F3E7' 3% 40 100 105 205)
[ "$remote" -lt 100 ] || fail "board: a remote stands before anyone joined ($remote pixels)"

run joined 470
remote=$(count joined-1 '#F3F3E7' 3% 40 100 105 205)
[ "$remote" -gt 1500 ] || fail "joined: the remote has not slid in ($remote pixels)"

run quick 900
grep -q 'ZBWiiUIContextCurtain:: Displayed for' "$scratch/quick-1.out" || fail "quick: the curtain did not show"
balloon=$(count quick-1 '#EEE4C8' 3% 380 270 200 90)
[ "$balloon" -gt 50000 ] || fail "quick: the level's task is not shown ($balloon pixels of its balloon)"

[ $status -eq 0 ] && echo "ok: mp login"
exit $status
