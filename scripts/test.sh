#!/usr/bin/env bash
# Installs what the build needs, builds the tree twice and runs the tests: every test under
# AddressSanitizer + UndefinedBehaviorSanitizer (built with clang-14, every file instrumented for
# libFuzzer, so the same tree holds the fuzz targets), and the suites labelled "threads" under
# ThreadSanitizer (built with g++, which also holds the code to g++'s warnings). The fuzz targets
# all run at once for a bounded time (FUZZ_SECONDS, 30 by default) starting from their seeds, and
# ctest replays the seeds as ordinary tests.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev python3-hl7 python3-aiosmtpd libssl-dev)
packages+=(libexpat1-dev)                   # the XML parser
packages+=(curl)                            # the independent HTTP client of the web server tests
packages+=(chromium)                        # the browser that the page suites drive (tests/support/browser.py)
packages+=(clang-14 libclang-rt-14-dev)     # the AddressSanitizer build and its fuzz targets (libFuzzer)
packages+=(ccache)                          # a second run on the same machine recompiles only what changed
source scripts/packages.sh
kova_install_packages "${packages[@]}"

jobs=$(nproc)
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Line tables are all a sanitizer report needs, and they cost far less to compile and link than
# full debug information. The test executables' own files are compiled without optimisation
# (the libraries keep -O1): that halves their cost and tests as much. ccache keeps its cache
# outside the clone (~/.cache/ccache); the sloppiness lets it cache files built with the
# precompiled headers.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
configure() { # build directory, then options
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" "$@" >/dev/null
}
phase() { echo "== $1: $(date +%T) (${SECONDS} s since the start)"; }

phase "AddressSanitizer build"
# A tree that an older script configured with g++ starts afresh.
grep -qs "CMAKE_CXX_COMPILER:.*clang++-14" build/asan/CMakeCache.txt || rm -rf build/asan
configure build/asan -DKOVA_SANITIZE=fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKOVA_TEST_CXX_FLAGS=-O0
cmake --build build/asan -j "$jobs"

# Only the test executables (and what they run) carry "threads" suites.
phase "ThreadSanitizer build"
configure build/tsan -DKOVA_SANITIZE=tsan -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKOVA_TEST_CXX_FLAGS=-O0
test_targets=()
for folder in tests/*/; do
    folder=$(basename "$folder")
    [ "$folder" = support ] || [ "$folder" = e2e ] || test_targets+=("test_$folder")
done
cmake --build build/tsan -j "$jobs" --target "${test_targets[@]}"

phase "fuzz runs"
shopt -s nullglob
fuzz_sources=(tests/*/fuzz/*.cpp)
# The targets share the cores: each gets one libFuzzer process, all running at once.
pids=()
for source in "${fuzz_sources[@]}"; do
    name=$(basename "$source" .cpp)
    corpus="build/asan/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    cp "${source%.cpp}"/* "$corpus"/
    echo "Fuzzing $name for ${FUZZ_SECONDS:-30} s"
    "build/asan/tests/$name" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 \
        -artifact_prefix="build/asan/$name-" "$corpus" 2>"build/asan/$name.log" &
    pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
    name=$(basename "${fuzz_sources[$i]}" .cpp)
    if wait "${pids[$i]}"; then
        echo "$name: $(grep -E '^stat::(number_of_executed_units|new_units_added)' "build/asan/$name.log" | tr '\n' ' ')"
    else
        echo "$name failed:"
        tail -n 40 "build/asan/$name.log"
        failed=1
    fi
done
[ "$failed" -eq 0 ]

phase "tests under AddressSanitizer"
(cd build/asan && ctest --output-on-failure -j "$jobs")
phase "threads suites under ThreadSanitizer"
(cd build/tsan && ctest --output-on-failure -j "$jobs" -L threads)
phase "done"
