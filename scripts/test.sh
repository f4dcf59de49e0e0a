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
packages+=(ninja-build lld-14)              # the builds' scheduler and the AddressSanitizer build's linker
source scripts/packages.sh
kova_install_packages "${packages[@]}"

jobs=$(nproc)
source scripts/builds.sh
phase() { echo "== $1: $(date +%T) (${SECONDS} s since the start)"; }

phase "AddressSanitizer build"
kova_configure_asan
cmake --build build/asan -j "$jobs"

# Only the test executables (and what they run) carry "threads" suites.
phase "ThreadSanitizer build"
kova_configure_tsan
test_targets=()
for folder in tests/*/; do
    folder=$(basename "$folder")
    [ "$folder" = support ] || [ "$folder" = e2e ] || test_targets+=("test_$folder")
done
cmake --build build/tsan -j "$jobs" --target "${test_targets[@]}"

phase "fuzz runs"
kova_fuzz_runs "${FUZZ_SECONDS:-30}"

phase "tests under AddressSanitizer"
(cd build/asan && ctest --output-on-failure -j "$jobs")
phase "threads suites under ThreadSanitizer"
(cd build/tsan && ctest --output-on-failure -j "$jobs" -L threads)
phase "done"
