"""Memory of idle connections, opened from this process and sending nothing:
- 1,000 to "Server 1": kova's VmRSS before and after, per connection, against the C epoll ACK
  peer holding the same 1,000 (it keeps nothing of its own per connection, so its figure is
  about 0 and the ratio says little: the row shows what ours costs beside nothing);
- 1,000 to the web port: kova holds at most 128 at a time, closes each 30 s after its last byte
  (here: its accept; those past the cap are closed at their accept), and its VmRSS comes back
  within 10% of before once they are gone;
- 10,000 spread over five servers (four added to the configuration for it, 2,000 each, below a
  server's cap of KOVAserverListener::MaxConnections = 2048): per connection, against
  bench/llp_server_bench --idle (the same measure of our LLP server alone, in its own process);
- 32 connections to "Server 1" each sending 15 MiB of a frame that never ends: kova's VmRSS above
  idle while they hold what the frame budget (256 MiB for the process) lets them keep, against
  that budget, and again once they are closed.
A connection is counted as held once its accepted socket is among the process's descriptors.
"""

import copy
import importlib.machinery
import importlib.util
import os
import re
import resource
import selectors
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from bench_context import SOURCE, wait_until
from e2e_service import free_port

LLP_IDLE = 1000
HTTP_IDLE = 1000
HTTP_MOST = 128  # live HTTP connections
HTTP_SILENCE = 30  # seconds after its last byte an HTTP connection is closed
SERVERS = 5
PER_SERVER = 2000  # below KOVAserverListener::MaxConnections
SETTLE = 1.0  # seconds before a VmRSS is taken
FRAME_SENDERS = 32
FRAME_BYTES = 15 << 20  # of each unfinished frame
FRAME_BUDGET = 256 << 20  # LLPframeBudget::DefaultLimit
MB = 1e6


def raise_descriptor_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard != resource.RLIM_INFINITY and hard < needed:
        raise RuntimeError("the descriptor limit %d is below the %d connections measured" % (hard, needed))


def established(pid, ports):
    """The lines of /proc/<pid>/net/tcp, split, of the established TCP connections that the
    process holds with a local port among ports."""
    sockets = set()
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, name))
        except OSError:  # closed meanwhile
            continue
        if target.startswith("socket:["):
            sockets.add(target[8:-1])
    with open("/proc/%d/net/tcp" % pid) as table:
        next(table)
        for line in table:
            fields = line.split()
            # local address, state 01 (established), inode
            if fields[3] == "01" and fields[9] in sockets and int(fields[1].split(":")[1], 16) in ports:
                yield fields


def held(pid, ports):
    """The established TCP connections that the process holds with a local port among ports."""
    return sum(1 for _ in established(pid, ports))


def connect(ports, count):
    """count connections to each port, sending nothing."""
    opened = []
    try:
        for port in ports:
            for _ in range(count):
                peer = socket.socket()
                opened.append(peer)
                peer.connect(("127.0.0.1", port))
    except BaseException:
        close(opened)
        raise
    return opened


def close(sockets):
    for peer in sockets:
        peer.close()


def idle_cost(bench, pid, ports, count):
    """VmRSS per connection of the process once it holds count connections to each port."""
    time.sleep(SETTLE)
    before = bench.rss(pid)
    sockets = connect(ports, count)
    try:
        total = len(ports) * count
        if not wait_until(lambda: held(pid, ports) == total, 60, step=0.2):
            raise RuntimeError("%d of %d idle connections held" % (held(pid, ports), total))
        time.sleep(SETTLE)
        after = bench.rss(pid)
    finally:
        close(sockets)
    wait_until(lambda: held(pid, ports) == 0, 30, step=0.2)
    return (after - before) / total


def unread(pid, ports):
    """The bytes waiting in the receive queues of those connections."""
    return sum(int(fields[4].split(":")[1], 16) for fields in established(pid, ports))


