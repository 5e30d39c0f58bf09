# The runs the level user tests share. A script sets zbwii, disc and scratch
# and defines fail (status=1 and a "FAIL: " line), then sources this file
# (". DIR/levelruns.sh").

# make_save: the save data made once in $scratch/made (on a folder without
# it, choosing the profile saves the banner behind the saving notice, which
# holds the buttons for three seconds); every run starts on a copy. The
# script ends when it cannot be made.
make_save() {
    "$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/made" --profile 0 >/dev/null 2>&1 ||
        { echo "FAIL: the save data was not made"; exit 1; }
}

# play_twice NAME LEVEL SCRIPT FRAMES [SWITCH...]: the level file with the
# remotes script as profile 0 (the switches added, "--mode sp" say), twice,
# each on a fresh copy of the made save data; NAME-1.png, NAME-1.out and
# NAME-1.line (the report line) of the first run, the second's compared with
# them, and the report line in line. An exit status other than 0 and an
# error or warning in a run's log fail.
play_twice() {
    _name=$1
    _level=$2
    _script=$3
    _frames=$4
    shift 4
    for _run in 1 2; do
        rm -rf "$scratch/save"
        cp -R "$scratch/made" "$scratch/save"
        "$zbwii" --level "$_level" "$@" --profile 0 --disc "$disc" --save "$scratch/save" \
            --input "$_script" --fast --frames "$_frames" --screenshot "$scratch/$_name-$_run.png" \
            >"$scratch/$_name-$_run.out" 2>&1
        _code=$?
        [ $_code -eq 0 ] || fail "$_name, run $_run: exit status $_code"
        if grep -E '\[(Error|Warning|Critical)\]' "$scratch/$_name-$_run.out"; then
            fail "$_name, run $_run: the log has errors or warnings"
        fi
        grep '^zbwii: level ' "$scratch/$_name-$_run.out" >"$scratch/$_name-$_run.line"
    done
    cmp -s "$scratch/$_name-1.line" "$scratch/$_name-2.line" || fail "$_name: two runs reported differently"
    cmp -s "$scratch/$_name-1.png" "$scratch/$_name-2.png" || fail "$_name: two runs drew different pictures"
    line=$(cat "$scratch/$_name-1.line")
}

# count PICTURE COLOUR FUZZ W H X Y: the pixels of $scratch/PICTURE.png within
# FUZZ of the colour in the rectangle W x H at (X, Y).
count() {
    convert "$scratch/$1.png" -crop "$4x$5+$6+$7" +repage -fuzz "$3" -fill black +opaque "$2" -fill white \
        -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}
