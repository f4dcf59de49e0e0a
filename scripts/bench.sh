#!/usr/bin/env bash
# Measures the whole service beside minimal references, in one run, and prints one table.
#
#   bash scripts/bench.sh [--seconds S] [--only inbound delivery http dashboard memory slow]
#
# Installs what it needs (nginx, wrk and the build's packages), builds without sanitizers (-O2)
# into build/bench (KOVA_BENCH_BUILD to change it), then runs bench/service/service_bench.py: the
# service is set up and started as scripts/run.sh does, in a temporary run directory with free
# ports, and each measure runs beside its reference (see bench/README.md). The table goes to the
# output and to <build>/bench-table.md; the exit code is 1 when one of its checks failed.
# Benchmarks want a quiet machine: nothing else should run meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
kova_install_packages g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libexpat1-dev \
    python3 python3-hl7 nginx wrk curl strace util-linux

build=${KOVA_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kova kovams_installation bridge_installation_settings hl7engine \
    bench_peer llp_server_bench

# The service raises its own descriptor limit to the hard one; the references and the load get
# the same.
ulimit -n "$(ulimit -Hn)"
exec /usr/bin/python3 bench/service/service_bench.py --build "$build" --table "$build/bench-table.md" "$@"
