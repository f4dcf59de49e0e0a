#!/usr/bin/env bash
# Sets up and runs the service on this machine, in the foreground; Ctrl+C stops it.
#
# Installs what the build needs, builds without sanitizers into build/release and, on the first
# run, copies the installation tree into build/run and sets it up as an installation would be:
#   kova --install build/run/jdk1.4 sender receiver localhost
# (Configuration.xml from the defaults, KOVA MS's keys, password file and services), then adds
# the starter entries (the route "Local", the LLP server "Server 1" on port 5500, the LLP client
# "Client 1" delivering to localhost:5000, KOVA MS's receiver on port 18080) and installs once
# more, which moves KOVA MS's receiver to its port. The state of the service manager (the units
# of KOVA and KOVA MS), the registry and the event log stay in build/run/platform: nothing goes
# to /etc. A later run skips the set-up and starts the service as it was left, with the programs
# and web documents of the newer build.
#
# The ports can be chosen on the first run: KOVA_SERVER_PORT, KOVA_CLIENT_PORT, KOVA_KOVAMS_PORT.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgmock-dev libssl-dev libexpat1-dev python3 python3-hl7)
source scripts/packages.sh
kova_install_packages "${packages[@]}"

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${KOVA_BUILD_JOBS:-$(nproc)}" --target kova kovams_installation bridge_installation_settings hl7engine

run="$PWD/build/run"
export KOVA_PLATFORM_ROOT="$run/platform"
done_mark="$run/platform/set-up"

if [ ! -e "$done_mark" ]; then
    # A set-up cut short is started again from a fresh copy.
    rm -rf "$run"
    cp -a "$build/installation" "$run"
    mkdir -p "$KOVA_PLATFORM_ROOT"
    "$run/kova" --install "$run/jdk1.4" sender receiver localhost
    /usr/bin/python3 "$run/simulator/kova-starter-entries" "$run/Configuration.xml" \
        --server-port "${KOVA_SERVER_PORT:-5500}" --client-port "${KOVA_CLIENT_PORT:-5000}" \
        --kovams-port "${KOVA_KOVAMS_PORT:-18080}"
    "$run/kova" --install "$run/jdk1.4" sender receiver localhost
    touch "$done_mark"
else
    # The programs of a newer build replace the old ones; configuration and data stay.
    for program in kova kovams-tool VTX_LIB3.dll; do
        cp -a "$build/installation/$program" "$run/$program.new"
        mv -f "$run/$program.new" "$run/$program"
    done
    # So do the web documents; the web server's settings are copied only when there are none.
    rm -rf "$run/web.new"
    cp -a "$build/installation/web" "$run/web.new"
    rm -rf "$run/web"
    mv "$run/web.new" "$run/web"
    [ -e "$run/WebServerConfiguration.xml" ] || cp -a "$build/installation/WebServerConfiguration.xml" "$run/"
fi

echo "Installation: $run (service logs in $run/ServiceLogs)"
exec "$run/kova" --run
