#!/bin/sh
# The programs as a user meets them: help, wrong switches, the disc and save
# folders, the log file, and the usage texts against the README and the run
# script. One case per call; prints "FAIL: ..." for each fault and ends with 1
# when there was one.
# Usage: program_test.sh CASE ZBWII OVSTOOL SOURCE_DIR SCRATCH_DIR EFFECTVIEW UIVIEW ZBLEVEL
case_name=$1
zbwii=$2
ovstool=$3
source_dir=$4
scratch=$5/program-$case_name
effectview=$6
uiview=$7
zblevel=$8
mailbox=$9
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
out=$scratch/stdout
err=$scratch/stderr
# The disc built beside the program: the game preloads storages from it at
# once, so runs on it stay free of errors (an empty disc is a case of its own).
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc

. "$(dirname "$0")/expect.sh"
# Under the sanitizers every run ends with the leak check. Most runs here
# take paths that an earlier run of the program took already, so they run
# without it; the runs marked "run leaks" keep it: the first of each way a
# program ends (its usage, a normal run, a refusal before the start, a failed
# output) and of each mode and input a run starts with (the disc and save
# folders that fail, the log, a picture, a script, a profile, a level, by the
# step and by the clock).
leak_check=${ASAN_OPTIONS-}
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
# run [leaks] PROGRAM ARGS...: runs it with stdout and stderr apart; sets
# code. With "leaks" the run ends with the leak check.
run() {
    if [ "$1" = leaks ]; then
        shift
        env ASAN_OPTIONS="$leak_check" "$@" >"$out" 2>"$err"
    else
        "$@" >"$out" 2>"$err"
    fi
    code=$?
}
# A short run of the game with its own folders, unless the arguments give others.
game() {
    if [ "$1" = leaks ]; then
        shift
        run leaks "$zbwii" --frames 1 --fast "$@"
    else
        run "$zbwii" --frames 1 --fast "$@"
    fi
}
# The switches a text names ("--word"), one per line.
switches() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

case $case_name in
help)
    for help in --help -h; do
        if [ $help = --help ]; then run leaks "$zbwii" $help; else run "$zbwii" $help; fi
        expect_status $code 0 "zbwii $help"
        [ -s "$err" ] && fail "zbwii $help wrote to stderr: $(cat "$err")"
        head -n 1 "$out" | grep -qx 'usage: zbwii \[SWITCH...\]' || fail "zbwii $help: stdout does not start with the usage"
        for switch in --disc --save --frames --fast --aspect --tv --input --rumble-log --input-trace --log --help --version; do
            grep -q -- "^  $switch" "$out" || fail "zbwii $help lists no $switch"
        done
        expect_lacks "$out" "orvix core"
        if [ $help = --help ]; then run leaks "$ovstool" $help; else run "$ovstool" $help; fi
        expect_status $code 0 "ovstool $help"
        [ -s "$err" ] && fail "ovstool $help wrote to stderr: $(cat "$err")"
        head -n 1 "$out" | grep -qx 'usage: ovstool COMMAND ARGUMENTS...' || fail "ovstool $help: no usage on stdout"
    done
    # --version gives the version of the banner a run logs.
    game leaks --disc "$disc" --save "$scratch/save"
    banner=$(grep -o 'orvix Version [0-9.]*' "$out" | head -n 1)
    [ -n "$banner" ] || fail "a run logs no banner"
    for program in "$zbwii" "$ovstool"; do
        run "$program" --version
        expect_status $code 0 "$program --version"
        [ "$(cat "$out")" = "$(basename "$program"): $banner" ] || fail "$program --version prints \"$(cat "$out")\""
    done
    ;;
bad-switch)
    # Each wrong command line: the reason and the usage on stderr, nothing on
    # stdout, exit status 2, and the engine never starts.
    leaks=leaks
    while IFS='|' read -r reason args; do
        eval "set -- $args"
        run $leaks "$zbwii" "$@"
        leaks=
        expect_status $code 2 "zbwii $args"
        [ -s "$out" ] && fail "zbwii $args wrote to stdout: $(head -n 3 "$out")"
        expect_has "$err" "$reason"
        expect_has "$err" "usage: zbwii [SWITCH...]"
    done <<'EOF'
