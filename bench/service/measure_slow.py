"""Slow peers (slowloris): 200 HTTP connections to the configuration interface that each send a
request head one byte every 5 s, and 200 LLP connections to "Server 1" that each send a frame one
byte every 5 s, for KOVA_BENCH_SLOW_SECONDS (120 by default). Meanwhile the LLP round trips of one
connection are measured (against the same turn before the slow peers) and a page is requested
every second.

Checks: kova stays up; it holds at most 128 HTTP connections (sampled every second from
/proc/<pid>/net/tcp); it closes every slow HTTP connection within 60 s of its accept; its VmRSS
stays within twice its idle figure; it answers pages within 1 s once the slow peers stop.
Slow HTTP connections that the service closes are not opened again. The LLP ones stay open (an
unfinished frame that gets a byte every 5 s is kept, and 200 is within the per-server cap): the
measure reports what the service did with them.
"""

import collections
import http.client
import os
import selectors
import socket
import statistics
import threading
import time

SECONDS = float(os.environ.get("KOVA_BENCH_SLOW_SECONDS", "120"))
PEERS = 200
BYTE_INTERVAL = 5.0
HTTP_CAP = 128
REQUEST_TIMEOUT = 60.0
# Our own view of a close comes late by a turn of the peers' loop or of the sampler.
SLACK = 1.0
MEMORY_FACTOR = 2
PAGE = "dashboard.html"
PAGE_BOUND = 1.0
PAGES_AFTER = 5

# Long enough that no head is whole within the run (one byte every 5 s).
PADDING = "x" * 480


def http_head(port):
    return ("GET /%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUser-Agent: slow-peer\r\nX-Padding: %s\r\n\r\n"
            % (PAGE, port, PADDING)).encode()


def llp_frame():
    segments = ["MSH|^~\\&|SLOW|PEER|KOVA|BRIDGE|20260101120000||ADT^A01|SLOW0001|P|2.3",
                "EVN|A01|20260101120000",
                "PID|1||12345^^^SLOW||Slow^Peer||19700101|U",
                "PV1|1|O"]
    return b"\x0b" + "\r".join(segments).encode() + b"\r\x1c\x0d"


class SlowPeer:
    def __init__(self, port, payload):
        self.payload, self.sent = payload, 0
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=10)
        # The handshake is done: the connection waits in the listen backlog or is accepted.
        self.connected = time.monotonic()
        self.local_port = self.socket.getsockname()[1]
        self.socket.setblocking(False)
        self.next_send = self.connected
        self.closed = None  # when the service's close (end of stream or reset) was seen
        self.received = 0

    def send_due(self, now):
        if self.closed is not None or now < self.next_send:
            return
        self.next_send += BYTE_INTERVAL
        if self.sent >= len(self.payload):
            return
        try:
            self.sent += self.socket.send(self.payload[self.sent:self.sent + 1])
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self.closed = now

    def read(self, now):
        try:
            data = self.socket.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if data:
            self.received += len(data)
        else:
            self.closed = now


class SlowPeers:
    """The slow connections and one loop that feeds them a byte each and notes their closes."""

    def __init__(self, web_port, server_port):
        self.http = [SlowPeer(web_port, http_head(web_port)) for _ in range(PEERS)]
        self.llp = [SlowPeer(server_port, llp_frame()) for _ in range(PEERS)]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def all(self):
        return self.http + self.llp

    def loop(self):
        with selectors.DefaultSelector() as selector:
            for peer in self.all():
                selector.register(peer.socket, selectors.EVENT_READ, peer)
            while not self.stopping.is_set():
                now = time.monotonic()
                for peer in self.all():
                    was_open = peer.closed is None
                    peer.send_due(now)
                    if was_open and peer.closed is not None:
                        selector.unregister(peer.socket)
                open_peers = [peer.next_send for peer in self.all() if peer.closed is None]
                wait = min(open_peers, default=now + 0.5) - now
                for key, _ in selector.select(max(0.0, min(wait, 0.5))):
                    peer = key.data
                    peer.read(time.monotonic())
                    if peer.closed is not None:
                        selector.unregister(peer.socket)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        for peer in self.all():
            peer.socket.close()


