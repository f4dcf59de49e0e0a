#!/usr/bin/env bash
# Installs what the build needs, builds the tree twice and runs the tests:
# every test under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# suites labelled "threads" under ThreadSanitizer as well. The fuzz targets
# are also built with clang and libFuzzer, and each gets a bounded run
# (FUZZ_SECONDS, 60 by default) starting from its seeds; the sanitizer
# build replays the seeds as ordinary tests.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev python3-hl7 python3-aiosmtpd libssl-dev)
packages+=(libexpat1-dev)                   # the XML parser
packages+=(curl)                            # the independent HTTP client of the web server tests
packages+=(clang-14 libclang-rt-14-dev)     # the fuzz build (libFuzzer)
source scripts/packages.sh
kova_install_packages "${packages[@]}"

jobs=$(nproc)
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

for kind in asan tsan; do
    cmake -S . -B "build/$kind" -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE="$kind" \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
    cmake --build "build/$kind" -j "$jobs"
done

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=fuzz -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
shopt -s nullglob
for source in tests/*/fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    corpus="build/fuzz/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    cp "${source%.cpp}"/* "$corpus"/
    echo "Fuzzing $name for ${FUZZ_SECONDS:-60} s"
    "build/fuzz/tests/$name" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/" "$corpus" 2>"build/fuzz/$name.log" ||
        { tail -n 40 "build/fuzz/$name.log"; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added)' "build/fuzz/$name.log"
done

(cd build/asan && ctest --output-on-failure -j "$jobs")
(cd build/tsan && ctest --output-on-failure -j "$jobs" -L threads)