zbwii: unknown option "--bogus"|--bogus
zbwii: unknown option ""|''
zbwii: unknown option "level.zbl"|level.zbl
zbwii: unknown option "-x"|-x
zbwii: "--frames" needs a value (N)|--frames
zbwii: "--save" needs a value (DIR)|--save --fast
zbwii: bad value "" for "--save" (DIR)|--save ''
zbwii: bad value "" for "--log" (FILE)|--log ''
zbwii: bad value "-5" for "--frames" (N)|--frames -5
zbwii: bad value "2147483648" for "--frames" (N)|--frames 2147483648
zbwii: unknown option "--helpme"|--helpme
zbwii: bad value "5" for "--profile" (N)|--profile 5
zbwii: bad value "-1" for "--profile" (N)|--profile -1
zbwii: bad value "x" for "--profile" (N)|--profile x
EOF
    leaks=leaks
    while IFS='|' read -r reason args; do
        eval "set -- $args"
        run $leaks "$ovstool" "$@"
        leaks=
        expect_status $code 2 "ovstool $args"
        [ -s "$out" ] && fail "ovstool $args wrote to stdout"
        expect_has "$err" "$reason"
        expect_has "$err" "usage: ovstool COMMAND"
    done <<'EOF'
ovstool: no command given|
ovstool: unknown command "--bogus"|--bogus
ovstool: wrong number of arguments for "list"|list
ovstool: "klingon" is no language (neutral, german, english, spanish, french, italian, or a number below 102)|extract a.ovs A out klingon
EOF
    ;;
save)
    # A typo several levels deep: refused with the reason, nothing made.
    game leaks --disc "$disc" --save "$scratch/typo/a/b"
    expect_status $code 0 "a save folder below a missing one"
    expect_has "$err" "[Error] The save folder \"$scratch/typo/a/b\" cannot be used: the folder above it, \"$scratch/typo/a\", does not exist"
    expect_has "$err" "continuing without saves (give another with --save DIR)"
    expect_has "$out" "Save folder: none, continuing without saves."
    [ -e "$scratch/typo" ] && fail "a mistyped save path was created"
    # A file, and a folder nothing can be written to.
    : >"$scratch/file"
    for folder in "$scratch/file" "$scratch/file/sub" /proc; do
        game --disc "$disc" --save "$folder"
        expect_status $code 0 "save folder $folder"
        expect_has "$err" "[Error] The save folder \"$folder\" cannot be used: "
        expect_has "$err" "continuing without saves"
        # The save memory's own error names the folder too.
        expect_has "$err" "[Error] FFileSystemWii: the save memory in the folder \"$folder\" cannot be used"
    done
    # Only the last level is created, once.
    game --disc "$disc" --save "$scratch/save/"
    expect_status $code 0 "a new save folder"
    expect_has "$out" "Save folder: \"$scratch/save\" (created)"
    [ -s "$err" ] && fail "a usable save folder wrote to stderr: $(cat "$err")"
    game --disc "$disc" --save "$scratch/save"
    expect_has "$out" "Save folder: \"$scratch/save\""
    expect_lacks "$out" "(created)"
    # No home at all.
    run env -u HOME -u XDG_DATA_HOME "$zbwii" --frames 1 --fast --disc "$disc"
    expect_status $code 0 "no HOME"
    expect_has "$err" "[Error] No save folder: neither XDG_DATA_HOME nor HOME is set; continuing without saves (give one with --save DIR)."
    # The default follows XDG_DATA_HOME and is made with its parents.
    run env XDG_DATA_HOME="$scratch/data" "$zbwii" --frames 1 --fast --disc "$disc"
    expect_has "$out" "Save folder: \"$scratch/data/zbwii/save\" (created)"
    run env XDG_DATA_HOME="$scratch/file" "$zbwii" --frames 1 --fast --disc "$disc"
    expect_has "$err" "[Error] The save folder \"$scratch/file/zbwii/save\" cannot be used: its folders cannot be created"
    ;;
