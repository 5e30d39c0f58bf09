#!/bin/sh
# The mailbox tool on save folders of its own: the console's id, the roster,
# posted level messages and the refused kinds' fields, delivery from one
# save folder's send box to another's receive box, wrong arguments (exit 2,
# nothing written) and a save folder held by a run (exit 2, left alone).
# Usage: mailbox_test.sh MAILBOX SCRATCH_DIR
mailbox=$1
dir=$2/mailbox-test
status=0
rm -rf "$dir"
mkdir -p "$dir"
fail() {
    echo "FAIL: $*"
    status=1
}
# expect STATUS COMMAND...: runs the tool, its output in $dir/out and $dir/err.
expect() {
    want=$1
    shift
    "$mailbox" "$@" >"$dir/out" 2>"$dir/err"
    got=$?
    [ "$got" -eq "$want" ] || fail "mailbox $*: exit $got, not $want ($(head -1 "$dir/err"))"
}
box=$dir/save/console/nwc24
printf abc >"$dir/abc.bin"

# The console's id: the default, then set.
expect 0 id "$dir/save"
[ "$(cat "$dir/out")" = 1000000000000001 ] || fail "default id: $(cat "$dir/out")"
expect 0 id "$dir/save" 3333
expect 0 id "$dir/save"
[ "$(cat "$dir/out")" = 3333 ] || fail "id after setting: $(cat "$dir/out")"

# The roster: slots in order, a pending friend, a friend id only once.
expect 0 friends "$dir/save" add Anna 2222 0102030405060708
expect 0 friends "$dir/save" add Ben 4444 pending
expect 1 friends "$dir/save" add Cleo 2222
expect 2 friends "$dir/save" add "Thirteen char" 5555
expect 0 friends "$dir/save"
printf '%s\n' '0 "Anna" 2222 0102030405060708 established' '1 "Ben" 4444 0000000000000000 pending' >"$dir/want"
cmp -s "$dir/out" "$dir/want" || fail "roster: $(cat "$dir/out")"

# The level message by default: type 1, the game's title, the check value
# of the level ("abc": 3403398717) and two attachments, the thumbnail
# 32768 bytes.
expect 0 post "$dir/save" --from 2222 --level "$dir/abc.bin" --thumb-colour 3080ff
[ "$(cat "$dir/out")" = "recv/00000001.msg: message 1, 32871 bytes" ] || fail "post: $(cat "$dir/out")"
# The thumbnail's first DXT1 block starts with the colour's big-endian RGB565 (3080ff).
[ "$(od -An -tx1 -j 103 -N 2 "$box/recv/00000001.msg" | tr -d ' \n')" = 341f ] ||
    fail "thumbnail texel $(od -An -tx1 -j 103 -N 2 "$box/recv/00000001.msg")"
# The refused kinds.
expect 0 post "$dir/save" --from 2222 --level "$dir/abc.bin" --title ABCD
expect 0 post "$dir/save" --from 2222 --level "$dir/abc.bin" --type 2 --attachments 3 --text 'x
y'
expect 0 list "$dir/save" recv
cat >"$dir/want" <<'EOF'
recv 1: from 2222 to 3333, title RQXE, type 1, 32871 bytes, subject "Zorbix Wii - Level", text "3403398717", 2 attachments (3 bytes type 00030000, 32768 bytes type 00030000), level check 3403398717
recv 2: from 2222 to 3333, title ABCD, type 1, 32871 bytes, subject "Zorbix Wii - Level", text "3403398717", 2 attachments (3 bytes type 00030000, 32768 bytes type 00030000), level check 3403398717
recv 3: from 2222 to 3333, title RQXE, type 2, 65640 bytes, subject "Zorbix Wii - Level", text "x\ny", 3 attachments (3 bytes type 00030000, 32768 bytes type 00030000, 32768 bytes type 00030000), level check 3403398717
EOF
cmp -s "$dir/out" "$dir/want" || fail "list: $(cat "$dir/out")"
# A broken message file is listed with the reason; other files are not listed.
printf 'NWCMxx' >"$box/recv/00000009.msg"
printf 'note' >"$box/recv/notes.txt"
expect 0 list "$dir/save" recv
grep -qx 'recv 9: broken: unknown version' "$dir/out" || fail "broken file: $(tail -1 "$dir/out")"
[ "$(wc -l <"$dir/out")" -eq 4 ] || fail "list shows $(wc -l <"$dir/out") lines"

