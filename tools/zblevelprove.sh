#!/bin/sh
# The proof of a level: the level with its solution placed runs in the game
# (zbwii --level --fast) for its perfect time and a second more and must end
# solved; the level as a run starts it (its bin hidden) must not end solved
# in the same time. The solved level runs twice and the two runs must write
# the same level trace and report line (the same result at the same step)
# and end on the same picture: it holds the start level's parts and the solution's, so the start level
# runs once (a run is mostly the game's start-up under the sanitizers). The
# level's section of the levels configuration must hold the proven figures:
# "perfecttime" the solved run's level time rounded up to a whole second,
# "bonustime" five seconds more, "maxscore" 12 x (1 solved + the parts the
# solution leaves in the bin + the bonus objects + 2 for the perfect time).
# The last frame of the first solved run must show the level's parts.
# A level whose parts a player operates has a remotes script (zbwii --input,
# the player's pointing and buttons): every run gets it, the start level's
# too, so a level must not solve itself with that input either.
# Under the sanitizers only the first solved run ends with the leak check
# (half a second of processor time a run): the other runs, and the merge of
# the solution (which the build does too, with the check), take the same
# paths again.
# The levels the runs play are zblevel solve's of LEVEL.json and
# SOLUTION.json: made here, or, with --merged PREFIX REPORT, the ones the
# build made from the same two files with the same zblevel (PREFIX.solved.zbl,
# PREFIX.start.zbl, and REPORT, the report of the merges of the level's folder,
# which holds the level's line of counts among others).
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: zblevelprove.sh [--merged PREFIX REPORT] ZBWII ZBLEVEL LEVEL.json SOLUTION.json LEVELS.ini SECTION SCRATCH_DIR [INPUT]
merged=
if [ "${1-}" = --merged ]; then
    merged=$2
    report=$3
    shift 3
fi
zbwii=$1
zblevel=$2
source=$3
solution=$4
ini=$5
section=$6
scratch=$7
input=${8-}
status=0
fail() { echo "FAIL: $source: $*"; status=1; }
rm -rf "$scratch"
mkdir -p "$scratch"
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
# A script named but missing would prove the level without its player.
if [ -n "$input" ] && ! { [ -f "$input" ] && [ -r "$input" ]; }; then
    echo "FAIL: $source: the remotes script $input cannot be read"
    exit 1
fi

# The section's three keys ("key=value" lines after "[SECTION]").
value() {
    awk -v want="[$section]" -v key="$1" '
        /^\[/ { inside = ($0 == want) }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$ini"
}
perfect=$(value perfecttime)
bonus=$(value bonustime)
maxscore=$(value maxscore)
case "$perfect" in
    '' | *[!0-9.]*) echo "FAIL: $ini: [$section] has no perfecttime"; exit 1 ;;
esac

# ASAN_OPTIONS for a run without the leak check (its later setting counts).
noleaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if [ -n "$merged" ]; then
    for file in "$merged.solved.zbl" "$merged.start.zbl" "$report"; do
        [ -f "$file" ] || { echo "FAIL: $source: the build's $file is missing"; exit 1; }
    done
    cp "$merged.solved.zbl" "$scratch/solved.zbl"
    cp "$merged.start.zbl" "$scratch/start.zbl"
    awk -v level="$source: " 'index($0, level) == 1' "$report" >"$scratch/solve.out"
elif ! ASAN_OPTIONS=$noleaks "$zblevel" solve "$source" "$solution" "$scratch/solved.zbl" "$scratch/start.zbl" >"$scratch/solve.out" 2>"$scratch/solve.err"; then
    echo "FAIL: $source with $solution: $(grep -v 'no model\|no marker model' "$scratch/solve.err")"
    exit 1