disc)
    for folder in "$scratch/missing" "$scratch/file"; do
        : >"$scratch/file"
        leaks=
        [ "$folder" = "$scratch/missing" ] && leaks=leaks
        game $leaks --disc "$folder" --save "$scratch/save"
        expect_status $code 1 "disc folder $folder"
        expect_has "$out" "Disc folder: \"$folder\""
        expect_has "$out" "[Warning] The disc folder \"$folder\" cannot be used: "
        # Without storages the HOME menu's and the parts' preloads fail, and say so;
        # without its resources the HOME menu cannot start, and neither can the game.
        expect_has "$err" "[Error] FStorage: cannot open Tools\\hbmeng.ovs"
        expect_has "$err" "[Error] FStorage: cannot open Parts\\partscommon.ovs"
        expect_has "$err" "[Error] HOME menu: the storage \"hbmENG\" lacks \"homeBtn_ENG\"."
        expect_has "$out" "DVDError while ZBWiiGame::Init() -- Return to WiiMenu."
    done
    expect_has "$out" "it is not a folder"
    # A relative folder is shown whole.
    (cd "$scratch" && "$zbwii" --frames 1 --fast --disc ./missing/.. --save "$scratch/save" >"$out" 2>"$err")
    expect_has "$out" "Disc folder: \"$scratch\""
    expect_lacks "$out" "[Warning]"
    # The default lies beside the program, wherever the run starts.
    (cd / && "$zbwii" --frames 1 --fast --save "$scratch/save" >"$out" 2>"$err")
    expect_has "$out" "Disc folder: \"$disc\""
    [ -s "$err" ] && fail "a run on the built disc wrote to stderr: $(cat "$err")"
    ;;
log)
    log=$scratch/zbwii.log
    game leaks --disc "$disc" --save "$scratch/save" --log "$log"
    expect_status $code 0 "--log"
    head -n 1 "$log" | grep -q '^==== zbwii log started [0-9-]* [0-9:]* ====$' || fail "the log file does not start with its start line"
    for line in "---- orvix Version" "[Init] Command line: --frames 1 --fast --disc $disc --save $scratch/save --log $log" \
        "Disc folder: \"$disc\"" "Save folder: \"$scratch/save\" (created)" "Application: Exiting..." "[Exit] orvix core shut down."; do
        expect_has "$log" "$line"
        expect_has "$out" "$line"
    done
    # A second run appends.
    game --disc "$disc" --save "$scratch/save" --log "$log"
    [ "$(grep -c '^==== zbwii log started' "$log")" = 2 ] || fail "a second run did not append to the log file"
    [ "$(grep -c 'orvix core shut down' "$log")" = 2 ] || fail "the log file lacks the second run"
    # Error lines reach stderr and the log file; the rest stays on stdout.
    game --disc "$disc" --save "$scratch/none/x" --log "$log"
    expect_has "$err" "[Error] The save folder"
    expect_has "$log" "[Error] The save folder"
    expect_lacks "$err" "[Init]"
    # A log file that cannot be made stops the program before it starts.
    game --log "$scratch/none/zbwii.log"
    expect_status $code 2 "a log file in a missing folder"
    expect_has "$err" "zbwii: --log \"$scratch/none/zbwii.log\" cannot be written: its folder cannot be used"
    expect_lacks "$out" "orvix"
    ;;
