#!/bin/sh
# The README's examples of running tests by name: each "./test -R WORD" it
# shows must pick tests, and only tests whose names hold WORD; the storage
# example must pick the storage suites.
# Usage: test_by_name.sh README BUILD_DIR
readme=$1
build=$2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
examples=$(grep -o '\./test -R [A-Za-z0-9_.]*' "$readme" | awk '{ print $3 }' | sort -u)
[ -n "$examples" ] || fail "$readme shows no \"./test -R\" example"
for word in $examples; do
    names=$(ctest --test-dir "$build" -N -R "$word" | sed -n 's/^ *Test *#[0-9]*: //p')
    [ -n "$names" ] || fail "./test -R $word picks no test"
    for name in $names; do
        case $name in *"$word"*) ;; *) fail "./test -R $word picks $name" ;; esac
    done
    echo "./test -R $word: $(echo "$names" | wc -l) entries"
done
# Entries run several suites each ("test_engine_core.StorageTest,StrTest").
ctest --test-dir "$build" -N -R Storage | grep -Eq 'test_engine_core\.([A-Za-z0-9_/]+,)*StorageTest(,|$)' ||
    fail "./test -R Storage picks no entry of test_engine_core that runs StorageTest"
[ $status -eq 0 ] && echo "ok: test-by-name"
exit $status