# Wrong arguments: exit 2, nothing made.
for args in "" "post $dir/new --level $dir/abc.bin" "post $dir/new --from 1 --level $dir/abc.bin --thumb-colour 12345" \
    "post $dir/new --from 1 --level $dir/abc.bin --attachments 9" "post $dir/new --from 1 --level $dir/abc.bin --title ABC" \
    "list $dir/new both" "id $dir/new 0" "deliver $dir/new" "friends $dir/new remove Anna"; do
    # shellcheck disable=SC2086
    expect 2 $args
done
[ -e "$dir/new" ] && fail "a refused command made its save folder"
expect 1 post "$dir/save" --from 2222 --level "$dir/missing.bin"
expect 1 post "$dir/save" --from 2222 --level "$dir"

# Delivery: FROM's messages for TO's console move to TO's receive box, a
# message for another console stays.
expect 0 id "$dir/from" 2222
expect 0 id "$dir/to" 4444
mkdir -p "$dir/from/console/nwc24/send"
expect 0 post "$dir/from" --from 1 --level "$dir/abc.bin"
mv "$dir/from/console/nwc24/recv/00000001.msg" "$dir/sent.msg"
# Addressed to 4444 from 2222, as a commit in FROM makes it (the sender
# at offset 20, the recipient at 28, big-endian), and a second one, id 2,
# for console 7777.
# patch FILE OFFSET BYTES: writes the bytes (octal escapes) over the file.
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }
sent=$dir/from/console/nwc24/send
cp "$dir/sent.msg" "$sent/00000001.msg"
patch "$sent/00000001.msg" 20 '\000\000\000\000\000\000\010\256\000\000\000\000\000\000\021\134'
cp "$sent/00000001.msg" "$sent/00000002.msg"
patch "$sent/00000002.msg" 8 '\000\000\000\002'
patch "$sent/00000002.msg" 34 '\036\141'
expect 0 deliver "$dir/from" "$dir/to"
[ "$(cat "$dir/out")" = "send 1 -> recv 1
1 delivered" ] || fail "deliver: $(cat "$dir/out")"
expect 0 list "$dir/to" recv
grep -q '^recv 1: from 2222 to 4444, title RQXE, type 1' "$dir/out" || fail "delivered: $(cat "$dir/out")"
expect 0 list "$dir/from" send
grep -q '^send 2: from 2222 to 7777' "$dir/out" || fail "the message for another console moved: $(cat "$dir/out")"
[ "$(wc -l <"$dir/out")" -eq 1 ] || fail "the delivered message stayed in the send box"
expect 2 deliver "$dir/from" "$dir/from"

# A save folder held by a run: refused with exit 2, its lock file left.
: >"$dir/save/.zbwii-lock"
flock "$dir/save/.zbwii-lock" sh -c "\"$mailbox\" list \"$dir/save\" >\"$dir/out\" 2>\"$dir/err\"; echo \$? >\"$dir/held\""
[ "$(cat "$dir/held")" = 2 ] || fail "a held folder: exit $(cat "$dir/held")"
grep -q 'is in use by a run of zbwii' "$dir/err" || fail "a held folder: $(cat "$dir/err")"
[ -e "$dir/save/.zbwii-lock" ] || fail "the run's lock file was deleted"
# Free again, the tool takes it and leaves the file that was there.
expect 0 list "$dir/save" recv
[ -e "$dir/save/.zbwii-lock" ] || fail "the lock file the tool did not make was deleted"
rm "$dir/save/.zbwii-lock"
expect 0 list "$dir/save" recv
[ -e "$dir/save/.zbwii-lock" ] && fail "the tool left its own lock file"

[ $status -eq 0 ] && echo "ok: mailbox"
exit $status
