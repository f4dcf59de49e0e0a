#!/usr/bin/env bash
# The long end-to-end checks, run by hand: every suite of tests/e2e in its long form against a
# build without sanitizers (build/release, as scripts/run.sh builds it) and then against the
# AddressSanitizer build (build/asan, as scripts/test.sh builds it), then every fuzz target for
# E2E_FUZZ_SECONDS (600) each, all at once. Writes build/e2e-report.txt and exits non-zero when
# anything failed.
#
# The long forms, from the environment: E2E_ROAD_ROUNDS (10), E2E_CHANGES_SECONDS (600),
# E2E_KILL_ROUNDS (30), E2E_FORMS_SECONDS (600); a suite not named here gets E2E_ROUNDS (10) and
# E2E_SECONDS (600). E2E_BUILDS ("release asan") chooses the builds, E2E_BUILD_JOBS (3) the
# compile jobs.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgmock-dev libssl-dev libexpat1-dev python3 python3-hl7 python3-aiosmtpd)
packages+=(chromium clang-14 libclang-rt-14-dev ccache ninja-build lld-14)
source scripts/packages.sh
kova_install_packages "${packages[@]}" || exit 1
source scripts/builds.sh

jobs=${E2E_BUILD_JOBS:-3}
report=build/e2e-report.txt
mkdir -p build/e2e-logs
lines=("End-to-end checks of $(git rev-parse --short HEAD 2>/dev/null || echo "this tree"), $(date -u '+%F %T') UTC")
failed=0

long_form() { # suite name
    case $1 in
    test_roads) echo --rounds "${E2E_ROAD_ROUNDS:-10}" ;;
    test_changes) echo --seconds "${E2E_CHANGES_SECONDS:-600}" ;;
    test_kill) echo --rounds "${E2E_KILL_ROUNDS:-30}" ;;
    test_form_fuzz) echo --seconds "${E2E_FORMS_SECONDS:-600}" ;;
    test_lost_acks) echo --rounds "${E2E_LOST_ACKS_ROUNDS:-10}" ;;
    *) echo --rounds "${E2E_ROUNDS:-10}" --seconds "${E2E_SECONDS:-600}" ;;
    esac
}

build_tree() { # release or asan
    if [ "$1" = release ]; then
        [ -e build/release/CMakeCache.txt ] || cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build build/release -j "$jobs" --target kova kovams_installation bridge_installation_settings hl7engine
    else
        kova_configure_asan && cmake --build build/asan -j "$jobs"
    fi
}

for build in ${E2E_BUILDS:-release asan}; do
    echo "== $build build: $(date +%T)"
    if ! build_tree "$build"; then
        lines+=("$build: the build failed")
        failed=1
        continue
    fi
    for suite in tests/e2e/test_*.py; do
        name=$(basename "$suite" .py)
        log="build/e2e-logs/$build-$name.txt"
        options=$(long_form "$name")
        echo "== $build $name $options: $(date +%T)"
        start=$SECONDS
        # shellcheck disable=SC2086
        if /usr/bin/python3 -B -W error::ResourceWarning "$suite" --build "build/$build" $options >"$log" 2>&1; then
            result=pass
        else
            result=FAIL
            failed=1
            tail -n 30 "$log"
        fi
        figures=$(sed -n 's/^e2e-summary //p' "$log" | tr '\n' ' ')
        lines+=("$build $name ($options): $result in $((SECONDS - start)) s; ${figures:-no figures} (log: $log)")
        echo "${lines[-1]}"
    done
done

echo "== fuzz runs: $(date +%T)"
if [ -x build/asan/tests/$(basename "$(ls tests/*/fuzz/*.cpp | head -n 1)" .cpp) ] || build_tree asan; then
    touch build/e2e-logs/fuzz-start
    kova_fuzz_runs "${E2E_FUZZ_SECONDS:-600}" || failed=1
    for source in tests/*/fuzz/*.cpp; do
        name=$(basename "$source" .cpp)
        fuzz_stat() { sed -n "s/^stat::$1: *//p" "build/asan/$name.log" | tail -n 1; }
        findings=$(find build/asan -maxdepth 1 -name "$name-*" -newer build/e2e-logs/fuzz-start | tr '\n' ' ')
        lines+=("fuzz $name (${E2E_FUZZ_SECONDS:-600} s): $(fuzz_stat number_of_executed_units) executions, $(fuzz_stat new_units_added) new units, findings: ${findings:-none}")
    done
else
    lines+=("fuzz: the ASan build failed")
    failed=1
fi

lines+=("Result: $([ "$failed" -eq 0 ] && echo pass || echo FAIL)")
printf '%s\n' "${lines[@]}" >"$report"
cat "$report"
exit "$failed"