screenshot)
    # The front end opens with the wrist-strap notice fading in from white:
    # the frame on show after the second step (the first drawn) is nearly
    # white all over, the white cover spanning the whole frame (every
    # channel of every pixel at least 230), at the frame buffer's width and
    # lines of the television format.
    shot=$scratch/shot.png
    run leaks "$zbwii" --frames 2 --fast --disc "$disc" --save "$scratch/save" --screenshot "$shot"
    expect_status $code 0 "--screenshot"
    [ -s "$err" ] && fail "--screenshot wrote to stderr: $(cat "$err")"
    [ -f "$shot" ] || fail "no picture written"
    [ "$(od -An -tx1 -N8 "$shot" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the picture is no PNG"
    [ "$(od -An -tu1 -j16 -N8 "$shot" | tr -s ' ')" = " 0 0 2 128 0 0 1 200" ] || fail "the picture is not 640 x 456"
    if command -v convert >/dev/null 2>&1; then
        least=$(convert "$shot" -separate -format '%[fx:int(255*minima+0.5)] ' info:)
        for channel in $least; do
            [ "$channel" -ge 230 ] || fail "the picture is not covered in white: its channels go down to $least"
        done
        # Not plain white: the notice shows through the cover.
        [ "$least" != "255 255 255 " ] || fail "the picture is plain white: no notice under the cover"
    else
        echo "skipped: the notice's fade (ImageMagick is not installed)"
    fi
    # A picture into a folder that does not exist is refused before the start.
    run "$zbwii" --frames 1 --fast --disc "$disc" --save "$scratch/save" --screenshot "$scratch/none/shot.png"
    expect_status $code 2 "--screenshot into a missing folder"
    expect_has "$err" "zbwii: --screenshot \"$scratch/none/shot.png\" cannot be written: its folder cannot be used"
    # A picture replaces a file only when whole: a folder that cannot be
    # written fails the run after its shut-down and keeps the old picture.
    mkdir "$scratch/locked"
    cp "$shot" "$scratch/locked/shot.png"
    chmod 555 "$scratch/locked"
    if ! touch "$scratch/locked/probe" 2>/dev/null; then
        run "$zbwii" --frames 1 --fast --disc "$disc" --save "$scratch/save" --screenshot "$scratch/locked/shot.png"
        expect_status $code 1 "--screenshot into a folder that cannot be written"
        expect_has "$err" "zbwii: $scratch/locked/shot.png: Permission denied"
        cmp -s "$shot" "$scratch/locked/shot.png" || fail "the old picture was changed"
    fi
    chmod 755 "$scratch/locked"
    ;;
outputs)
    # Each output that would destroy a file the run reads or another output
    # writes, or that is no regular file: refused before anything starts
    # (exit 2, both switches or the reason named), every file as it was and
    # no temporary left.
    cd "$scratch" || exit 1
    printf 'zbwii-input 1\n0 0 connect remote\n' >script.zbi
    printf 'old trace\n' >old.trace
    mkdir folder sub
    ln -s script.zbi link.zbi
    ln script.zbi hard.zbi
    mkfifo pipe
    roots="--disc $disc --save $scratch/save"
    leaks=leaks
    while IFS='|' read -r reason args; do
        eval "set -- $args"
        run $leaks "$zbwii" --frames 1 --fast $roots "$@"
        leaks=
        expect_status $code 2 "zbwii $args"
        expect_has "$err" "$reason"
        expect_lacks "$out" "orvix"
        [ "$(cat script.zbi)" = "$(printf 'zbwii-input 1\n0 0 connect remote')" ] || fail "zbwii $args changed the script"
        [ "$(cat old.trace)" = "old trace" ] || fail "zbwii $args changed old.trace"
        left=$(ls -A | tr '\n' ' ')
        [ "$left" = "folder hard.zbi link.zbi old.trace pipe script.zbi stderr stdout sub " ] || fail "zbwii $args left: $left"
    done <<'EOF'
