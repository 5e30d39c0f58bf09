#!/bin/sh
# The HOME menu as a user meets it, on zbwii --level with a remote script,
# each case run twice with the same traces and pictures:
#   restart  HOME at step 120, then A on the menu's reset button: the run
#            ends with "Restart." and exit status 0 once the fade is over.
#   resume   HOME at 120 and again at 180: the menu closes and the level goes
#            on; its trace stands still from 121 to 180 and then runs on as
#            a run without the menu does, 60 steps later.
#   picture  a picture while the menu is open: the three buttons in their
#            colours at their places over the level, dimmed around them.
# Usage: home_menu_test.sh CASE ZBWII DISC SCRATCH
case=$1
zbwii=$2
disc=$3
scratch=$4/home-menu-$case
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
# One run of the game on LEVEL with the script NAME.zbi: NAME-RUN.out, .trace
# and .input, and .png when a picture is asked for.
play() {
    name=$1
    run=$2
    level=$3
    frames=$4
    shift 4
    rm -rf "$scratch/save"
    mkdir -p "$scratch/save"
    "$zbwii" --disc "$disc" --save "$scratch/save" --level "$disc/Levels/$level.zbl" --input "$scratch/$name.zbi" \
        --fast --frames "$frames" --level-trace "$scratch/$name-$run.trace" --input-trace "$scratch/$name-$run.input" \
        "$@" >"$scratch/$name-$run.out" 2>&1
    code=$?
    if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$name-$run.out"; then
        fail "$name run $run: the log has errors or warnings"
    fi
}
# The part lines of a step of a trace, without the step.
at() {
    grep "^$2 " "$1" | cut -d' ' -f2-
}
same() {
    for file in "$@"; do
        cmp -s "$scratch/$file" "$scratch/$(echo "$file" | sed 's/-1\./-2./')" || fail "two runs differ in $file"
    done
}
# The remote points away from the buttons at first; the reset button's
# middle is (444, 210) of the menu's 608 x 456 frame: pos = 2 x / size - 1.
case $case in
restart)
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.95' '120 0 sample hold home' \
        '122 0 sample hold -' '130 0 sample pos 0.4605 -0.0789' '140 0 sample hold a' '142 0 sample hold -' \
        >"$scratch/reset.zbi"
    for run in 1 2; do
        play reset $run mp/3/00 400
        [ $code -eq 0 ] || fail "run $run: exit status $code"
        [ "$(grep -c '^Restart\.$' "$scratch/reset-$run.out")" = 1 ] || fail "run $run: no \"Restart.\" line"
        # The fade after A ends the run: the level's last traced step is the fade's last.
        last=$(tail -n 1 "$scratch/reset-$run.trace" | cut -d' ' -f1)
        [ "$last" -gt 150 ] && [ "$last" -lt 200 ] || fail "run $run: the level was traced up to step $last"
    done
    same reset-1.trace reset-1.input
    ;;
resume)
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.95' '120 0 sample hold home' \
        '122 0 sample hold -' '180 0 sample hold home' '182 0 sample hold -' >"$scratch/twice.zbi"
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.95' >"$scratch/plain.zbi"
    for run in 1 2; do
        play twice $run mp/21/00 300
        [ $code -eq 0 ] || fail "run $run: exit status $code"
    done
    play plain 1 mp/21/00 300
    trace=$scratch/twice-1.trace
    [ -n "$(at "$trace" 120)" ] || fail "no trace at step 120"
    [ "$(at "$trace" 119)" != "$(at "$trace" 120)" ] || fail "the level stood still before the menu"
    step=121
    while [ $step -le 180 ]; do
        [ "$(at "$trace" $step)" = "$(at "$trace" 120)" ] || fail "the level moved at step $step with the menu open"
        step=$((step + 10))
    done
    [ "$(at "$trace" 180)" = "$(at "$trace" 120)" ] || fail "the level moved at step 180 with the menu open"
    for step in 121 150 200 239; do
        [ "$(at "$trace" $((step + 60)))" = "$(at "$scratch/plain-1.trace" $step)" ] ||
            fail "step $((step + 60)) after the menu is not step $step of a run without it"
    done
    t1=$(sed -n 's/.*level time \([0-9.]*\) s.*/\1/p' "$scratch/twice-1.out")
    t2=$(sed -n 's/.*level time \([0-9.]*\) s.*/\1/p' "$scratch/plain-1.out")
    [ "$(awk "BEGIN { printf \"%.2f\", $t2 - $t1 }")" = "1.00" ] || fail "level times $t1 s with the menu and $t2 s without"
    same twice-1.trace twice-1.input
    ;;
picture)
    if ! command -v convert >/dev/null 2>&1; then
        echo "skipped: the picture's colours (ImageMagick is not installed)"
        exit 0
    fi
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.95' '120 0 sample hold home' \
        '122 0 sample hold -' >"$scratch/open.zbi"
    for run in 1 2; do
        play open $run mp/3/00 160 --screenshot "$scratch/open-$run.png"
        [ $code -eq 0 ] || fail "run $run: exit status $code"
    done
    # Pixels of a colour (within 6%) in the rectangle W x H at (X, Y).
    count() {
        convert "$scratch/open-1.png" -crop "$2x$3+$4+$5" +repage -fuzz 6% -fill black +opaque "$1" -fill white \
            -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
    }
    # The frame shows the menu's 608 x 456 units 640 x 456 pixels wide:
    # return (64, 150, 200 x 120), reset (344, 150, 200 x 120) and close
    # (204, 320, 200 x 70), each checked 4 pixels inside its edges.
    for button in 'return #2878D0 202 112 71 154' 'reset #D86020 202 112 366 154' 'close #40A040 202 62 219 324'; do
        set -- $button
        inside=$(count "$2" "$3" "$4" "$5" "$6")
        [ "$inside" -eq $(($3 * $4)) ] || fail "the $1 button's colour fills $inside of $(($3 * $4)) pixels"
        all=$(count "$2" 640 456 0 0)
        [ "$all" -le $((($3 + 10) * ($4 + 10))) ] || fail "the $1 button's colour outside its place: $all pixels"
    done
    # Around them the level, dimmed: the scenery's far corner (the green
    # land's fog colour, 255 230 179) at half brightness.
    dim=$(count '#7F7359' 60 40 0 0)
    [ "$dim" -gt 2000 ] || fail "no dimmed background in the top left corner: $dim pixels"
    # The level's parts show through above the buttons.
    grey=$(count '#7F7F7F' 640 140 0 0)
    [ "$grey" -lt $((640 * 140 - 2000)) ] || fail "no level under the menu: $grey of $((640 * 140)) pixels plain grey"
    same open-1.png open-1.trace
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
[ $status -eq 0 ] && echo "ok: home menu $case"
exit $status
