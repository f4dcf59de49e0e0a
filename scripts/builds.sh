# Sourced by scripts/test.sh and scripts/e2e.sh: how the trees are configured and how the fuzz
# targets run, so that both scripts test the same builds.

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Line tables are all a sanitizer report needs, and they cost far less to compile and link than
# full debug information. The test executables' own files are compiled without optimisation
# (the libraries keep -O1): that halves their cost and tests as much. Each library parses the
# standard headers that most of its files include once (the plain build, without, still checks
# that every file includes what it uses). The benchmarks are left out: they only measure.
# ccache keeps its cache outside the clone (~/.cache/ccache); the sloppiness lets it cache files
# built with the precompiled headers, and in depend mode it takes a file's headers from the
# compiler's dependency list instead of running the preprocessor first, so that a miss (every
# file on a fresh machine) costs little more than no cache.
kova_launcher=()
if command -v ccache >/dev/null; then
    kova_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    export CCACHE_DEPEND=true
fi
# Ninja keeps both cores busy to the end of a build (make waits for a target's libraries before
# it compiles the target's own files); make when ninja is not installed.
kova_generator=Ninja
command -v ninja >/dev/null || kova_generator="Unix Makefiles"

kova_configure() { # build directory, then options
    local dir=$1
    shift
    # A tree that another generator made starts afresh.
    grep -qs "^CMAKE_GENERATOR:INTERNAL=$kova_generator\$" "$dir/CMakeCache.txt" || rm -rf "$dir"
    cmake -S . -B "$dir" -G "$kova_generator" -DCMAKE_BUILD_TYPE=Debug -DKOVA_PRECOMPILE_LIBRARIES=ON \
        -DKOVA_BENCHMARKS=OFF "${kova_launcher[@]}" "$@" >/dev/null
}

# AddressSanitizer + UndefinedBehaviorSanitizer with clang-14, every file instrumented for
# libFuzzer, so the same tree holds the fuzz targets. LLVM's linker links it several times
# faster than the GNU one.
kova_configure_asan() {
    # A tree that an older script configured with g++ starts afresh.
    grep -qs "CMAKE_CXX_COMPILER:.*clang++-14" build/asan/CMakeCache.txt || rm -rf build/asan
    kova_configure build/asan -DKOVA_SANITIZE=fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKOVA_TEST_CXX_FLAGS=-O0 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
}

kova_configure_tsan() {
    kova_configure build/tsan -DKOVA_SANITIZE=tsan -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKOVA_TEST_CXX_FLAGS=-O0
}

# Runs every fuzz target of build/asan for the given seconds, all at once (each gets one libFuzzer
# process), starting from its seeds; each one's output goes to build/asan/<target>.log and a
# finding to build/asan/<target>-crash-... (or leak-, timeout-, oom-). Prints one line per target;
# fails when any target failed.
kova_fuzz_runs() { # seconds
    local seconds=$1 source name corpus failed=0 i
    local sources=(tests/*/fuzz/*.cpp) pids=()
    [ -e "${sources[0]}" ] || return 0
    for source in "${sources[@]}"; do
        name=$(basename "$source" .cpp)
        corpus="build/asan/corpus/$name"
        rm -rf "$corpus" && mkdir -p "$corpus"
        cp "${source%.cpp}"/* "$corpus"/
        echo "Fuzzing $name for $seconds s"
        "build/asan/tests/$name" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="build/asan/$name-" "$corpus" 2>"build/asan/$name.log" &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        name=$(basename "${sources[$i]}" .cpp)
        if wait "${pids[$i]}"; then
            echo "$name: $(grep -E '^stat::(number_of_executed_units|new_units_added)' "build/asan/$name.log" | tr '\n' ' ')"
        else
            echo "$name failed:"
            tail -n 40 "build/asan/$name.log"
            failed=1
        fi
    done
    [ "$failed" -eq 0 ]
}