def send_unfinished(peer, chunk, results, index):
    """Sends the start of a frame and FRAME_BYTES of it, never its end; the bytes kova took."""
    sent = 0
    try:
        peer.sendall(b"\x0b")
        while sent < FRAME_BYTES:
            sent += peer.send(chunk[:FRAME_BYTES - sent])
    except OSError:  # closed by kova for the budget
        pass
    results[index] = sent


def held_frames(bench):
    """Unfinished frames of 15 MiB on 32 connections: VmRSS above idle while kova holds what the
    budget allows (it closes the connections with the largest frames past it), then once all of
    them are closed."""
    pid, port = bench.kova_pid(), bench.service.server_port
    time.sleep(SETTLE)
    idle = bench.rss(pid)
    chunk = b"MSH|^~\\&|BENCH|" + b"x" * (1 << 20)
    sockets = connect([port], FRAME_SENDERS)
    try:
        results = [0] * FRAME_SENDERS
        senders = [threading.Thread(target=send_unfinished, args=(peer, chunk, results, index))
                   for index, peer in enumerate(sockets)]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join(120)
        if not wait_until(lambda: unread(pid, [port]) == 0, 30, step=0.2):
            raise RuntimeError("kova left %d bytes unread" % unread(pid, [port]))
        time.sleep(SETTLE)
        holding = held(pid, [port])
        during = bench.rss(pid) - idle
    finally:
        close(sockets)
    wait_until(lambda: held(pid, [port]) == 0, 30, step=0.2)
    time.sleep(SETTLE)
    after = bench.rss(pid) - idle

    bench.memory("VmRSS above idle, 32 connections sending 15 MiB unfinished frames (the frame budget)",
                 during, FRAME_BUDGET, "B")
    bench.memory("VmRSS above idle once those connections are closed", after, None, "B")
    bench.check("held frames: VmRSS above idle within the frame budget + 10%", during <= 1.1 * FRAME_BUDGET,
                "%.1f MB above idle %.1f MB while %d connections hold their frames (%d sent whole), "
                "budget %.1f MB" % (during / MB, idle / MB, holding, results.count(FRAME_BYTES),
                                    FRAME_BUDGET / MB))
    bound = max(0.1 * idle, 16 * MB)
    bench.check("held frames: VmRSS back within 10% (at least 16 MB) of idle once closed", after <= bound,
                "%.1f MB above idle %.1f MB after, bound %.1f MB" % (after / MB, idle / MB, bound / MB))


def llp_idle(bench):
    server = bench.service.server_port
    ours = idle_cost(bench, bench.kova_pid(), [server], LLP_IDLE)
    with bench.peer("ack-server") as peer:
        theirs = idle_cost(bench, peer.process.pid, [peer.port], LLP_IDLE)
    bench.memory("VmRSS per idle LLP connection, 1,000 to one server (C ACK peer)", ours, theirs, "B")


