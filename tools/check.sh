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

PACKAGES="libglut-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libopenal-dev libalut-dev
  libvorbis-dev libogg-dev libpng-dev libjpeg-dev libxml2-dev liblua5.1-0-dev lua5.1 xvfb xauth
  imagemagick xdotool x11-utils x11-apps mesa-utils sox vorbis-tools pkg-config cmake ninja-build g++
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev valgrind iproute2 fonts-dejavu-core
  fonts-dejavu-extra"

missing_packages() {
    local package
    for package in $PACKAGES; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' || echo "$package"
    done
}

install_packages() {
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -n "${missing// /}" ] || return 0
    echo "== installing: $missing"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "== cannot install: not root and no sudo; run as root"; exit 1; }
        sudo=sudo
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || { echo "== cannot install: apt-get update failed (no network?)"; exit 1; }
    $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null \
        || { echo "== cannot install: apt-get install $missing failed"; exit 1; }
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] || { echo "== still missing after install: $missing"; exit 1; }
}

configure_and_build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS" -- --quiet
}

PASSED=0
run_suite() {
    local dir=$1 log
    shift
    log="$dir/ctest.log"
    # On a two-core machine Xvfb now and then turns a window's connection away
    # (freeglut: "failed to open display"): a failed test gets one more run.
    xvfb-run -a -s "-screen 0 1024x768x24" \
        ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --repeat until-pass:2 "$@" 2>&1 | tee "$log" \
        | grep -v '^ *Start ' \
        | grep -v 'Passed *[0-9.]* sec$' || true
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' "$log" || true)
    [ -n "$summary" ] || { echo "== test suite failed in $dir"; exit 1; }
    PASSED=$((PASSED + ${summary##* }))
}

run_fuzzers() {
    local dir=$1 target name work
    for target in "$dir"/fuzz/*Fuzz; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        work=$(mktemp -d)
        echo "== fuzzing $name for ${FUZZ_SECONDS}s"
        "$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
            -print_final_stats=0 "$work" "$ROOT/fuzz/corpus/$name" > "$work.log" 2>&1 \
            || { tail -50 "$work.log"; exit 1; }
        tail -1 "$work.log"
        rm -rf "$work" "$work.log"
    done
}

export ALSOFT_DRIVERS=null
install_packages

echo "== optimised build"
configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/release

echo "== image and file readers under valgrind"
valgrind -q --error-exitcode=1 build/release/tests/korvel_tests \
    --gtest_filter='ImageLoader*:DataPack*:XMLSimple*:ObjReader*:-*Death*' > build/release/valgrind.txt 2>&1 \
    || { tail -60 build/release/valgrind.txt; exit 1; }
tail -1 build/release/valgrind.txt

if [[ "$SKIP" != *" bench "* ]] && [ -x build/release/bench/korvel_bench ]; then
    echo "== benchmarks (short run)"
    xvfb-run -a -s "-screen 0 1024x768x24" \
        build/release/bench/korvel_bench --benchmark_min_time=0.01 > build/release/bench.txt 2>&1 \
        || { cat build/release/bench.txt; exit 1; }
    tail -n +1 build/release/bench.txt | grep -v '^\*\*\*WARNING' | tail -40
fi

if [[ "$SKIP" != *" sanitize "* ]]; then
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
    configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
        -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build/sanitize
fi

# Test suites whose code runs threads of its own.
THREADED_TESTS='^(Thread|NetworkThread|NetworkThreadDeath|Server|ServerDeath|Connection|Network|RegionWorker|RegionWorkerDeath)Test\.'
if [[ "$SKIP" != *" tsan "* ]]; then
    echo "== ThreadSanitizer build (threaded tests)"
    cmake -S "$ROOT" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TSAN=ON \
        -DKORVEL_BENCH=OFF >/dev/null
    cmake --build build/tsan -j "$JOBS" --target korvel_tests -- --quiet
    TSAN_OPTIONS=halt_on_error=1 run_suite build/tsan -R "$THREADED_TESTS"
fi

if [[ "$SKIP" != *" fuzz "* ]]; then
    echo "== fuzz targets"
    configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    run_fuzzers build/fuzz
fi
echo "== all checks passed"
echo "checks: $PASSED passed, 0 failed"
