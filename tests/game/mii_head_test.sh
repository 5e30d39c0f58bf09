#!/bin/sh
# A Mii figure's head as a player sees it: a level holding one figure on a
# board, run as profile 0 and kept as a picture. A fresh profile names no
# face, so the head wears default face 0's skin (a warm tone, red above green
# above blue); two such runs give the same picture byte for byte. Then
# profile 0 is given the create id of a blue-skinned face and the save folder
# a Mii database (console/mii.txt) holding that face: the picture changes
# only where the head is, and there to the blue face's colour.
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: mii_head_test.sh ZBWII ZBLEVEL SCRATCH_DIR
zbwii=$1
zblevel=$2
scratch=$3/mii-head
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
cat >"$scratch/mii.json" <<'LEVEL'
{
  "order": "little",
  "version": 2,
  "theme": 4,
  "name": "Mii Head",
  "description": "A Mii figure stands on a board.",
  "parts": [
    {"class": "ZBWiiBoard", "cell": [32, 20], "flags": 4, "rest": "000040000000ffff"},
    {"class": "ZBWiiMii", "cell": [32, 22], "flags": 4, "rest": "4000"}
  ]
}
LEVEL
"$zblevel" build "$scratch/mii.json" "$scratch/mii.zbl" >/dev/null || { echo "FAIL: the level is not built"; exit 1; }

# run NAME: 120 steps of the level as profile 0 on the save folder NAME-save.
# The save data is made first: on a folder without it, choosing the profile
# saves the banner and every profile behind the saving notice, which would
# stand over the picture.
run() {
    [ -d "$scratch/$1-save/title" ] || "$zbwii" --disc "$disc" --save "$scratch/$1-save" --profile 0 --frames 200 \
        --fast >/dev/null 2>&1 || { echo "FAIL: run $1: the save data was not made"; status=1; }
    "$zbwii" --disc "$disc" --save "$scratch/$1-save" --profile 0 --level "$scratch/mii.zbl" --frames 120 --fast \
        --screenshot "$scratch/$1.png" >"$scratch/$1.out" 2>&1
    code=$?
    [ "$code" = 0 ] || { echo "FAIL: run $1: exit status $code"; status=1; }
    if grep -q '\[Error\]\|\[Warning\]' "$scratch/$1.out"; then
        echo "FAIL: run $1 logged: $(grep '\[Error\]\|\[Warning\]' "$scratch/$1.out" | head -3)"
        status=1
    fi
}

# One byte, written at an offset of a file, given as a number 0 to 255.
put_byte() {
    printf "\\$(printf '%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

u32() { od -An -tu1 -j"$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

run default
run again
cmp -s "$scratch/default.png" "$scratch/again.png" || { echo "FAIL: two runs gave different pictures"; status=1; }

# Profile 0 takes the id a0 00 00 00 00 00 00 ff: the profile's file is a
# 93-byte header (a version byte, then twelve big-endian section sizes ...)
# and its sections, the Mii id opening the third written (after the level
# progress and the awards); the file ends in the complement of the standard
# CRC-32 of the bytes before it, big-endian (gzip keeps the standard CRC-32
# of what it packs, little-endian, in its trailer).
cp -r "$scratch/default-save" "$scratch/blue-save"
profile=$scratch/blue-save/title/zbwii/data/prfl00.zbp
if [ ! -f "$profile" ]; then
    echo "FAIL: the run saved no profile 0"
    exit 1
fi
size=$(wc -c <"$profile")
misc=$((93 + $(u32 "$profile" 1) + $(u32 "$profile" 5)))
put_byte "$profile" "$misc" 160
put_byte "$profile" $((misc + 7)) 255
set -- $(head -c $((size - 4)) "$profile" | gzip -c | tail -c 8 | head -c 4 | od -An -tu1)
put_byte "$profile" $((size - 4)) $((255 - $4))
put_byte "$profile" $((size - 3)) $((255 - $3))
put_byte "$profile" $((size - 2)) $((255 - $2))
put_byte "$profile" $((size - 1)) $((255 - $1))
mkdir -p "$scratch/blue-save/console"
printf '%s\n' '# slot id name creator packed skin' '0 a0000000000000ff "Blue" "Test" 0x0 2040e0' \
    >"$scratch/blue-save/console/mii.txt"
run blue

# The pixels that differ: each a warm tone in the default run and a blue one
# in the other, and enough of them to be a head.
for name in default blue; do
    convert "$scratch/$name.png" -depth 8 txt:- | sed -n 's/^\([0-9]*\),\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p' \
        >"$scratch/$name.txt"
done
paste -d ' ' "$scratch/default.txt" "$scratch/blue.txt" | awk '
    $3 != $8 || $4 != $9 || $5 != $10 {
        changed++
        if (!($3 > $4 && $4 > $5)) warm_wrong++
        if (!($10 > $9 && $10 > $8)) blue_wrong++
    }
    END {
        if (changed < 20) print "FAIL: only " changed + 0 " pixels changed with the face"
        else if (warm_wrong || blue_wrong) print "FAIL: of " changed " changed pixels " warm_wrong + 0 " are not warm in the default run, " blue_wrong + 0 " not blue with the blue face"
        else print "head pixels: " changed
    }' >"$scratch/result.txt"
cat "$scratch/result.txt"
grep -q '^FAIL' "$scratch/result.txt" && status=1
[ $status = 0 ] && echo "ok: Mii head"
exit $status
