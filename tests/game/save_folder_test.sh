#!/bin/sh
# The save folder as the program uses it: it deletes only its own temporary
# files, refuses outputs into the save and disc folders, keeps a second run
# off a folder in use, fails a run whose save failed, and heals a damaged
# profile that is chosen. One case per call; prints "FAIL: ..." for each fault
# and ends with 1 when there was one.
# Usage: save_folder_test.sh CASE ZBWII SCRATCH_DIR
case_name=$1
zbwii=$2
scratch=$3/save-folder-$case_name
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
out=$scratch/stdout
err=$scratch/stderr
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

. "$(dirname "$0")/expect.sh"
run() {
    "$@" >"$out" 2>"$err"
    code=$?
}
# A run that chooses a profile and lasts long enough for its saves.
profile_run() {
    run "$zbwii" --fast --frames 400 --disc "$disc" "$@"
}
# plant FILE: a file of the user's, its content its own name.
plant() {
    mkdir -p "$(dirname "$1")"
    printf '%s' "$1" >"$1"
}
expect_planted() {
    [ "$(cat "$1" 2>/dev/null)" = "$1" ] || fail "the user's file $1 was changed or deleted"
}
size_of() { wc -c <"$1" 2>/dev/null | tr -d ' '; }

case $case_name in
own-files-only)
    # Files that look like temporaries across the tree, a user's "tmp" and
    # lock file: start-up and a profile run leave every one as it was, and
    # delete the temporary an interrupted save of the program left.
    save=$scratch/home
    data=$save/title/zbwii/data
    planted="$save/.bashrc.backup $save/.gitconfig.backup $save/.config/app/.state.old123 $save/sub/tmp
        $save/sub/.prfl00.zbp.zbwii-new $save/tmp/notes.txt $save/tmp/.notes.txt.old $save/.zbwii-lock
        $data/.prfl00.zbp.a1B2c3 $data/.prfl05.zbp.zbwii-new $data/notes.txt"
    for file in $planted; do plant "$file"; done
    : >"$data/prfl00.zbp"
    plant "$data/.prfl00.zbp.zbwii-new"
    run "$zbwii" --fast --frames 1 --disc "$disc" --save "$save"
    expect_status $code 0 "the start-up"
    [ -e "$data/.prfl00.zbp.zbwii-new" ] && fail "the start-up left the temporary of prfl00.zbp"
    profile_run --save "$save" --profile 1
    expect_status $code 0 "the profile run"
    [ "$(size_of "$data/prfl01.zbp")" = 393216 ] || fail "the profile run saved no prfl01.zbp"
    for file in $planted; do expect_planted "$file"; done
    [ -e "$save/tmp/banner.bin" ] && fail "the banner's temporary file stays"
    # A file where the layout's scratch folder goes stays too; the banner
    # cannot be saved, which fails the run, naming the file.
    save=$scratch/blocked
    plant "$save/tmp"
    profile_run --save "$save" --profile 0
    expect_status $code 1 "a file in the scratch folder's place"
    expect_planted "$save/tmp"
    expect_has "$err" "zbwii: $save/tmp/banner.bin: could not be saved"
    ;;
outputs)
    # An output into the save folder or the disc folder is refused before
    # anything starts, however its path leads there; nothing there changes.
    save=$scratch/save
    mydisc=$scratch/disc
    data=$save/title/zbwii/data
    plant "$data/prfl01.zbp"
    plant "$mydisc/Parts/crate.ovs"
    # The HOME menu's storages, without which the game does not start.
    mkdir -p "$mydisc/Tools"
    cp "$disc"/Tools/hbm*.ovs "$disc/Tools/homebuttonmenu.ovs" "$mydisc/Tools/"
    mkdir -p "$scratch/elsewhere"
    ln -s "$mydisc/Parts" "$scratch/parts-link"
    ln -s "$data/prfl01.zbp" "$scratch/profile-link"
    while IFS='|' read -r switch path folder; do
        run "$zbwii" --fast --frames 1 --save "$save" --disc "$mydisc" $switch "$path" --log "$scratch/ok.log"
        expect_status $code 2 "$switch $path"
        expect_has "$err" "cannot be written: it lies in the $folder folder"
        [ -e "$scratch/ok.log" ] && fail "$switch $path: the run opened its log"
        rm -f "$scratch/ok.log"
    done <<EOF