zbwii: --input "script.zbi" and --input-trace "script.zbi" are the same file|--input script.zbi --input-trace script.zbi
zbwii: --input "script.zbi" and --screenshot "script.zbi" are the same file|--input script.zbi --screenshot script.zbi
zbwii: --input "script.zbi" and --log "script.zbi" are the same file|--input script.zbi --log script.zbi
zbwii: --input "script.zbi" and --rumble-log "./script.zbi" are the same file|--input script.zbi --rumble-log ./script.zbi
zbwii: --input "script.zbi" and --input-trace "sub/../script.zbi" are the same file|--input script.zbi --input-trace sub/../script.zbi
zbwii: --input "script.zbi" and --input-trace "link.zbi" are the same file|--input script.zbi --input-trace link.zbi
zbwii: --input "hard.zbi" and --log "script.zbi" are the same file|--input hard.zbi --log script.zbi
zbwii: --input-trace "old.trace" and --rumble-log "sub/../old.trace" are the same file|--input-trace old.trace --rumble-log sub/../old.trace
zbwii: --input-trace "new.trace" and --screenshot "./new.trace" are the same file|--input-trace new.trace --screenshot ./new.trace
zbwii: --screenshot "/dev/null" cannot be written: is a device|--screenshot /dev/null
zbwii: --input-trace "folder" cannot be written: is a folder|--input-trace folder
zbwii: --log "pipe" cannot be written: is a named pipe|--log pipe
zbwii: --screenshot "sub" cannot be written: is a folder|--input-trace old.trace --screenshot sub
zbwii: --log "none/zbwii.log" cannot be written: its folder cannot be used (No such file or directory)|--input-trace old.trace --log none/zbwii.log
EOF
    # A device node made here (as root) is refused as well, and stays a device.
    if mknod node c 1 3 2>/dev/null; then
        run "$zbwii" --frames 1 --fast $roots --screenshot node
        expect_status $code 2 "--screenshot onto a device node"
        expect_has "$err" 'zbwii: --screenshot "node" cannot be written: is a device'
        [ -c node ] || fail "the device node was replaced"
        rm -f node
    fi
    ;;
write-failures)
    # A write that fails ends the run with 1 after its shut-down, naming the
    # output once on stderr.
    roots="--disc $disc --save $scratch/save"
    printf 'zbwii-input 1\n0 0 connect remote\n0 0 sample pos 0 0\n' >"$scratch/script.zbi"
    leaks=leaks
    for args in "--log /dev/full" "--input $scratch/script.zbi --input-trace /dev/full"; do
        run $leaks "$zbwii" --frames 4 --fast $roots $args
        leaks=
        expect_status $code 1 "$args"
        [ "$(grep -c /dev/full "$err")" = 1 ] || fail "$args: not one line naming /dev/full: $(cat "$err")"
        expect_has "$err" "zbwii: /dev/full: No space left on device"
        expect_has "$out" "[Exit] orvix core shut down."
    done
    "$zbwii" --frames 1 --fast $roots >/dev/full 2>"$err"
    expect_status $? 1 "standard output to /dev/full"
    [ "$(cat "$err")" = "zbwii: standard output: No space left on device" ] || fail "stdout to /dev/full says: $(cat "$err")"
    "$zbwii" --help >/dev/full 2>"$err"
    expect_status $? 1 "--help to /dev/full"
    expect_has "$err" "zbwii: standard output: No space left on device"
    # /dev/null takes the outputs without complaint.
    run "$zbwii" --frames 4 --fast $roots --log /dev/null --input "$scratch/script.zbi" --input-trace /dev/null
    expect_status $code 0 "outputs to /dev/null"
    ;;
input-script)
    # A script that cannot be read says why; a wrong button lists the known ones.
    mkdir -p "$scratch/folder"
    printf 'zbwii-input 1\n0 0 sample hold A\n' >"$scratch/caps.zbi"
    while IFS='|' read -r reason file; do
        run "$zbwii" --input "$scratch/$file"
        expect_status $code 2 "--input $file"
        expect_has "$err" "zbwii: $scratch/$file$reason"
        expect_lacks "$out" "orvix"
    done <<'EOF'
