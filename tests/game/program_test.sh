#!/bin/sh
# The programs as a user meets them: help, wrong switches, the disc and save
# folders, the log file, and the usage texts against the README and the run
# script. One case per call; prints "FAIL: ..." for each fault and ends with 1
# when there was one.
# Usage: program_test.sh CASE ZBWII OVSTOOL SOURCE_DIR SCRATCH_DIR
case_name=$1
zbwii=$2
ovstool=$3
source_dir=$4
scratch=$5/program-$case_name
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
out=$scratch/stdout
err=$scratch/stderr

fail() {
    echo "FAIL: $*"
    status=1
}
# has FILE TEXT: the file holds the text (a fixed string).
has() { grep -qF -- "$2" "$1"; }
expect_has() { has "$1" "$2" || fail "$(basename "$1") lacks: $2"; }
expect_lacks() { ! has "$1" "$2" || fail "$(basename "$1") holds: $2"; }
expect_status() { [ "$1" = "$2" ] || fail "exit status $1, not $2 ($3)"; }
# run PROGRAM ARGS...: runs it with stdout and stderr apart; sets code.
run() {
    "$@" >"$out" 2>"$err"
    code=$?
}
# A short run of the game with its own folders, unless the arguments give others.
game() { run "$zbwii" --frames 1 --fast "$@"; }
# png_bytes FILE: the distinct byte values of a PNG picture's rows (filter
# bytes included), one per line: its IDAT chunks joined, the zlib stream
# inflated by gzip behind a gzip header (gzip only misses the trailer).
png_bytes() {
    pos=8
    : >"$1.zlib"
    while :; do
        len=$(od -An -tu1 -j$pos -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        [ -n "$len" ] || break
        type=$(dd if="$1" bs=1 skip=$((pos + 4)) count=4 2>/dev/null)
        [ "$type" = IDAT ] && dd if="$1" bs=1 skip=$((pos + 8)) count="$len" 2>/dev/null >>"$1.zlib"
        [ "$type" = IEND ] && break
        pos=$((pos + 12 + len))
    done
    { printf '\037\213\010\000\000\000\000\000\000\003'; tail -c +3 "$1.zlib"; } | gzip -dc 2>/dev/null |
        od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' | sort -u
}
# The switches a text names ("--word"), one per line.
switches() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

case $case_name in
help)
    for help in --help -h; do
        run "$zbwii" $help
        expect_status $code 0 "zbwii $help"
        [ -s "$err" ] && fail "zbwii $help wrote to stderr: $(cat "$err")"
        head -n 1 "$out" | grep -qx 'usage: zbwii \[SWITCH...\]' || fail "zbwii $help: stdout does not start with the usage"
        for switch in --disc --save --frames --fast --aspect --tv --input --rumble-log --input-trace --log --help --version; do
            grep -q -- "^  $switch" "$out" || fail "zbwii $help lists no $switch"
        done
        expect_lacks "$out" "orvix core"
        run "$ovstool" $help
        expect_status $code 0 "ovstool $help"
        [ -s "$err" ] && fail "ovstool $help wrote to stderr: $(cat "$err")"
        head -n 1 "$out" | grep -qx 'usage: ovstool COMMAND ARGUMENTS...' || fail "ovstool $help: no usage on stdout"
    done
    # --version gives the version of the banner a run logs.
    game --disc "$scratch" --save "$scratch/save"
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
    while IFS='|' read -r reason args; do
        eval "set -- $args"
        run "$zbwii" "$@"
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
EOF
    while IFS='|' read -r reason args; do
        eval "set -- $args"
        run "$ovstool" "$@"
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
    game --disc "$scratch" --save "$scratch/typo/a/b"
    expect_status $code 0 "a save folder below a missing one"
    expect_has "$err" "[Error] The save folder \"$scratch/typo/a/b\" cannot be used: the folder above it, \"$scratch/typo/a\", does not exist"
    expect_has "$err" "continuing without saves (give another with --save DIR)"
    expect_has "$out" "Save folder: none, continuing without saves."
    [ -e "$scratch/typo" ] && fail "a mistyped save path was created"
    # A file, and a folder nothing can be written to.
    : >"$scratch/file"
    for folder in "$scratch/file" "$scratch/file/sub" /proc; do
        game --disc "$scratch" --save "$folder"
        expect_status $code 0 "save folder $folder"
        expect_has "$err" "[Error] The save folder \"$folder\" cannot be used: "
        expect_has "$err" "continuing without saves"
    done
    # Only the last level is created, once.
    game --disc "$scratch" --save "$scratch/save/"
    expect_status $code 0 "a new save folder"
    expect_has "$out" "Save folder: \"$scratch/save\" (created)"
    [ -s "$err" ] && fail "a usable save folder wrote to stderr: $(cat "$err")"
    game --disc "$scratch" --save "$scratch/save"
    expect_has "$out" "Save folder: \"$scratch/save\""
    expect_lacks "$out" "(created)"
    # No home at all.
    run env -u HOME -u XDG_DATA_HOME "$zbwii" --frames 1 --fast --disc "$scratch"
    expect_status $code 0 "no HOME"
    expect_has "$err" "[Error] No save folder: neither XDG_DATA_HOME nor HOME is set; continuing without saves (give one with --save DIR)."
    # The default follows XDG_DATA_HOME and is made with its parents.
    run env XDG_DATA_HOME="$scratch/data" "$zbwii" --frames 1 --fast --disc "$scratch"
    expect_has "$out" "Save folder: \"$scratch/data/zbwii/save\" (created)"
    run env XDG_DATA_HOME="$scratch/file" "$zbwii" --frames 1 --fast --disc "$scratch"
    expect_has "$err" "[Error] The save folder \"$scratch/file/zbwii/save\" cannot be used: its folders cannot be created"
    ;;
