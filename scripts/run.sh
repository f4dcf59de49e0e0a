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
# and web documents of the newer build. A run while the service runs from the run directory
# changes nothing there and fails as a second start of the service does. The address of the
# configuration interface is printed once the service's own pages answer there; a start that
# fails (another program holds the web port, say) ends this script with the service's exit code.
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
    "$run/kova" --install "$run/jdk1.4" sender receiver localhost
    /usr/bin/python3 "$run/simulator/kova-starter-entries" "$run/Configuration.xml" \
        --server-port "${KOVA_SERVER_PORT:-5500}" --client-port "${KOVA_CLIENT_PORT:-5000}" \
        --kovams-port "${KOVA_KOVAMS_PORT:-18080}"
    "$run/kova" --install "$run/jdk1.4" sender receiver localhost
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

# Whether the service (this process id, once it is kova) runs. One that ended stays until its
# parent reaps it, and a parent that reads the output to its end reaps it only once the watcher
# below has let go of that output.
service_runs() {
    local stat
    { read -r stat <"/proc/$$/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Whether the service holds a socket that listens on the web port: another program that holds
# the port answers connections too, and then the service's start fails.
service_listens() {
    local sockets fd
    sockets=$(awk -v port="$(printf ':%04X' "$web_port")" \
        '$4 == "0A" && substr($2, length($2) - 4) == port { print "socket:[" $10 "]" }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null)
    [ -n "$sockets" ] || return 1
    for fd in /proc/$$/fd/*; do
        case $'\n'$sockets$'\n' in *$'\n'"$(readlink "$fd" 2>/dev/null)"$'\n'*) return 0 ;; esac
    done
    return 1
}

# Whether a request to the web port gets an HTTP answer. The answer is read to its end: a close
# with bytes unread would reset the connection, an error in the web server's log.
pages_answer() {
    local status line
    exec 3<>"/dev/tcp/127.0.0.1/$web_port" || return 1
    printf 'HEAD / HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$web_port" >&3
    read -r -t 10 status <&3 || return 1
    while read -r -t 10 line <&3; do :; done
    [[ $status == HTTP/1.[01]\ [0-9][0-9][0-9]* ]]
}

# Told once the service's own pages answer; the watcher ends with the service (it keeps this
# process id). It is started from a subshell that ends at once, so that it is not the service's
# child to reap, and it does not hold the lock.
(
    exec {instance_lock}>&-
    (
        while service_runs; do
            if service_listens && (pages_answer) 2>/dev/null; then
                echo "Configuration interface: http://127.0.0.1:$web_port/"
                exit 0
            fi
            sleep 0.2
        done
    ) &
)
cd "$run"
KOVA_INSTANCE_LOCK_FD=$instance_lock exec "$run/kova" --run
