#!/bin/sh
# Levels of the signal sinks run by the game as a user runs a level file:
# a clock set to 0:02 wired to a level end of type 0 solves the level within
# 300 steps; the same clock whose input is wired to a switch that never
# turns on (its own input has no wire) keeps waiting, and the level ends
# with no result. Both levels are weightless, so the parts stay where they
# are placed. Each level is made from its JSON form by the levels tool.
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: run_test.sh ZBWII ZBLEVEL FIXTURE_DIR SCRATCH_DIR
zbwii=$1
zblevel=$2
fixtures=$3
scratch=$4/sink-levels
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
for case in "clockends 3 solved" "clockwaits 5 none"; do
    set -- $case
    level=$scratch/$1.zbl
    if ! "$zblevel" build "$fixtures/$1.json" "$level" >"$scratch/$1.build" 2>&1; then
        echo "FAIL: $1.json was not built: $(cat "$scratch/$1.build")"
        status=1
        continue
    fi
    "$zbwii" --frames 300 --fast --disc "$disc" --save "$scratch/save" --level "$level" >"$scratch/$1.out" 2>"$scratch/$1.err"
    code=$?
    [ "$code" = 0 ] || { echo "FAIL: $1: exit status $code"; status=1; }
    # Every part came in, and the run ended as the level says.
    grep -q "^zbwii: level $level: parts $2, .*, result $3\$" "$scratch/$1.out" ||
        { echo "FAIL: $1: not $2 parts with result $3: $(grep 'zbwii: level' "$scratch/$1.out")"; status=1; }
done
[ $status = 0 ] && echo "ok: sink levels"
exit $status