class Sampler:
    """Every second: kova's HTTP connections (the service's side of the web port: accepted ones
    carry a socket inode, ones still in the listen backlog do not), its VmRSS, and for each slow
    HTTP peer the last sample that saw it not yet accepted."""

    def __init__(self, bench):
        self.bench, self.pid, self.port = bench, bench.kova_pid(), bench.service.web_port
        self.samples = 0
        self.most_held = 0
        self.most_waiting = 0
        self.most_rss = 0
        self.unaccepted_seen = {}  # peer's port -> start of the last sample that saw it waiting
        self.died = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def sample(self):
        began = time.monotonic()
        held, waiting = set(), set()
        # The table is read a page at a time while other sockets come and go: a row can show up
        # twice, so sockets are counted by inode (the held ones) or by the peer's port.
        with open("/proc/%d/net/tcp" % self.pid) as table:
            next(table)
            for line in table:
                fields = line.split()
                local_port = int(fields[1].split(":")[1], 16)
                state = fields[3]
                # ESTABLISHED, or CLOSE_WAIT (the peer has closed, kova still holds it).
                if local_port != self.port or state not in ("01", "08"):
                    continue
                if fields[9] != "0":
                    held.add(fields[9])
                elif state == "01":
                    peer_port = int(fields[2].split(":")[1], 16)
                    waiting.add(peer_port)
                    self.unaccepted_seen[peer_port] = began
        self.most_held = max(self.most_held, len(held))
        self.most_waiting = max(self.most_waiting, len(waiting))
        self.most_rss = max(self.most_rss, self.bench.rss(self.pid))
        self.samples += 1

    def loop(self):
        while not self.stopping.is_set():
            try:
                self.sample()
            except (OSError, RuntimeError):
                if self.died is None and not alive(self.pid):
                    self.died = time.monotonic()
            self.stopping.wait(1.0)

    def stop(self):
        self.stopping.set()
        self.thread.join()


class Pages:
    """A page every second, each as get_page gives it."""

    def __init__(self, port):
        self.port = port
        self.results = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        tick = time.monotonic()
        while not self.stopping.is_set():
            self.results.append(get_page(self.port))
            tick += 1.0
            tick = max(tick, time.monotonic())
            self.stopping.wait(tick - time.monotonic())

    def stop(self):
        self.stopping.set()
        self.thread.join()


def get_page(port, timeout=10):
    """(start, seconds taken, None or why the page failed)."""
    started = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("GET", "/" + PAGE)
        reply = connection.getresponse()
        reply.read()
        error = None if reply.status == 200 else "status %d" % reply.status
    except (OSError, http.client.HTTPException) as failure:
        error = type(failure).__name__
    finally:
        connection.close()
    return started, time.monotonic() - started, error


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def milliseconds(seconds):
    return "%.0f ms" % (1000 * seconds)


def page_summary(results, origin):
    """Median and max of the answered pages, how many were slow or failed, and the span from
    the first bad page to the first good one after the last bad one (seconds from origin)."""
    answered = [taken for _, taken, error in results if error is None]
    slow = sum(1 for taken in answered if taken > PAGE_BOUND)
    failures = collections.Counter(error for _, _, error in results if error is not None)
    text = "%d pages: median %s, max %s, %d over 1 s, %d failed%s" % (
        len(results), milliseconds(statistics.median(answered)) if answered else "-",
        milliseconds(max(answered)) if answered else "-", slow, sum(failures.values()),
        " (%s)" % ", ".join("%d %s" % (count, error) for error, count in failures.most_common())
        if failures else "")
    bad = [i for i, (_, taken, error) in enumerate(results) if error is not None or taken > PAGE_BOUND]
    if bad:
        first, last = results[bad[0]][0], bad[-1]
        end = results[last + 1][0] if last + 1 < len(results) else results[last][0] + results[last][1]
        text += "; failed or over 1 s from %.0f s to %.0f s (%.0f s)" % (
            first - origin, end - origin, end - first)
    return text