disc)
    for folder in "$scratch/missing" "$scratch/file"; do
        : >"$scratch/file"
        game --disc "$folder" --save "$scratch/save"
        expect_status $code 0 "disc folder $folder"
        expect_has "$out" "Disc folder: \"$folder\""
        expect_has "$out" "[Warning] The disc folder \"$folder\" cannot be used: "
    done
    expect_has "$out" "it is not a folder"
    # A relative folder is shown whole.
    (cd "$scratch" && "$zbwii" --frames 1 --fast --disc ./missing/.. --save "$scratch/save" >"$out" 2>"$err")
    expect_has "$out" "Disc folder: \"$scratch\""
    expect_lacks "$out" "[Warning]"
    # The default lies beside the program, wherever the run starts.
    (cd / && "$zbwii" --frames 1 --fast --save "$scratch/save" >"$out" 2>"$err")
    expect_has "$out" "Disc folder: \"$(cd "$(dirname "$zbwii")" && pwd -P)/disc\""
    ;;
log)
    log=$scratch/zbwii.log
    game --disc "$scratch" --save "$scratch/save" --log "$log"
    expect_status $code 0 "--log"
    head -n 1 "$log" | grep -q '^==== zbwii log started [0-9-]* [0-9:]* ====$' || fail "the log file does not start with its start line"
    for line in "---- orvix Version" "[Init] Command line: --frames 1 --fast --disc $scratch --save $scratch/save --log $log" \
        "Disc folder: \"$scratch\"" "Save folder: \"$scratch/save\" (created)" "Application: Exiting..." "[Exit] orvix core shut down."; do
        expect_has "$log" "$line"
        expect_has "$out" "$line"
    done
    # A second run appends.
    game --disc "$scratch" --save "$scratch/save" --log "$log"
    [ "$(grep -c '^==== zbwii log started' "$log")" = 2 ] || fail "a second run did not append to the log file"
    [ "$(grep -c 'orvix core shut down' "$log")" = 2 ] || fail "the log file lacks the second run"
    # Error lines reach stderr and the log file; the rest stays on stdout.
    game --disc "$scratch" --save "$scratch/none/x" --log "$log"
    expect_has "$err" "[Error] The save folder"
    expect_has "$log" "[Error] The save folder"
    expect_lacks "$err" "[Init]"
    # A log file that cannot be opened stops the program before it starts.
    game --log "$scratch/none/zbwii.log"
    expect_status $code 2 "a log file in a missing folder"
    expect_has "$err" "zbwii: $scratch/none/zbwii.log: cannot be written"
    expect_lacks "$out" "orvix"
    ;;
screenshot)
    # Nothing presents yet: the frame on show after the last step is black,
    # at the frame buffer's width and lines of the television format.
    shot=$scratch/shot.png
    run "$zbwii" --frames 2 --fast --disc "$scratch" --save "$scratch/save" --screenshot "$shot"
    expect_status $code 0 "--screenshot"
    [ -s "$err" ] && fail "--screenshot wrote to stderr: $(cat "$err")"
    [ -f "$shot" ] || fail "no picture written"
    [ "$(od -An -tx1 -N8 "$shot" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the picture is no PNG"
    [ "$(od -An -tu1 -j16 -N8 "$shot" | tr -s ' ')" = " 0 0 2 128 0 0 1 200" ] || fail "the picture is not 640 x 456"
    [ "$(png_bytes "$shot" | tr '\n' ' ')" = "0 " ] || fail "the picture is not black"
    # A picture that cannot be written fails the run, naming the file.
    run "$zbwii" --frames 1 --fast --disc "$scratch" --save "$scratch/save" --screenshot "$scratch/none/shot.png"
    expect_status $code 1 "--screenshot into a missing folder"
    expect_has "$err" "zbwii: $scratch/none/shot.png: cannot be written"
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
    switches <"$scratch/zbwii.usage" >"$scratch/zbwii.switches"
    switches <"$scratch/ovstool.usage" >"$scratch/ovstool.switches"
    grep '^#' "$source_dir/run" | switches >"$scratch/run.switches"
    cmp -s "$scratch/run.switches" "$scratch/zbwii.switches" ||
        fail "run's comment names $(tr '\n' ' ' <"$scratch/run.switches"), the usage $(tr '\n' ' ' <"$scratch/zbwii.switches")"
    for readme in README.md tools/README.md; do
        for switch in $(switches <"$source_dir/$readme"); do
            case $switch in --preset | --build | --gtest) continue ;; esac
            grep -qxF -- "$switch" "$scratch/zbwii.switches" "$scratch/ovstool.switches" ||
                fail "$readme names $switch, which neither program has"
        done
    done
    ;;
*)
    fail "no case \"$case_name\""
    ;;
esac
[ $status -eq 0 ] && echo "ok: $case_name"
exit $status
