#!/bin/sh
# The editor's start button while a player holds a part: zbwii --level runs
# the three-belt level (its simulation starts at once), remote 0 stops it
# with button 1, picks the blue button (A over it) and presses 1 again. The
# start is refused with one line saying which remote holds a part; once the
# part is thrown away (B) or placed (a click), 1 starts the simulation.
# A click carries the part; a drag (A held down) does not, and a click after
# it places the part.
# Usage: editor_hands_test.sh ZBWII DISC SCRATCH
zbwii=$1
disc=$2
scratch=$3/editor-hands
status=0
rm -rf "$scratch"
mkdir -p "$scratch/save"
fail() {
    echo "FAIL: $*"
    status=1
}
refused='^Play mode: the simulation does not start while remote 0 holds a part (A places it, B throws it away)\.$'

# CASE|SAMPLES after the pointer reached the button|refusals logged|final state|parts|
# whether the button followed the pointer at step 150 (yes/no)
while IFS='|' read -r name samples refusals state parts moves; do
    {
        printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0.8' '30 0 sample hold 1' \
            '32 0 sample hold -' '60 0 sample pos -0.697 -0.386'
        echo "$samples" | tr ';' '\n'
    } >"$scratch/$name.zbi"
    "$zbwii" --disc "$disc" --save "$scratch/save" --fast --frames 300 \
        --level "$disc/Levels/mp/3/00.zbl" --input "$scratch/$name.zbi" --level-trace "$scratch/$name.trace" \
        >"$scratch/$name.out" 2>"$scratch/$name.err"
    code=$?
    [ $code -eq 0 ] || fail "$name: exit status $code: $(cat "$scratch/$name.err")"
    count=$(grep -c "$refused" "$scratch/$name.out")
    [ "$count" = "$refusals" ] || fail "$name: $count refused starts logged, not $refusals"
    grep -q "^zbwii: level .*: parts $parts, state $state," "$scratch/$name.out" ||
        fail "$name: $(grep '^zbwii: level' "$scratch/$name.out"), not parts $parts, state $state"
    # The blue button (the level's first part) where it stood, and after the pointer moved at step 150.
    before=$(sed -n 's/^99 0 ZBWiiPowerSocketButton \([^ ]* [^ ]*\) .*/\1/p' "$scratch/$name.trace")
    after=$(sed -n 's/^155 0 ZBWiiPowerSocketButton \([^ ]* [^ ]*\) .*/\1/p' "$scratch/$name.trace")
    if [ "$moves" = yes ]; then
        [ -n "$after" ] && [ "$after" != "$before" ] || fail "$name: the held button did not follow the pointer"
    elif [ -n "$after" ] && [ "$after" != "$before" ]; then
        fail "$name: the button moved ($before -> $after)"
    fi
done <<'CASES'
click-then-1|100 0 sample hold a;102 0 sample hold -;150 0 sample pos -0.5 -0.3;160 0 sample hold 1;162 0 sample hold -|1|2|33|yes
click-b-then-1|100 0 sample hold a;102 0 sample hold -;150 0 sample pos -0.5 -0.3;160 0 sample hold 1;162 0 sample hold -;200 0 sample hold b;202 0 sample hold -;240 0 sample hold 1;242 0 sample hold -|1|4|32|yes
drag-then-1|100 0 sample hold a;150 0 sample pos -0.5 -0.3;200 0 sample hold -;210 0 sample hold 1;212 0 sample hold -|1|2|33|no
drag-click-then-1|100 0 sample hold a;150 0 sample pos -0.5 -0.3;200 0 sample hold -;210 0 sample hold 1;212 0 sample hold -;220 0 sample hold a;222 0 sample hold -;240 0 sample hold 1;242 0 sample hold -|1|4|33|no
nothing-held|160 0 sample hold 1;162 0 sample hold -|0|4|33|no
CASES
[ $status -eq 0 ] && echo "ok: editor hands"
exit $status
