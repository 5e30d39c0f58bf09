#!/bin/sh
# ./run and ./test on a copy of the two scripts in a scratch tree, with the
# set-up, CMake, ctest and the program replaced by stand-ins that log their
# calls: the program runs in the caller's folder with the caller's arguments
# (a relative output path is the caller's), and CMake is configured only when
# the build folder is not configured yet or the presets are newer.
# Usage: run_scripts_test.sh SOURCE_DIR SCRATCH
source_dir=$1
scratch=$2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
rm -rf "$scratch"
mkdir -p "$scratch/tree/scripts" "$scratch/bin" "$scratch/elsewhere/sub" || exit 1
tree=$scratch/tree
log=$scratch/calls.log
cp "$source_dir/run" "$source_dir/test" "$tree/" || exit 1
echo '{}' >"$tree/CMakePresets.json"
cat >"$tree/scripts/setup" <<STUB
#!/bin/sh
echo "setup \$*" >>"$log"
STUB
# The stand-in CMake "configures" a preset by making its build folder with a
# cache and a build file, and "builds" by logging; the program prints where
# it runs and what it got.
cat >"$scratch/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$* in \$(pwd)" >>"$log"
if [ "\$1" = --preset ]; then
    mkdir -p "build/\$2/tests"
    touch "build/\$2/CMakeCache.txt" "build/\$2/build.ninja"
    printf '#!/bin/sh\necho "zbwii in \$(pwd): \$*"\n' >"build/\$2/zbwii"
    chmod +x "build/\$2/zbwii"
fi
STUB
cat >"$scratch/bin/ctest" <<STUB
#!/bin/sh
echo "ctest \$* in \$(pwd)" >>"$log"
STUB
chmod +x "$tree/run" "$tree/test" "$tree/scripts/setup" "$scratch/bin/cmake" "$scratch/bin/ctest"
PATH=$scratch/bin:$PATH
export PATH

configures() {
    grep -c "^cmake --preset $1 " "$log"
}

# A fresh tree: the first ./run configures, the second does not; both run
# the program in the caller's folder with its arguments as given.
: >"$log"
out=$(cd "$scratch/elsewhere/sub" && ../../tree/run --screenshot here.png --frames 2) || fail "./run failed"
[ "$out" = "zbwii in $scratch/elsewhere/sub: --screenshot here.png --frames 2" ] ||
    fail "./run ran the program as: $out"
[ "$(configures release)" = 1 ] || fail "a fresh ./run configured $(configures release) times"
grep -q "^setup release" "$log" || fail "./run did not call the set-up for release"
grep -q "^cmake --build --preset release in $tree\$" "$log" || fail "./run did not build in the tree"
: >"$log"
out=$(cd "$scratch/elsewhere" && "$tree/run" --version) || fail "a second ./run failed"
[ "$out" = "zbwii in $scratch/elsewhere: --version" ] || fail "a second ./run ran the program as: $out"
[ "$(configures release)" = 0 ] || fail "a configured ./run configured again"
grep -q "^cmake --build --preset release" "$log" || fail "a configured ./run did not build"
# Presets newer than the cache, or a build folder without its build file:
# configured again.
sleep 1
touch "$tree/CMakePresets.json"
: >"$log"
(cd "$scratch/elsewhere" && "$tree/run" >/dev/null) || fail "./run after the presets changed failed"
[ "$(configures release)" = 1 ] || fail "changed presets: ./run configured $(configures release) times"
rm "$tree/build/release/build.ninja"
: >"$log"
(cd "$scratch/elsewhere" && "$tree/run" >/dev/null) || fail "./run without build.ninja failed"
[ "$(configures release)" = 1 ] || fail "no build file: ./run configured $(configures release) times"

# ./test: the same rule for the sanitizer build; ctest gets the arguments.
: >"$log"
(cd "$scratch/elsewhere" && "$tree/test" -R Storage) || fail "./test failed"
[ "$(configures asan)" = 1 ] || fail "a fresh ./test configured $(configures asan) times"
grep -q "^ctest --preset asan -R Storage in $tree\$" "$log" || fail "./test ran ctest as: $(grep ^ctest "$log")"
: >"$log"
(cd "$scratch/elsewhere" && "$tree/test" -R Storage) || fail "a second ./test failed"
[ "$(configures asan)" = 0 ] || fail "a configured ./test configured again"

[ $status -eq 0 ] && echo "ok: run-scripts"
exit $status