def run(bench):
    service = bench.service
    pid = bench.kova_pid()

    quiet = bench.load(service.server_port, 1)
    quiet_pages = [get_page(service.web_port) for _ in range(3)]
    idle_rss = bench.rss(pid)

    sampler = Sampler(bench)
    try:
        began = time.monotonic()
        peers = SlowPeers(service.web_port, service.server_port)
        pages = Pages(service.web_port)
        try:
            # The round trips are measured while the slow HTTP peers hold every slot.
            time.sleep(min(10.0, SECONDS / 3))
            during = bench.load(service.server_port, 1)
            time.sleep(max(0.0, began + SECONDS - time.monotonic()))
        finally:
            pages.stop()
            stopped = time.monotonic()
            peers.stop()
        after = []
        for _ in range(PAGES_AFTER):
            after.append(get_page(service.web_port))
            time.sleep(max(0.0, 1.0 - after[-1][1]))
    finally:
        sampler.stop()

    bench.rate("slow peers: LLP round trips, 1 connection (during / before)", during, quiet)

    llp_closed = [peer for peer in peers.llp if peer.closed is not None]
    llp = "slow LLP connections: %d of %d closed by kova%s, %d bytes answered, at most %d bytes sent" % (
        len(llp_closed), PEERS,
        " (the first after %.1f s)" % min(peer.closed - peer.connected for peer in llp_closed)
        if llp_closed else "", sum(peer.received for peer in peers.llp), max(peer.sent for peer in peers.llp))
    answering = any(error is None for _, _, error in after)
    up = alive(pid) and service.running() and sampler.died is None and answering
    bench.check("slow peers: kova stays up", up, "pid %d %s; %s" % (
        pid, "alive, answering" if up else "answering" if answering else "not answering", llp))

    bench.check("slow peers: at most %d HTTP connections" % HTTP_CAP,
                sampler.samples > 0 and sampler.most_held <= HTTP_CAP,
                "at most %d held, %d waiting in the listen backlog (%d samples)"
                % (sampler.most_held, sampler.most_waiting, sampler.samples))

    # The accept is not seen from outside: it came after the connect and after the last sample
    # that saw the connection still in the listen backlog, so the time from the later of the two
    # to the close is at least the time from the accept.
    held_times, refused, overdue = [], 0, 0
    for peer in peers.http:
        accepted_after = max(peer.connected, sampler.unaccepted_seen.get(peer.local_port, 0.0))
        held = (peer.closed if peer.closed is not None else stopped) - accepted_after
        held_times.append(held)
        refused += peer.closed is not None and held < 1.0  # closed at the accept: every slot was taken
        overdue += held > REQUEST_TIMEOUT + SLACK
    closed = sum(peer.closed is not None for peer in peers.http)
    bench.check("slow peers: slow HTTP connections closed within %.0f s" % REQUEST_TIMEOUT, overdue == 0,
                "%d of %d closed by kova (%d at once), %d still open at the end, %d overdue; "
                "held %.1f s at most" % (closed, PEERS, refused, PEERS - closed, overdue, max(held_times)))

    bench.check("slow peers: VmRSS within %d x idle" % MEMORY_FACTOR,
                sampler.most_rss <= MEMORY_FACTOR * idle_rss,
                "idle %.1f MB, at most %.1f MB" % (idle_rss / 1e6, sampler.most_rss / 1e6))

    after_ok = all(error is None and taken <= PAGE_BOUND for _, taken, error in after)
    bench.check("slow peers: pages within 1 s once they stop", after_ok,
                "after they stop: %s. During (times from their start): %s. Before: %s" % (
                    page_summary(after, stopped), page_summary(pages.results, began),
                    page_summary(quiet_pages, quiet_pages[0][0])))
