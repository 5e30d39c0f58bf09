# The checks the program's shell tests share; a script sets status=0 and
# sources this file (". DIR/expect.sh"), then ends with "exit $status".
fail() {
    echo "FAIL: $*"
    status=1
}
# has FILE TEXT: the file holds the text (a fixed string).
has() { grep -qF -- "$2" "$1"; }
expect_has() { has "$1" "$2" || fail "$(basename "$1") lacks: $2"; }
expect_lacks() { ! has "$1" "$2" || fail "$(basename "$1") holds: $2"; }
expect_status() { [ "$1" = "$2" ] || fail "exit status $1, not $2 ($3)"; }