fi
# "LEVEL: F fixed parts, B in the bin, S in the solution, K bonus objects"
set -- $(sed -n 's/.*: \([0-9]*\) fixed parts, \([0-9]*\) in the bin, \([0-9]*\) in the solution, \([0-9]*\) bonus objects$/\1 \2 \3 \4/p' "$scratch/solve.out")
[ $# = 4 ] || { echo "FAIL: $source: no summary from zblevel solve"; exit 1; }
binparts=$2
used=$3
bonusobjects=$4

frames=$(awk -v p="$perfect" 'BEGIN { printf "%d", 15 + (p + 1) * 60 }')
for run in solved.a solved.b start.a; do
    level=${run%.*}
    # The solved runs also keep their last frames.
    set --
    [ -n "$input" ] && set -- --input "$input"
    [ $level = solved ] && set -- "$@" --screenshot "$scratch/$run.png"
    leaks=$noleaks
    [ $run = solved.a ] && leaks=${ASAN_OPTIONS-}
    ASAN_OPTIONS=$leaks "$zbwii" --frames "$frames" --fast --disc "$disc" --save "$scratch/save" --level "$scratch/$level.zbl" \
        --level-trace "$scratch/$run.trace" "$@" >"$scratch/$run.out" 2>"$scratch/$run.err"
    code=$?
    [ "$code" = 0 ] || fail "$level run ${run#*.}: exit status $code: $(grep '^zbwii: ' "$scratch/$run.err" | head -n 3)"
    grep "^zbwii: level " "$scratch/$run.out" >"$scratch/$run.report"
    [ -s "$scratch/$run.report" ] || fail "$level run ${run#*.}: no report line"
    # A solution that does not solve its level proves nothing more.
    if [ $run = solved.a ] && ! grep -q ", result solved\$" "$scratch/solved.a.report"; then
        fail "not solved with its solution${input:+ and $input} within $perfect s and a second: $(cat "$scratch/solved.a.report")"
        exit 1
    fi
done
cmp -s "$scratch/solved.a.trace" "$scratch/solved.b.trace" ||
    fail "two runs of the solved level wrote different traces"
cmp -s "$scratch/solved.a.report" "$scratch/solved.b.report" ||
    fail "two runs of the solved level ended differently: $(cat "$scratch/solved.a.report" "$scratch/solved.b.report")"
cmp -s "$scratch/solved.a.png" "$scratch/solved.b.png" ||
    fail "two runs of the solved level ended on different pictures"

if grep -q ", result solved\$" "$scratch/start.a.report"; then
    fail "solves itself without its solution${input:+ (with $input)}: $(cat "$scratch/start.a.report")"
fi
time=$(sed -n 's/.*, level time \([0-9.]*\) s, result solved$/\1/p' "$scratch/solved.a.report")
if [ -n "$time" ]; then
    expected=$(awk -v t="$time" 'BEGIN { c = int(t); if (c < t) c++; if (c < 1) c = 1; print c }')
    awk -v a="$perfect" -v b="$expected" 'BEGIN { exit !(a + 0 == b + 0) }' ||
        fail "[$section] perfecttime is $perfect, the proof solved it at $time s (perfecttime $expected)"
    awk -v a="$bonus" -v b="$expected" 'BEGIN { exit !(a + 0 == b + 5) }' ||
        fail "[$section] bonustime is $bonus, not the perfect time $expected and five seconds"
    score=$((12 * (1 + binparts - used + bonusobjects + 2)))
    [ "$maxscore" = "$score" ] || fail "[$section] maxscore is $maxscore, the best score is $score"
fi
# The solved level's parts are drawn: the frame is more than the white the
# game clears it to (ImageMagick counts its colours where it is installed).
if command -v identify >/dev/null 2>&1; then
    colours=$(identify -format %k "$scratch/solved.a.png" 2>/dev/null)
    [ "${colours:-0}" -ge 8 ] || fail "the solved level's last frame shows ${colours:-no} colours, not its parts"
else
    echo "note: no ImageMagick: the colours of the solved level's frame are not counted"
fi
[ $status = 0 ] && echo "ok: proven, solved at $time s"
exit $status
