#!/bin/sh
# A trigger zone's level run by the game as a user runs a level file: a
# tennis ball falls 3.5 units into a zone wired to a level end of type 0,
# which solves the level as the ball comes in; two runs write the same level
# trace byte for byte. The
# level is made from its JSON form by the levels tool.
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: zone_test.sh ZBWII ZBLEVEL FIXTURE_DIR SCRATCH_DIR
zbwii=$1
zblevel=$2
fixtures=$3
scratch=$4/zone-levels
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
level=$scratch/zonesolves.zbl
if ! "$zblevel" build "$fixtures/zonesolves.json" "$level" >"$scratch/build.out" 2>&1; then
    echo "FAIL: zonesolves.json was not built: $(cat "$scratch/build.out")"
    exit 1
fi
for run in a b; do
    "$zbwii" --frames 200 --fast --disc "$disc" --save "$scratch/save" --level "$level" \
        --level-trace "$scratch/$run.trace" >"$scratch/$run.out" 2>"$scratch/$run.err"
    code=$?
    [ "$code" = 0 ] || { echo "FAIL: run $run: exit status $code"; status=1; }
    # The ball reaches the zone 0.42 s after the start (3.5 units at 39.24).
    grep -q "^zbwii: level $level: parts [0-9]*, state [0-9]*, level time 0\.4[0-9] s, result solved\$" \
        "$scratch/$run.out" ||
        { echo "FAIL: run $run: not solved as the ball came in: $(grep 'zbwii: level' "$scratch/$run.out")"; status=1; }
    [ -s "$scratch/$run.trace" ] || { echo "FAIL: run $run wrote no level trace"; status=1; }
done
cmp -s "$scratch/a.trace" "$scratch/b.trace" || { echo "FAIL: two runs gave different level traces"; status=1; }
[ $status = 0 ] && echo "ok: zone levels"
exit $status
