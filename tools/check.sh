#!/bin/bash
# Installs what korvel needs, builds it twice (optimised, and with AddressSanitizer
# and UndefinedBehaviorSanitizer), runs the whole test suite headless in both,
# runs the threaded tests under ThreadSanitizer, builds the fuzz targets with
# clang and runs each for a short time, and runs the benchmarks once, briefly.
#   KORVEL_FUZZ_SECONDS  seconds per fuzz target (default 20)
#   KORVEL_SKIP          space-separated steps to skip: sanitize tsan fuzz bench
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
FUZZ_SECONDS=${KORVEL_FUZZ_SECONDS:-20}
SKIP=" ${KORVEL_SKIP:-} "
source "$ROOT/tools/packages.sh"

# Every build of the check turns warnings into errors.
configure_and_build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DKORVEL_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS" -- --quiet
    echo "== built $dir ($(elapsed))"
}

PASSED=0
SKIPPED=0
STARTED=$SECONDS

# Prints how long the check has run, in minutes and seconds.
elapsed() {
    printf '%dm%02ds' $(((SECONDS - STARTED) / 60)) $(((SECONDS - STARTED) % 60))
}

# Keeps ctest's output short: every line that is not a plain pass, and a
# progress line every 100 tests.
show_progress() {
    awk '/^ *Start / { next }
         /Passed +[0-9.]+ sec$/ {
             if (match($0, /^ *[0-9]+\/[0-9]+/) && ++passed % 100 == 0) {
                 print "   " substr($0, RSTART, RLENGTH) " tests done"; fflush()
             }
             next
         }
         { print; fflush() }'
}

# Runs the suite of a build once, every test once, under one Xvfb that
# never resets (a reset between two windows refuses the next connection).
run_suite() {
    local dir=$1 log
    shift
    log="$dir/ctest.log"
    "$ROOT/tools/with_xvfb.sh" -screen 0 1024x768x24 -noreset -- \
        ctest --test-dir "$dir" -j "$JOBS" --output-on-failure "$@" 2>&1 | tee "$log" | show_progress || true
    local summary skipped
    summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' "$log" || true)
    [ -n "$summary" ] || { echo "== test suite failed in $dir ($(elapsed))"; exit 1; }
    skipped=$(grep -c '(Skipped)$' "$log" || true)
    PASSED=$((PASSED + ${summary##* } - skipped))
    SKIPPED=$((SKIPPED + skipped))
    echo "== ${summary##* } tests in $dir: $((${summary##* } - skipped)) passed, $skipped skipped ($(elapsed))"
}

# Options of single fuzz targets: the network readers take inputs past their
# 8 KiB line and 64 KiB request limits.
fuzz_options() {
    case $1 in
        HttpAnswerFuzz | ServerRequestFuzz) echo "-max_len=131072" ;;
    esac
}

run_fuzzers() {
    local dir=$1 target name work
    for target in "$dir"/fuzz/*Fuzz; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        work=$(mktemp -d)
        echo "== fuzzing $name for ${FUZZ_SECONDS}s"
        # shellcheck disable=SC2046
        "$target" $(fuzz_options "$name") -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=512 -detect_leaks=0 -print_final_stats=0 "$work" "$ROOT/fuzz/corpus/$name" > "$work.log" 2>&1 \
            || { tail -50 "$work.log"; exit 1; }
        tail -1 "$work.log"
        rm -rf "$work" "$work.log"
    done
}

export ALSOFT_DRIVERS=null
install_packages $GAME_PACKAGES $TEST_PACKAGES

echo "== optimised build, then its unit, window and program tests"
configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=ON -DKORVEL_BENCH=ON
run_suite build/release

echo "== image and file readers under valgrind"
valgrind -q --error-exitcode=1 build/release/tests/korvel_tests \
    --gtest_filter='ImageLoader*:DataPack*:XMLSimple*:ObjReader*:-*Death*' > build/release/valgrind.txt 2>&1 \
    || { tail -60 build/release/valgrind.txt; exit 1; }
tail -1 build/release/valgrind.txt

# The filters of the short benchmark run: each benchmark in a process of its
# own (a process holds one world and one region worker), and the frame
# benchmark at its nearest view of each world.
benchmark_filters() {
    build/release/bench/korvel_bench --benchmark_list_tests | grep -v '^BM_Frame/' | cut -d/ -f1 | sort -u \
        | sed 's/.*/^&(\/|$)/'
    echo '^BM_Frame/world:0/view:2/'
    echo '^BM_Frame/world:1/view:2/'
    echo '^BM_Frame/world:2/'
}

run_benchmarks() {
    local filter
    : > build/release/bench.txt
    for filter in $(benchmark_filters); do
        "$ROOT/tools/with_xvfb.sh" -screen 0 1024x768x24 -noreset -- \
            build/release/bench/korvel_bench --benchmark_min_time=0.01 --benchmark_filter="$filter" \
            >> build/release/bench.txt 2>&1 || return 1
    done
}

if [[ "$SKIP" != *" bench "* ]] && [ -x build/release/bench/korvel_bench ]; then
    echo "== benchmarks (short run, $(elapsed))"
    run_benchmarks || { tail -60 build/release/bench.txt; exit 1; }
    grep -E '^BM_' build/release/bench.txt | tail -80
fi

if [[ "$SKIP" != *" sanitize "* ]]; then
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
    configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
        -DKORVEL_SANITIZE=ON -DKORVEL_TESTS=ON -DKORVEL_BENCH=OFF
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build/sanitize
fi

if [[ "$SKIP" != *" tsan "* ]]; then
    echo "== ThreadSanitizer build (threaded tests)"
    cmake -S "$ROOT" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TSAN=ON \
        -DKORVEL_WARNINGS_AS_ERRORS=ON -DKORVEL_TESTS=ON -DKORVEL_BENCH=OFF >/dev/null
    cmake --build build/tsan -j "$JOBS" --target korvel_threaded_tests -- --quiet
    TSAN_OPTIONS=halt_on_error=1 run_suite build/tsan -L threaded
fi

if [[ "$SKIP" != *" fuzz "* ]]; then
    echo "== fuzz targets"
    configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    run_fuzzers build/fuzz
fi
echo "== all checks passed ($(elapsed))"
echo "checks: $PASSED passed, $SKIPPED skipped, 0 failed"
