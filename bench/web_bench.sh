#!/usr/bin/env bash
# web_bench.sh - requests per second of our web server against nginx, in the same run.
#
#   bash bench/web_bench.sh [build directory] [syscalls]   (default build/release; run as root)
#
# Installs Debian's nginx and wrk when they are missing, starts our web server
# (bench/web_bench_server) and nginx with one worker, both serving the same 1 KB file on
# 127.0.0.1 without access logs, and loads each with wrk sending "Connection: close" (our server
# closes every connection after its answer), first over 1 connection, then over 32. It prints
# the requests per second of both and the ratio ours / nginx. Figures in the tens per second
# point to a Nagle stall (an answer written in pieces without TCP_NODELAY).
# Then it loads a page of ours whose one item is a TSL template over an XML data file and the
# request's query, and prints its pages per second beside the static file's and their ratio.
# Last, the time of one POST of 100,000 form names (answered 413).
# DURATION (default 5s) sets each wrk run's length.
#
# With "syscalls" it loads nothing with wrk: it attaches strace -c -f to each server, sends 1,000
# requests for the static file one after the other, and prints the system calls per request of
# both, ours by name; it fails when ours are more than MAX_SYSCALLS (default 15) per request.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build/release}
mode=${2:-}
duration=${DURATION:-5s}
server_program=$build/bench/web_bench_server
if [[ ! -x $server_program ]]; then
    echo "build $server_program first: cmake --build $build --target web_bench_server" >&2
    exit 1
fi

source scripts/packages.sh
kova_install_packages nginx wrk strace
nginx=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
chmod 755 "$work" # nginx's worker reads the file as another user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Each call is a process of its own, with a slice of ports of its own.
free_port() {
    /usr/bin/python3 tests/support/loopback_ports.py
}

# The same 1 KB file for both.
mkdir -p "$work/web" "$work/server" "$work/nginx"
head -c 1024 /dev/zero | tr '\0' 'x' >"$work/web/file.txt"
chmod 644 "$work/web/file.txt"

# A page with a TSL item: values from its data file and from the request through "PageData".
cat >"$work/web/page.html" <<'EOF'
<html><body><?data="file://d.xml" renderer="TEMtslRenderer" rendererInfo="t.tsl"?></body></html>
EOF
cat >"$work/web/d.xml" <<'EOF'
<TEMrendererInfo><Property Name="greeting" Value="Hello"/><Property Name="title" Value="Clients"/></TEMrendererInfo>
EOF
cat >"$work/web/t.tsl" <<'EOF'
<template><h1><value-of select="Property[2]/Value"/></h1><p><value-of select="Property[1]/Value"/>, <value-of select="PageData#/GetValues[Name='user']/Value"/>.</p><p><value-of select="PageData#/PageName"/></p></template>
EOF

ours=$(free_port)
cat >"$work/WebServerConfiguration.xml" <<EOF
<?xml version="1.0"?>
<TEMwebServerConfiguration Port="$ours" DocumentsDirectory="web" ServerDocumentsDirectory="server"/>
EOF
"$server_program" "$work/WebServerConfiguration.xml" "$work" >"$work/ours.out" 2>&1 &
pids+=($!)

theirs=$(free_port)
sed -e "s|@WORK@|$work/nginx|g" -e "s|@PORT@|$theirs|g" -e "s|@ROOT@|$work/web|g" bench/nginx.conf.in \
    >"$work/nginx/nginx.conf"
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_for() {
    for _ in $(seq 100); do
        if curl -s -o /dev/null "http://127.0.0.1:$1/file.txt"; then
            return 0
        fi
        sleep 0.1
    done
    echo "nothing answers on port $1" >&2
    cat "$work/ours.out" "$work/nginx/error.log" >&2 2>/dev/null || true
    exit 1
}
wait_for "$ours"
wait_for "$theirs"
for port in "$ours" "$theirs"; do
    if [[ $(curl -s "http://127.0.0.1:$port/file.txt") != $(cat "$work/web/file.txt") ]]; then
        echo "port $port does not serve the file" >&2
        exit 1
    fi
done

page_answer=$(curl -s "http://127.0.0.1:$ours/page.html?user=Ann")
if [[ $page_answer != *"<h1>Clients</h1><p>Hello, Ann.</p>"* ]]; then
    echo "port $ours does not render the TSL page: $page_answer" >&2
    exit 1
fi