--screenshot|$data/prfl01.zbp|save
--screenshot|$scratch/profile-link|save
--level-trace|$mydisc/Parts/crate.ovs|disc
--level-trace|$scratch/parts-link/crate.ovs|disc
--input-trace|$scratch/elsewhere/../save/new.txt|save
--rumble-log|$save/./title/../rumble.txt|save
--audio|$mydisc/new.wav|disc
--speaker-audio|$data/speaker|save
EOF
    run "$zbwii" --fast --frames 1 --save "$save" --disc "$mydisc" --log "$data/prfl01.zbp"
    expect_status $code 2 "--log into a profile"
    expect_planted "$data/prfl01.zbp"
    expect_planted "$mydisc/Parts/crate.ovs"
    [ -n "$(find "$scratch" -name 'new*' -o -name 'rumble*' -o -name 'speaker*')" ] && fail "a refused output was made"
    # An output beside the folders is written.
    run "$zbwii" --fast --frames 1 --save "$save" --disc "$mydisc" --log "$scratch/elsewhere/run.log"
    expect_status $code 0 "an output beside the folders"
    ;;
second-run)
    # A second run on a save folder in use stops before anything starts;
    # once the first has ended the folder is free again, its lock file gone.
    save=$scratch/save
    "$zbwii" --frames 100000 --disc "$disc" --save "$save" >"$scratch/first.out" 2>"$scratch/first.err" &
    first=$!
    i=0
    while [ $i -lt 600 ] && [ ! -e "$save/.zbwii-lock" ]; do sleep 0.1; i=$((i + 1)); done
    # The file is locked as soon as it is made.
    sleep 1
    run "$zbwii" --fast --frames 1 --disc "$disc" --save "$save" --log "$scratch/second.log"
    expect_status $code 2 "a second run"
    expect_has "$err" "zbwii: the save folder \"$save\" is in use by another run of zbwii"
    [ -e "$scratch/second.log" ] && fail "the second run opened its log"
    kill -TERM $first
    wait $first
    expect_status $? 0 "the first run"
    [ -e "$save/.zbwii-lock" ] && fail "the first run left its lock file"
    run "$zbwii" --fast --frames 1 --disc "$disc" --save "$save"
    expect_status $code 0 "a run after the first"
    ;;
failed-save)
    # A profile that cannot be saved fails the run, named on stderr; the
    # others are saved.
    save=$scratch/save
    data=$save/title/zbwii/data
    mkdir -p "$data/prfl02.zbp"
    profile_run --save "$save" --profile 0
    expect_status $code 1 "a profile that cannot be saved"
    expect_has "$err" "zbwii: $data/prfl02.zbp: could not be saved"
    expect_has "$err" "the profile file \"$data/prfl02.zbp\" cannot be created"
    [ "$(size_of "$data/prfl01.zbp")" = 393216 ] || fail "prfl01.zbp was not saved"
    ;;
damaged-profile)
    # A damaged profile is named by its host file at every start until it is
    # chosen; chosen, it is saved afresh and the next start is quiet. A
    # damaged profile not chosen is never written, with the banner missing too.
    save=$scratch/save
    data=$save/title/zbwii/data
    profile_run --save "$save" --profile 0
    expect_status $code 0 "the first run"
    printf 'x' | dd of="$data/prfl03.zbp" bs=1 seek=1000 conv=notrunc 2>/dev/null
    for n in 1 2; do
        profile_run --save "$save" --profile 0
        expect_has "$err" "the profile file \"$data/prfl03.zbp\" is damaged"
        expect_lacks "$err" "save:/"
    done
    profile_run --save "$save" --profile 3
    expect_status $code 0 "choosing a damaged profile"
    profile_run --save "$save" --profile 0
    [ -s "$err" ] && fail "the start after choosing the damaged profile wrote to stderr: $(head -n 3 "$err")"
    # Without the banner, choosing a profile writes the banner and the
    # profiles, but not a damaged one that was not chosen.
    printf 'x' | dd of="$data/prfl02.zbp" bs=1 seek=1000 conv=notrunc 2>/dev/null
    cp "$data/prfl02.zbp" "$scratch/prfl02.damaged"
    rm "$data/banner.bin"
    profile_run --save "$save" --profile 1
    expect_status $code 0 "choosing a profile without the banner"
    cmp -s "$data/prfl02.zbp" "$scratch/prfl02.damaged" || fail "a damaged profile not chosen was written"
    [ "$(size_of "$data/banner.bin")" = 61600 ] || fail "the banner was not made again"
    # A sparse file beyond 2 GiB is named too large, and chosen, made a profile.
    rm "$data/prfl04.zbp"
    dd if=/dev/null of="$data/prfl04.zbp" bs=1 seek=3000000000 2>/dev/null
    profile_run --save "$save" --profile 4
    expect_status $code 0 "choosing a profile file of 3 GB"
    expect_has "$err" "the profile file \"$data/prfl04.zbp\" is too large to be a profile"
    [ "$(size_of "$data/prfl04.zbp")" = 393216 ] || fail "prfl04.zbp was not saved afresh"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
exit $status
