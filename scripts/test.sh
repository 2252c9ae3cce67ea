#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (plain and under ASan/UBSan), the reader's fuzz target for a
# bounded time, the exe's import table, the end-to-end tests of the real exe under Wine, and the benchmarks once
# in their quick mode. Runs every stage even when one fails; ends with one line counting tests passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

bash scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
failures=()
log_dir=$root/build/test-logs
mkdir -p "$log_dir"

stage() {  # stage NAME COMMAND...: runs one check that counts as one test
    local name=$1
    shift
    echo "== $name"
    if "$@" >"$log_dir/$name.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
        tail -n 60 "$log_dir/$name.log"
    fi
}

counted() {  # counted NAME LOG STATUS: adds a suite's own "N passed, N failed" counts
    local name=$1 log=$2 status=$3 line p f
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        failed=$((failed + 1))
        failures+=("$name (no count)")
        tail -n 60 "$log"
        return
    fi
    p=$(sed -E 's/^([0-9]+) passed.*/\1/' <<<"$line")
    f=$(sed -E 's/^[0-9]+ passed, ([0-9]+) failed.*/\1/' <<<"$line")
    passed=$((passed + p))
    failed=$((failed + f))
    if [ "$f" -ne 0 ] || [ "$status" -ne 0 ]; then
        failures+=("$name")
        [ "$f" -eq 0 ] && failed=$((failed + 1))
        tail -n 80 "$log"
    fi
    echo "   $line"
}

ctest_suite() {  # ctest_suite PRESET: unit tests of one native build, counted one by one
    local preset=$1 log="$log_dir/unit-$1.log" status
    echo "== unit tests ($preset)"
    { cmake --preset "$preset" && cmake --build --preset "$preset"; } >"$log_dir/build-$preset.log" 2>&1 || {
        failed=$((failed + 1)); failures+=("build $preset"); tail -n 60 "$log_dir/build-$preset.log"; return; }
    ctest --preset "$preset" -j"$(nproc)" >"$log" 2>&1
    status=$?
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    if [ -z "$line" ]; then total=0; bad=1; fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$status" -ne 0 ] && { failures+=("unit tests ($preset)"); tail -n 80 "$log"; }
    echo "   $line"
}

ctest_suite native
ctest_suite sanitize

fuzz() {
    cmake --preset fuzz && cmake --build --preset fuzz || return 1
    local corpus=$root/build/fuzz/corpus
    rm -rf "$corpus" && mkdir -p "$corpus" && cp tests/fuzz/corpus/* "$corpus"/ 2>/dev/null
    ./build/fuzz/tests/fuzz_reader -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$root/build/fuzz/" "$corpus"
}
stage fuzz-reader fuzz

cross() { cmake --preset cross && cmake --build --preset cross; }
stage build-exe cross

imports() {  # a 32-bit GUI exe that loads shell32 only by name at start-up, and needs no DLL beyond Windows' own
    local exe=build/cross/launcher.exe dump
    dump=$(i686-w64-mingw32-objdump -p "$exe") || return 1
    grep -q 'file format pei-i386' <<<"$dump" || { echo "not a 32-bit PE"; return 1; }
    grep -Eq 'Subsystem[[:space:]]+0+2' <<<"$dump" || { echo "not the GUI subsystem"; return 1; }
    local dlls
    dlls=$(grep -i 'DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
    echo "imports: $dlls"
    grep -qx 'shell32.dll' <<<"$dlls" && { echo "shell32.dll is in the import table"; return 1; }
    local dll
    for dll in $dlls; do
        case $dll in kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|advapi32.dll) ;;
        *) echo "imports $dll, which Windows does not ship"; return 1 ;;
        esac
    done
}
stage exe-imports imports

if [ -f build/cross/launcher.exe ] && [ -x tests/e2e/run.sh ]; then
    echo "== end-to-end tests under Wine"
    LAUNCHER_EXE=$root/build/cross/launcher.exe bash tests/e2e/run.sh >"$log_dir/e2e.log" 2>&1
    counted e2e "$log_dir/e2e.log" $?
else
    failed=$((failed + 1)); failures+=("e2e (not built)")
fi

if [ -x scripts/bench-quick.sh ]; then
    stage benchmarks-quick bash scripts/bench-quick.sh
fi

[ ${#failures[@]} -gt 0 ] && printf 'failed: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