def http_idle(bench):
    """1,000 idle connections to the web port: the cap, the idle close and VmRSS afterwards."""
    pid, web = bench.kova_pid(), bench.service.web_port
    time.sleep(SETTLE)
    before = bench.rss(pid)
    started = time.monotonic()
    sockets = connect([web], HTTP_IDLE)
    lifetimes = []  # seconds from the first connect to kova's close, one per closed connection
    most = peak = 0
    with selectors.DefaultSelector() as waiting:
        for peer in sockets:
            waiting.register(peer, selectors.EVENT_READ)
        sampled = 0
        try:
            while len(lifetimes) < HTTP_IDLE and time.monotonic() - started < 4 * HTTP_SILENCE:
                for key, _ in waiting.select(0.1):
                    try:
                        data = key.fileobj.recv(4096)
                    except ConnectionError:
                        data = b""
                    if not data:
                        lifetimes.append(time.monotonic() - started)
                        waiting.unregister(key.fileobj)
                if time.monotonic() - sampled > 0.2:
                    sampled = time.monotonic()
                    most = max(most, held(pid, [web]))
                    peak = max(peak, bench.rss(pid))
        finally:
            close(sockets)
    wait_until(lambda: held(pid, [web]) == 0, 30, step=0.2)
    time.sleep(SETTLE)
    after = bench.rss(pid)

    bench.check("HTTP: at most %d idle connections held" % HTTP_MOST, most <= HTTP_MOST,
                "%d held at most" % most)
    at_once = [seconds for seconds in lifetimes if seconds < HTTP_SILENCE / 2]
    timed_out = sorted(seconds for seconds in lifetimes if seconds >= HTTP_SILENCE / 2)
    closed = len(lifetimes) == HTTP_IDLE
    bench.check("HTTP: idle connections closed %d s after their accept" % HTTP_SILENCE,
                closed and all(HTTP_SILENCE - 1 <= seconds <= HTTP_SILENCE + 5 for seconds in timed_out),
                "%d of %d closed: %d at once (past the cap), %d after %s s; all closed after %s s" % (
                    len(lifetimes), HTTP_IDLE, len(at_once), len(timed_out),
                    "%.1f-%.1f" % (timed_out[0], timed_out[-1]) if timed_out else "-",
                    "%.1f" % max(lifetimes) if closed else "-"))
    bench.check("HTTP: VmRSS back within 10% once the idle connections are gone", after <= 1.1 * before,
                "before %.2f MB, at most %.2f MB meanwhile, after %.2f MB" % (before / 1e6, peak / 1e6,
                                                                            after / 1e6))


def starter_entries():
    """read() and write() of Configuration.xml as kova-starter-entries does them."""
    path = os.path.join(SOURCE, "standins", "kovams", "sim", "kova-starter-entries")
    loader = importlib.machinery.SourceFileLoader("kova_starter_entries", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def add_servers(bench, count):
    """Adds count copies of "Server 1" on free ports while the service is stopped; their ports."""
    entries = starter_entries()
    path = bench.service.path("Configuration.xml")
    configuration = entries.read(path)
    servers = configuration.find("ServerList")
    first = next(server for server in servers.findall("Server") if server.get("Name") == "Server 1")
    taken = [bench.service.web_port, bench.service.server_port, bench.service.client_port,
             bench.service.kovams_port]
    for number in range(2, count + 2):
        server = copy.deepcopy(first)
        server.set("Name", "Server %d" % number)
        taken.append(free_port(taken))
        server.set("Port", str(taken[-1]))
        servers.append(server)
    entries.write(configuration, path)
    return taken[4:]


def reference_idle(bench):
    """llp_server_bench --idle's resident bytes per connection (run from a copy in a directory of
    its own, where it keeps its files); None when the build has no such program."""
    program = os.path.join(bench.build, "bench", "llp_server_bench")
    if not os.path.exists(program):
        return None
    directory = tempfile.mkdtemp(prefix="kova-bench-idle-")
    try:
        copied = shutil.copy(program, directory)
        out = subprocess.run([copied, "--idle"], check=True, capture_output=True, text=True, timeout=300).stdout
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    found = re.search(r"resident size\s+(-?[0-9.]+) bytes per connection", out)
    if not found:
        raise RuntimeError("llp_server_bench --idle: %s" % out)
    return float(found.group(1))


def many_idle(bench):
    saved = bench.service.configuration()
    bench.service.stop()
    try:
        ports = [bench.service.server_port] + add_servers(bench, SERVERS - 1)
        bench.service.start()
        ours = idle_cost(bench, bench.kova_pid(), ports, PER_SERVER)
    finally:
        bench.service.stop()
        with open(bench.service.path("Configuration.xml"), "wb") as out:
            out.write(saved)
        bench.service.start()
    reference = reference_idle(bench)
    if reference is None:
        print("  no %s/bench/llp_server_bench: no reference for the 10,000 idle connections" % bench.build)
    bench.memory("VmRSS per idle LLP connection, 10,000 over five servers (llp_server_bench --idle)",
                 ours, reference, "B")


def run(bench):
    raise_descriptor_limit(SERVERS * PER_SERVER + 100)
    held_frames(bench)
    llp_idle(bench)
    http_idle(bench)
    many_idle(bench)