: cannot be read (No such file or directory)|nothere.zbi
: cannot be read (is a folder)|folder
:2: unknown button (known: up down left right a b 1 2 plus minus home z c, joined by commas, or - for none)|caps.zbi
EOF
    # Every button the message names is known to the reader, and the README names them too.
    printf 'zbwii-input 1\n0 0 connect remote\n1 0 sample hold up,down,left,right,a,b,1,2,plus,minus,home,z,c\n2 0 sample hold -\n' >"$scratch/all.zbi"
    run leaks "$zbwii" --frames 3 --fast --disc "$disc" --save "$scratch/save" --input "$scratch/all.zbi"
    expect_status $code 0 "every button"
    expect_has "$source_dir/README.md" "up down left right a b 1 2 plus minus home z c"
    ;;
profile)
    # A chosen profile without save data makes it: the banner with its
    # checksum file and the five profiles, all of their exact sizes.
    data=$scratch/save/title/zbwii/data
    run leaks "$zbwii" --save "$scratch/save" --profile 0 --frames 400 --fast --disc "$disc"
    expect_status $code 0 "the first run"
    [ -s "$err" ] && fail "the first run wrote to stderr: $(head -n 3 "$err")"
    check_size() { [ "$(wc -c <"$data/$1" 2>/dev/null)" = "$2" ] || fail "$1 is not $2 bytes"; }
    check_size banner.bin 61600
    check_size banner_crc 4
    for n in 0 1 2 3 4; do check_size prfl0$n.zbp 393216; done
    cp -R "$data" "$scratch/first"
    # The next run reads them all without a complaint and writes nothing.
    run "$zbwii" --save "$scratch/save" --profile 3 --frames 400 --fast --disc "$disc"
    expect_status $code 0 "the second run"
    [ -s "$err" ] && fail "the second run wrote to stderr: $(head -n 3 "$err")"
    expect_lacks "$out" "damaged"
    diff -r "$scratch/first" "$data" >/dev/null || fail "the second run changed the save data"
    # A damaged profile is reported, and the others still load.
    printf 'x' | dd of="$data/prfl02.zbp" bs=1 seek=1000 conv=notrunc 2>/dev/null
    run "$zbwii" --save "$scratch/save" --profile 0 --frames 400 --fast --disc "$disc"
    expect_status $code 0 "a damaged profile"
    expect_has "$err" "prfl02.zbp\" is damaged"
    expect_lacks "$err" "prfl01.zbp"
    ;;
repeat)
    # Two runs of one script write the same trace: the game hears of the
    # remote at the same step each time.
    printf 'zbwii-input 1\n0 0 connect remote\n0 0 sample pos 0.1 0.2 hold a\n5 0 sample hold -\n200 1 connect stick\n201 1 sample stick 0.5 0 hold b\n400 0 connect none\n401 0 connect remote\n402 0 sample hold home\n' >"$scratch/script.zbi"
    for n in 1 2; do
        run "$zbwii" --frames 600 --fast --disc "$disc" --save "$scratch/save" --input "$scratch/script.zbi" --input-trace "$scratch/trace$n"
        expect_status $code 0 "run $n"
    done
    [ -s "$scratch/trace1" ] || fail "no trace written"
    cmp -s "$scratch/trace1" "$scratch/trace2" || fail "the two traces differ: $(diff "$scratch/trace1" "$scratch/trace2" | head -n 5)"
    ;;
