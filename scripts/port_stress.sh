#!/usr/bin/env bash
# Runs the suites whose servers listen on ports picked beforehand several times in a row, while a
# busy neighbour (tests/support/busy_ports.py) holds many listening ports of the range the system
# hands to outgoing connections and keeps connecting from many more. Not part of the test command.
#
#   scripts/port_stress.sh [build tree (build/dev)] [runs (10)]
#
# Settings, from the environment:
#   PORT_STRESS_CTEST   the ctest suites (a regular expression; the end-to-end, browser and
#                       simulator suites)
#   PORT_STRESS_GTEST   the GoogleTest suites, as "<executable>:<filter>" words (the program and
#                       the SMTP and form suites that start servers on picked ports; empty: none)
#   PORT_STRESS_JOBS    ctest's jobs (all cores)
# Each run's output goes to <build>/port-stress/run-<n>.log; the script ends with 1 when a run
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/dev}")
runs=${2:-10}
ctest_suites=${PORT_STRESS_CTEST-'^(e2e\.|pages\.browser\.|standins\.simulator$)'}
gtest_suites=${PORT_STRESS_GTEST-"test_bridge:KOVAserviceRunThreads.*:KOVAserviceFaultsThreads.*
    test_pages:KOVAformSettingsThreads.*:KOVAformDecryptorThreads.*
    test_os:SMTclient*"}
jobs=${PORT_STRESS_JOBS:-$(nproc)}
logs="$build/port-stress"
mkdir -p "$logs"

/usr/bin/python3 tests/support/busy_ports.py >"$logs/busy_ports.out" 2>&1 &
neighbour=$!
trap 'kill "$neighbour" 2>/dev/null; wait "$neighbour" 2>/dev/null' EXIT
for _ in $(seq 600); do
    grep -q ready "$logs/busy_ports.out" && break
    kill -0 "$neighbour" 2>/dev/null || { cat "$logs/busy_ports.out"; exit 1; }
    sleep 0.1
done
echo "busy neighbour: $(cat "$logs/busy_ports.out")"

failed=0
for run in $(seq "$runs"); do
    log="$logs/run-$run.log"
    start=$SECONDS
    result=passed
    ctest --test-dir "$build" -R "$ctest_suites" -j "$jobs" --output-on-failure >"$log" 2>&1 || result=failed
    gtest_passed=0
    for suite in $gtest_suites; do
        if "$build/tests/${suite%%:*}" --gtest_filter="${suite#*:}" >>"$log" 2>&1; then
            gtest_passed=$((gtest_passed + 1))
        else
            result=failed
        fi
    done
    [ "$result" = passed ] || failed=$((failed + 1))
    echo "run $run: $result in $((SECONDS - start)) s ($(grep -c ' Passed ' "$log")/$(grep -c ' Test *#' "$log")" \
        "ctest suites, $gtest_passed/$(echo $gtest_suites | wc -w) GoogleTest executables passed)"
done
echo "$((runs - failed)) of $runs runs passed"
[ "$failed" -eq 0 ]
