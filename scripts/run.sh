#!/usr/bin/env bash
# Sets up and runs the service on this machine, in the foreground; Ctrl+C stops it.
#
# Installs what the build needs, builds without sanitizers into build/release and, on the first
# run, copies the installation tree into build/run and sets it up as an installation would be:
#   kova --install build/run/jdk1.4 sender receiver localhost
# (Configuration.xml from the defaults, KOVA MS's keys, password file and services), then adds
# the starter entries (the route "Local", the LLP server "Server 1" on port 5500, the LLP client
# "Client 1" delivering to localhost:5000, KOVA MS on port 18080: the Receiver's and the Sender's
# MyPort, as the KOVA MS settings form sets them) and installs once more, which moves KOVA MS's
# receiver to its port. The state of the service manager (the units of KOVA and KOVA MS), the
# registry and the event log stay in build/run/platform: nothing goes to /etc. A later run skips
# the set-up and starts the service as it was left, with the programs and web documents of the
# newer build. A run while the service runs from the run directory changes nothing there and fails
# as a second start of the service does. Ctrl+C, SIGTERM or the terminal's closing stops the
# service (not under nohup, which keeps it running). The service's output (both streams) comes on
# this script's standard output; once its start is over, KOVA MS's services included, the service
# prints "Service: Running." and this script adds the address of the configuration interface
# ("Configuration interface: http://127.0.0.1:8181/"). A start that fails (another program holds
# the web port or KOVA MS's receiver's port, say) prints its error instead, and this script ends
# with the service's exit code.
#
# Settings, from the environment:
#   KOVA_RUN_DIR      the run directory (build/run)
#   KOVA_BUILD_DIR    a build tree to take the programs from, built as it was configured
#                     (build/release, configured for a release build)
#   KOVA_BUILD_JOBS   the compile jobs (all cores)
# and, on the first run only (they are written into the set-up): KOVA_WEB_PORT (the configuration
# interface, 8181), KOVA_SERVER_PORT ("Server 1", 5500), KOVA_CLIENT_PORT ("Client 1"'s peer, 5000),
# KOVA_KOVAMS_PORT (KOVA MS's receiver, 18080).
set -euo pipefail
# Started with a standard descriptor closed (`>&-`, a supervisor), the first write to it would end
# the script before the service starts: each closed one is opened on /dev/null, as kova does.
for descriptor in 0 1 2; do
    [ -L "/proc/$$/fd/$descriptor" ] || eval "exec $descriptor<>/dev/null"
done
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgmock-dev libssl-dev libexpat1-dev python3 python3-hl7)
source scripts/packages.sh
kova_install_packages "${packages[@]}"

build=${KOVA_BUILD_DIR:-build/release}
if [ -z "${KOVA_BUILD_DIR:-}" ] || [ ! -e "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${KOVA_BUILD_JOBS:-$(nproc)}" --target kova kovams_installation bridge_installation_settings hl7engine

run=$(realpath -m "${KOVA_RUN_DIR:-build/run}")
export KOVA_PLATFORM_ROOT="$run/platform"
done_mark="$run/platform/set-up"

# The service's own lock (kova.lock beside kova) is taken before anything under the run directory
# changes, and the service takes it over with this process: while a service runs from there,
# nothing is replaced under it. The text is the one the service gives for a lock held.
instance_lock=
lock_instance() {
    [ -z "$instance_lock" ] || exec {instance_lock}>&-
    exec {instance_lock}<>"$run/kova.lock"
    if ! flock -n "$instance_lock"; then
        echo "Service: Another instance of the service runs from this directory." >&2
        exit 1
    fi
}

if [ ! -e "$done_mark" ]; then
    # A set-up cut short is started again from a fresh copy; a directory that holds something
    # else is never removed.
    if [ -n "$(ls -A "$run" 2>/dev/null)" ] && [ ! -e "$run/kova" ]; then
        echo "$run holds files but no installation; choose another KOVA_RUN_DIR." >&2
        exit 1
    fi
    [ ! -e "$run/kova" ] || lock_instance
    rm -rf "$run"
    cp -a "$build/installation" "$run"
    lock_instance
    mkdir -p "$KOVA_PLATFORM_ROOT"
    # kova's installation commands refuse while another holds the lock: this one is handed on.
    KOVA_INSTANCE_LOCK_FD=$instance_lock "$run/kova" --install "$run/jdk1.4" sender receiver localhost
    /usr/bin/python3 "$run/simulator/kova-starter-entries" "$run/Configuration.xml" \
        --server-port "${KOVA_SERVER_PORT:-5500}" --client-port "${KOVA_CLIENT_PORT:-5000}" \
        --kovams-port "${KOVA_KOVAMS_PORT:-18080}"
    KOVA_INSTANCE_LOCK_FD=$instance_lock "$run/kova" --install "$run/jdk1.4" sender receiver localhost
    sed -i -E "s/(^|[^A-Za-z])Port=\"[0-9]*\"/\1Port=\"${KOVA_WEB_PORT:-8181}\"/" "$run/WebServerConfiguration.xml"
    touch "$done_mark"
else
    lock_instance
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
web_port=$(sed -n -E 's/.*[^A-Za-z]Port="([0-9]+)".*/\1/p' "$run/WebServerConfiguration.xml")

# The service's output passes through this filter, which adds the address of the configuration
# interface after the service's "Service: Running." (its start is over, KOVA MS's services
# included); a start that fails never writes that line. Both streams of the service go through it,
# so that its lines keep the order it wrote them in. Ctrl+C and SIGTERM are for the service: the
# filter ignores them and passes the service's lines on until the service has ended, the lines of
# its stop included. When the terminal closes, it ends with it, as the service's stop goes on. Once
# its reader has gone (a closed terminal, a `| tee` ended by Ctrl+C), it says nothing of its own:
# the service's own writes then fail quietly. It does not hold the lock.
announce() {
    exec {instance_lock}>&- 2>/dev/null
    trap '' INT TERM
    local line
    while IFS= read -r line; do
        printf '%s\n' "$line"
        if [ "$line" = "Service: Running." ]; then
            echo "Configuration interface: http://127.0.0.1:$web_port/"
            exec cat
        fi
    done
    printf '%s' "$line"
}
cd "$run"
KOVA_INSTANCE_LOCK_FD=$instance_lock exec "$run/kova" --run > >(announce) 2>&1