level)
    # A level file runs in the editor without the front end: its simulation
    # starts once it is in, and the report line ends the run. The level is
    # an empty room. Its theme, the help room (8), is one still box: the
    # construction room's (7) signpost counts the seconds and its bird flies,
    # which pictures compared across runs with and without a remote would show.
    first=$scratch/empty.zbl
    printf '%s\n' '{"version": 2, "theme": 8, "name": "Empty", "description": "", "parts": []}' >"$scratch/empty.json"
    run "$zblevel" build "$scratch/empty.json" "$first"
    expect_status $code 0 "building the empty level"
    for r in a b; do
        leaks=
        [ $r = a ] && leaks=leaks
        run $leaks "$zbwii" --frames 120 --fast --disc "$disc" --save "$scratch/save" --level "$first" \
            --level-trace "$scratch/$r.trace" --screenshot "$scratch/$r.png"
        expect_status $code 0 "--level, run $r"
        expect_has "$out" "zbwii: level $first: parts 0, state 4, level time "
        expect_has "$out" " s, result none"
        [ -f "$scratch/$r.trace" ] || fail "run $r wrote no level trace"
    done
    cmp -s "$scratch/a.trace" "$scratch/b.trace" || fail "two runs of the level gave different traces"
    cmp -s "$scratch/a.png" "$scratch/b.png" || fail "two runs of the level gave different pictures"
    # Button 1 stops the simulation as the start/stop button does: building again.
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' '60 0 sample hold 1' \
        '61 0 sample hold -' >"$scratch/stop.zbi"
    run "$zbwii" --frames 120 --fast --disc "$disc" --save "$scratch/save" --level "$first" --input "$scratch/stop.zbi"
    expect_status $code 0 "--level with a stop"
    expect_has "$out" "zbwii: level $first: parts 0, state 2, level time "
    # A level with parts, weightless so they stay where they are: every part
    # is in from the level's first traced step on, in a replay and in a run
    # by the clock (whose loader threads read the level while the game runs).
    cat >"$scratch/parts.json" <<'JSON'
{"version": 2, "theme": 8, "gravity": 2, "parts": [
  {"class": "ZBWiiTennisBall", "cell": [10, 12], "rest": "000000ffff"},
  {"class": "ZBWiiSuperBall", "cell": [14, 12], "rest": "000000ffff"},
  {"class": "ZBWiiTennisBall", "cell": [18, 14], "rest": "000000ffff"}]}