# The system calls of the process (every thread of it) while the file is asked count times in a
# row, one connection each; strace's table goes to the file given.
count_syscalls() {
    local pid=$1 port=$2 count=$3 table=$4 tracer
    strace -c -f -q -o "$table" -p "$pid" &
    tracer=$!
    sleep 1 # strace attaches to every thread before the first request
    /usr/bin/python3 - "$port" "$count" <<'PYTHON'
import socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
expected = b"x" * 1024
for _ in range(count):
    peer = socket.create_connection(("127.0.0.1", port))
    peer.sendall(b"GET /file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    answer = b""
    while True:
        piece = peer.recv(65536)
        if not piece:
            break
        answer += piece
    peer.close()
    if not answer.startswith(b"HTTP/1.1 200 ") or not answer.endswith(b"\r\n\r\n" + expected):
        sys.exit("port %d: not the file: %r" % (port, answer[:200]))
PYTHON
    kill -INT "$tracer"
    wait "$tracer" || true
}

# The calls column of strace -c's total line.
total_calls() { awk '$NF == "total" { print $4 }' "$1"; }

if [[ $mode == syscalls ]]; then
    requests=1000
    nginx_worker=$(pgrep -P "${pids[1]}" | head -n 1)
    count_syscalls "${pids[0]}" "$ours" "$requests" "$work/ours.strace"
    count_syscalls "$nginx_worker" "$theirs" "$requests" "$work/nginx.strace"
    ours_calls=$(total_calls "$work/ours.strace")
    theirs_calls=$(total_calls "$work/nginx.strace")
    echo "system calls per static request ($requests requests one after the other, strace -c -f)"
    # Ours by name: every call made at least once per two requests.
    awk -v n="$requests" '$NF != "total" && $4 ~ /^[0-9]+$/ && $4 >= n / 2 {
        printf "  ours %-16s %6.2f\n", $NF, $4 / n }' "$work/ours.strace"
    printf '%-12s %8.2f\n' ours "$(awk -v c="$ours_calls" -v n="$requests" 'BEGIN { print c / n }')"
    printf '%-12s %8.2f\n' nginx "$(awk -v c="$theirs_calls" -v n="$requests" 'BEGIN { print c / n }')"
    limit=${MAX_SYSCALLS:-15}
    if ((ours_calls > limit * requests)); then
        echo "ours make more than $limit system calls per static request" >&2
        exit 1
    fi
    exit 0
fi

# Requests per second that wrk reports; a warning when answers were not 2xx or sockets failed.
load() {
    local port=$1 connections=$2 threads=$3 path=${4:-/file.txt} output
    output=$(wrk -t"$threads" -c"$connections" -d"$duration" -H 'Connection: close' \
        "http://127.0.0.1:$port$path")
    if grep -qE 'Non-2xx|Socket errors' <<<"$output"; then
        grep -E 'Non-2xx|Socket errors' <<<"$output" | sed "s/^/  port $port: /" >&2
    fi
    awk '/^Requests\/sec:/ { print $2 }' <<<"$output"
}

printf '%-12s %14s %14s %8s\n' connections "ours req/s" "nginx req/s" ratio
for run in "1 1" "32 4"; do
    read -r connections threads <<<"$run"
    ours_rate=$(load "$ours" "$connections" "$threads")
    theirs_rate=$(load "$theirs" "$connections" "$threads")
    ratio=$(awk -v a="$ours_rate" -v b="$theirs_rate" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-12s %14s %14s %8s\n' "$connections" "$ours_rate" "$theirs_rate" "$ratio"
done

echo
printf '%-12s %14s %14s %8s\n' connections "file req/s" "TSL page/s" ratio
for run in "1 1" "32 4"; do
    read -r connections threads <<<"$run"
    file_rate=$(load "$ours" "$connections" "$threads")
    page_rate=$(load "$ours" "$connections" "$threads" "/page.html?user=Ann")
    ratio=$(awk -v a="$page_rate" -v b="$file_rate" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-12s %14s %14s %8s\n' "$connections" "$file_rate" "$page_rate" "$ratio"
done

# A form of 100,000 names: refused with 413 once more than 1,000 are read, so it holds the network
# thread (and every LLP connection on it) for no longer than a small form.
echo
seq 0 99999 | sed 's/^/n/; s/$/=/' | paste -sd'&' >"$work/names.txt"
read -r status seconds < <(curl -s -o /dev/null -w '%{http_code} %{time_total}\n' -H 'Expect:' \
    --data-binary @"$work/names.txt" "http://127.0.0.1:$ours/page.html")
printf '%-36s %6s %10s s\n' "POST of 100,000 names" "$status" "$seconds"
