#!/bin/sh
# A friend's level message as a user meets it before the inbox exists: a
# level made into a profile slot's image by the levels tool, posted into a
# save folder's receive box by the mailbox tool and listed with the level's
# check value as its text; a replay of 600 steps on that save folder starts
# and ends the message service without an error line, exits with 0 and
# leaves the box as it was (nothing lists it before the inbox opens).
# Prints "FAIL: ..." for each fault and ends with 1 when there was one.
# Usage: mailbox_user_test.sh ZBWII ZBLEVEL MAILBOX FIXTURE_DIR SCRATCH_DIR
zbwii=$1
zblevel=$2
mailbox=$3
fixtures=$4
scratch=$5/mailbox-user
status=0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*"
    status=1
}
disc=$(cd "$(dirname "$zbwii")" && pwd -P)/disc
save=$scratch/save
"$zblevel" build --image "$fixtures/clockends.json" "$scratch/level.img" >"$scratch/build.out" 2>&1 ||
    fail "the level image was not built: $(cat "$scratch/build.out")"
"$mailbox" post "$save" --from 2222 --level "$scratch/level.img" --thumb-colour 3080ff >"$scratch/post.out" 2>&1 ||
    fail "post: $(cat "$scratch/post.out")"
"$mailbox" list "$save" recv >"$scratch/before" 2>&1 || fail "list: $(cat "$scratch/before")"
grep -q "^recv 1: from 2222 to 1000000000000001, title RQXE, type 1, .*, text \"[0-9]*\", 2 attachments (.*), level check [0-9]*\$" \
    "$scratch/before" || fail "the message listed: $(cat "$scratch/before")"
text=$(sed -n 's/.*text "\([0-9]*\)".*/\1/p' "$scratch/before")
shown=$(sed -n 's/.*level check \([0-9]*\)$/\1/p' "$scratch/before")
[ -n "$text" ] && [ "$text" = "$shown" ] || fail "text $text, level check $shown"
# The check value is the complement of the level image's CRC-32 (gzip's trailer holds the CRC).
crc=$(gzip -c <"$scratch/level.img" | tail -c 8 | od -An -tu4 -N4 | tr -d ' ')
[ "$text" = $((4294967295 - crc)) ] || fail "text $text for the level's CRC-32 $crc"
cp "$save/console/nwc24/recv/00000001.msg" "$scratch/message.before"

"$zbwii" --save "$save" --disc "$disc" --frames 600 --fast >"$scratch/run.out" 2>"$scratch/run.err"
code=$?
[ "$code" = 0 ] || fail "zbwii: exit status $code"
[ -s "$scratch/run.err" ] && fail "zbwii wrote errors: $(head -3 "$scratch/run.err")"
grep -qi "error" "$scratch/run.out" && fail "zbwii logged an error: $(grep -i -m1 error "$scratch/run.out")"
"$mailbox" list "$save" recv >"$scratch/after" 2>&1
cmp -s "$scratch/before" "$scratch/after" || fail "the box changed: $(cat "$scratch/after")"
cmp -s "$scratch/message.before" "$save/console/nwc24/recv/00000001.msg" || fail "the message file changed"
[ -e "$save/.zbwii-lock" ] && fail "a lock file was left"

[ $status -eq 0 ] && echo "ok: mailbox user"
exit $status