JSON
    run "$zblevel" build "$scratch/parts.json" "$scratch/parts.zbl"
    expect_status $code 0 "building the level with parts"
    for pace in "--frames 60 --fast" "--frames 300"; do
        leaks=
        [ "$pace" = "--frames 300" ] && leaks=leaks
        # shellcheck disable=SC2086 # the pace is two or three switches
        run $leaks "$zbwii" $pace --disc "$disc" --save "$scratch/save" --level "$scratch/parts.zbl" \
            --level-trace "$scratch/parts.trace"
        expect_status $code 0 "the level with parts ($pace)"
        expect_has "$out" "zbwii: level $scratch/parts.zbl: parts 3, state 4, level time "
        expect_lacks "$out" "still load"
        first_step=$(head -n 1 "$scratch/parts.trace" | cut -d ' ' -f 1)
        [ "$(grep -c "^$first_step " "$scratch/parts.trace")" = 3 ] || fail "not every part came in at once ($pace)"
    done
    # A remote connected from the start shows its pointer where it points,
    # though no front end showed it: the picture differs from the one
    # without a remote only around that point, three quarters across and
    # down the frame (480, 342).
    if command -v convert >/dev/null 2>&1; then
        printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0.5 0.5' >"$scratch/point.zbi"
        run "$zbwii" --frames 120 --fast --disc "$disc" --save "$scratch/save" --level "$first" \
            --input "$scratch/point.zbi" --screenshot "$scratch/point.png"
        expect_status $code 0 "--level with a remote pointing"
        # (the room's wall shows the simulation button's rim a shade apart)
        box=$(convert "$scratch/a.png" "$scratch/point.png" -compose difference -composite -fuzz 3% -trim \
            -format '%w %h %X %Y' info:)
        set -- $box
        [ $# = 4 ] || fail "no difference box: $box"
        w=$1 h=$2 x=${3#+} y=${4#+}
        [ "$w" -le 64 ] && [ "$h" -le 64 ] && [ $((x - 16)) -le 480 ] && [ $((x + w + 16)) -ge 480 ] &&
            [ $((y - 16)) -le 342 ] && [ $((y + h + 16)) -ge 342 ] ||
            fail "the pointer is not drawn at (480, 342): the pictures differ in $w x $h at ($x, $y)"
    else
        echo "skipped: the pointer's picture (ImageMagick is not installed)"
    fi
    # A level file that cannot be read stops the program before it starts,
    # with the system's reason.
    game --level "$scratch/none.zbl"
    expect_status $code 2 "a missing level"
    expect_has "$err" "zbwii: $scratch/none.zbl: cannot be read (No such file or directory)"
    expect_lacks "$out" "orvix"
    game --level "$scratch"
    expect_status $code 2 "a folder as the level"
    expect_has "$err" "zbwii: $scratch: cannot be read (not a regular file)"
    # The trace never goes over the level, another output or what is no regular file.
    cp "$first" "$scratch/copy.zbl"
    game --level "$scratch/copy.zbl" --level-trace "$scratch/./copy.zbl"
    expect_status $code 2 "the trace over the level"
    expect_has "$err" "are the same file"
    cmp -s "$first" "$scratch/copy.zbl" || fail "the level was changed"
    game --level "$first" --level-trace "$scratch/t" --input-trace "$scratch/t"
    expect_status $code 2 "the trace over another output"
    game --level "$first" --level-trace /dev/null
    expect_status $code 2 "the trace into a device"
    ;;
readme)
    # README and run list the switches the usage lists, and name none the
    # programs lack (besides the build tools' own).
    run "$zbwii" --help
    cp "$out" "$scratch/zbwii.usage"
    run "$ovstool" --help
    cp "$out" "$scratch/ovstool.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/README.md" || fail "README.md lacks the usage line: $line"
    done <"$scratch/zbwii.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/tools/README.md" || fail "tools/README.md lacks the usage line: $line"
    done <"$scratch/ovstool.usage"
    run leaks "$effectview" --help
    cp "$out" "$scratch/effectview.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/tools/README.md" || fail "tools/README.md lacks the usage line: $line"
    done <"$scratch/effectview.usage"
    run leaks "$uiview" --help
    cp "$out" "$scratch/uiview.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/tools/README.md" || fail "tools/README.md lacks the usage line: $line"
    done <"$scratch/uiview.usage"
    run leaks "$zblevel" --help
    cp "$out" "$scratch/zblevel.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/tools/README.md" || fail "tools/README.md lacks the usage line: $line"
    done <"$scratch/zblevel.usage"
    switches <"$scratch/zblevel.usage" >"$scratch/zblevel.switches"
    run leaks "$mailbox" --help
    cp "$out" "$scratch/mailbox.usage"
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$source_dir/tools/README.md" || fail "tools/README.md lacks the usage line: $line"
    done <"$scratch/mailbox.usage"
    switches <"$scratch/mailbox.usage" >"$scratch/mailbox.switches"
    switches <"$scratch/uiview.usage" >"$scratch/uiview.switches"
    switches <"$scratch/zbwii.usage" >"$scratch/zbwii.switches"
    switches <"$scratch/ovstool.usage" >"$scratch/ovstool.switches"
    switches <"$scratch/effectview.usage" >"$scratch/effectview.switches"
    grep '^#' "$source_dir/run" | switches >"$scratch/run.switches"
    cmp -s "$scratch/run.switches" "$scratch/zbwii.switches" ||
        fail "run's comment names $(tr '\n' ' ' <"$scratch/run.switches"), the usage $(tr '\n' ' ' <"$scratch/zbwii.switches")"
    for readme in README.md tools/README.md; do
        for switch in $(switches <"$source_dir/$readme"); do
            case $switch in --preset | --build | --gtest) continue ;; esac
            grep -qxF -- "$switch" "$scratch/zbwii.switches" "$scratch/ovstool.switches" \
                "$scratch/effectview.switches" "$scratch/uiview.switches" "$scratch/zblevel.switches" \
                "$scratch/mailbox.switches" || fail "$readme names $switch, which no program has"
        done
    done
    ;;
*)
    fail "no case \"$case_name\""
    ;;
esac
[ $status -eq 0 ] && echo "ok: $case_name"
exit $status
