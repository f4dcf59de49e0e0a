"""Dashboard: kova's dashboard.html against a minimal renderer of the same page
(dashboard_reference.py: Python's ThreadingHTTPServer, the same HTML for the same configuration,
made for each request), each process pinned to the first two of the cores that the bench may use
and the load to the next two (one core each when it may use fewer than four; both on one core
when it may use one), so `taskset -c 2-7` puts them on cores 2 and 3 and 4 and 5:
- over the starter configuration, pages per second that wrk gets with "Connection: close" at 1
  and 32 connections, ours and the reference's turns alternated, the median of three of each;
  ours carries the session cookie of its first answer, as a browser does;
- with 1,000 LLP servers and 1,000 LLP clients in the configuration (written into
  Configuration.xml while the service is stopped; the servers on free ports below the local port
  range), the median latency of pages requested one after another, against the reference's over
  the same configuration, and the service's thread count;
- the system calls per page, at 1 entry and at 1,000 entries in each list: strace attached to the
  running service around 100 pages requested one after another. Counted are the calls of the
  threads that serve pages (the ones that accept their connections or use them); the other
  threads' calls (each client lists KOVA MS's incoming directory every 100 ms) are shown apart.
Both pages must be the same bytes (but for the form token) before the load starts.
Checks: the page within 20 ms (median) at 1,000 + 1,000; its system calls at 1,000 entries no
more than at 1 (+10%), not counting those that carry the page's bytes out (sendto and the waits
for the socket, which follow the page's size); at most 2,100 threads.
"""

import collections
import contextlib
import copy
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile

from bench_context import HERE, wait_until
from e2e_service import free_port
from exchange import reconfigured, restored
from measure_http import expect, get, is_dashboard
from measure_memory import raise_descriptor_limit


def split_cores(allowed):
    """The service's cores and the load's, as taskset lists, from the cores that this process may
    use: two each, or one each when fewer than four; a single core is shared."""
    ordered = sorted(allowed)
    each = max(1, min(2, len(ordered) // 2))
    service, load = ordered[:each], ordered[each:2 * each] or ordered[:each]
    return ",".join(map(str, service)), ",".join(map(str, load))


SERVICE_CORES, LOAD_CORES = split_cores(os.sched_getaffinity(0))
ROUNDS = 3  # turns of each, alternated
TURNS = ((1, 1), (32, 2))  # connections, wrk threads
LARGE = 1000  # servers and clients
TRACED_PAGES = 100
MOST_MILLISECONDS = 20  # the page at 1,000 + 1,000, median
MOST_THREADS = 2100  # at 1,000 + 1,000
TOKEN = re.compile(rb'name="FormToken" value="[0-9a-f]*"')


def cores(text):
    return {int(core) for core in text.split(",")}


def pin(pid):
    """Every thread of the process to the service's cores; the threads it makes later follow."""
    subprocess.run(["taskset", "-a", "-p", "-c", SERVICE_CORES, str(pid)], check=True,
                   stdout=subprocess.DEVNULL)


@contextlib.contextmanager
def on_load_cores():
    """This process (its requests) on the load's cores for a with block."""
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, cores(LOAD_CORES))
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


class Reference:
    """dashboard_reference.py over the run directory's Configuration.xml, on the service's cores."""

    def __init__(self, configuration):
        # It listens at once on the port the system gives it: no server of kova's that starts
        # later can take that one.
        self.process = subprocess.Popen(
            ["taskset", "-c", SERVICE_CORES, sys.executable, os.path.join(HERE, "dashboard_reference.py"),
             configuration, "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("port "):
            self.stop()
            raise RuntimeError("dashboard_reference.py did not start: %r" % line)
        self.port = int(line.split()[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def wrk(port, connections, threads, seconds, headers=(), latency=False):
    """Pages per second, the median latency in ms (with latency) and what wrk counted as failed."""
    options = [option for header in ("Connection: close",) + tuple(headers) for option in ("-H", header)]
    out = subprocess.run(["taskset", "-c", LOAD_CORES, "wrk", "-t%d" % threads, "-c%d" % connections,
                          "-d%ds" % seconds] + (["--latency"] if latency else []) + options +
                         ["http://127.0.0.1:%d/dashboard.html" % port],
                         check=True, capture_output=True, text=True, timeout=seconds + 60).stdout
    rate = re.search(r"^Requests/sec:\s*([0-9.]+)", out, re.M)
    if not rate:
        raise RuntimeError("no rate from wrk: %s" % out)
    median = None
    if latency:
        found = re.search(r"^\s*50%\s+([0-9.]+)(us|ms|s)\s*$", out, re.M)
        if not found:
            raise RuntimeError("no median latency from wrk: %s" % out)
        median = float(found.group(1)) * {"us": 1e-3, "ms": 1.0, "s": 1e3}[found.group(2)]
    failed = "; ".join(line.strip() for line in out.splitlines() if re.match(r"\s*(Non-2xx|Socket errors)", line))
    return float(rate.group(1)), median, failed


def session(port):
    """The cookie header of a session of kova's on that web port, and its page (bytes)."""
    page = get(port, "/dashboard.html")
    expect("kova's dashboard.html", page, is_dashboard)
    cookie = page[2].get("Set-Cookie", "").split(";")[0]
    if not cookie.startswith("SessionID="):
        raise RuntimeError("kova's dashboard.html opened no session")
    page = get(port, "/dashboard.html", {"Cookie": cookie})
    expect("kova's dashboard.html in its session", page, is_dashboard)
    return "Cookie: " + cookie, page[1]


def same_page(ours, reference):
    """Raises when the reference's page is not kova's page (ours, bytes) but for the form token,
    naming the first byte where they part and what each holds there."""
    theirs = get(reference.port, "/dashboard.html")
    expect("the reference's dashboard.html", theirs, is_dashboard)
    ours, theirs = TOKEN.sub(b"", ours), TOKEN.sub(b"", theirs[1])
    if ours == theirs:
        return
    at = next((index for index, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    start = max(0, at - 60)
    raise RuntimeError("the reference's page differs from kova's (%d and %d bytes), first at byte %d:\n"
                       "  kova's:          %r\n  the reference's: %r" % (
                           len(theirs), len(ours), at, ours[start:at + 60], theirs[start:at + 60]))


def rates(bench, cookie, reference):
    seconds = max(1, round(bench.seconds))
    for connections, threads in TURNS:
        ours, theirs, failed = [], [], []
        for _ in range(ROUNDS):
            for port, headers, into, who in ((bench.service.web_port, [cookie], ours, "kova"),
                                              (reference.port, [], theirs, "reference")):
                rate, _, text = wrk(port, connections, threads, seconds, headers)
                into.append(rate)
                if text:
                    failed.append("%s: %s" % (who, text))
        if failed:
            print("  %d connections: %s" % (connections, "; ".join(failed)), flush=True)
        bench.rate("HTTP dashboard.html, %d connection%s (Python renderer)" % (
            connections, "" if connections == 1 else "s"), statistics.median(ours), statistics.median(theirs),
            note="; ".join(failed))


def medians(bench, cookie, reference):
    """The median latency of pages one after another, ours and the reference's, alternated."""
    seconds = max(2, round(bench.seconds))
    ours, theirs = [], []
    for _ in range(ROUNDS):
        ours.append(wrk(bench.service.web_port, 1, 1, seconds, [cookie], latency=True)[1])
        theirs.append(wrk(reference.port, 1, 1, seconds, latency=True)[1])
    return statistics.median(ours), statistics.median(theirs)


# The calls that only a socket takes: a thread that makes one on a page's connection serves pages.
SOCKET_CALLS = {"getpeername", "getsockname", "getsockopt", "setsockopt", "sendto", "sendmsg", "recvfrom",
                "recvmsg", "shutdown"}


# The calls that carry a page's bytes out, as fast as the socket takes them: their number follows
# the page's size.
TRANSFER_CALLS = ("sendto", "sendmsg", "writev", "epoll_wait")


def count_calls(trace):
    """System calls per thread in strace -f's output, and the threads that serve pages: the one
    that accepts their connections and those that make a socket's call on one of them."""
    calls = collections.Counter()  # (thread, name)
    accepted = set()
    made = []
    for line in trace.splitlines():
        resumed = re.match(r"(\d+) +<\.\.\. (\w+) resumed>.*= (\d+)", line)
        if resumed:  # the end of a call counted at its start
            if resumed.group(2) in ("accept", "accept4"):
                accepted.add(resumed.group(3))
            continue
        found = re.match(r"(\d+) +(\w+)\((\d*)(.*)", line)  # signals and exits are no calls
        if not found:
            continue
        tid, name, first, rest = found.groups()
        calls[tid, name] += 1
        made.append((tid, name, first))
        result = re.search(r"\) += (\d+)", rest)
        if name in ("accept", "accept4") and result:
            accepted.add(result.group(1))
    serving = {tid for tid, name, first in made
               if name in ("accept", "accept4") or (name in SOCKET_CALLS and first in accepted)}
    return calls, serving


def traced_calls(bench, cookie):
    """Per page over TRACED_PAGES pages, with strace attached to every thread of the running
    service: the calls of the threads that serve pages, those of them that do not carry the
    page's bytes out, the calls of the other threads, and the most frequent calls of the first."""
    pid, web = bench.kova_pid(), bench.service.web_port
    directory = tempfile.mkdtemp(prefix="kova-bench-strace-")
    output, messages = os.path.join(directory, "trace"), os.path.join(directory, "messages")
    with open(messages, "w") as errors:
        tracer = subprocess.Popen(["taskset", "-c", LOAD_CORES, "strace", "-f", "-o", output, "-p", str(pid)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        def attached():
            with open(messages, errors="replace") as text:
                return " attached" in text.read()  # once, when it holds every thread
        if not wait_until(attached, 120, step=0.2):
            raise RuntimeError("strace did not attach to kova")
        with on_load_cores():
            for _ in range(TRACED_PAGES):
                expect("a traced page", get(web, "/dashboard.html", {"Cookie": cookie.split(": ", 1)[1]}),
                       is_dashboard)
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.wait(120)
    with open(output, errors="replace") as text:
        calls, serving = count_calls(text.read())
    subprocess.run(["rm", "-rf", directory], check=False)
    if not serving:
        raise RuntimeError("no thread of kova accepted a page's connection under strace")
    names = collections.Counter()
    for (tid, name), count in calls.items():
        if tid in serving:
            names[name] += count
    ours = sum(names.values())
    others = sum(calls.values()) - ours
    carrying = sum(names[name] for name in TRANSFER_CALLS)
    shown = ", ".join("%s %.1f" % (name, count / TRACED_PAGES) for name, count in names.most_common(8))
    return ours / TRACED_PAGES, (ours - carrying) / TRACED_PAGES, others / TRACED_PAGES, shown


def thread_count(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    raise RuntimeError("no Threads")


def add_entries(service):
    """A change of the configuration that adds LARGE - 1 copies of "Server 1" (each on a free port
    apart from the service's own) and of "Client 1"."""
    def change(configuration):
        taken = [service.web_port, service.server_port, service.client_port, service.kovams_port]
        for list_tag, tag, name in (("ServerList", "Server", "Server 1"), ("ClientList", "Client", "Client 1")):
            entries = configuration.find(list_tag)
            first = next(entry for entry in entries.findall(tag) if entry.get("Name") == name)
            for number in range(2, LARGE + 1):
                entry = copy.deepcopy(first)
                entry.set("Name", "%s %d" % (tag, number))
                if tag == "Server":
                    taken.append(free_port(taken))
                    entry.set("Port", str(taken[-1]))
                entries.append(entry)
    return change


def settled(pid):
    """Waits until the service's servers and clients have all started: its thread count has
    not changed for 3 s."""
    counts = []

    def steady():
        counts.append(thread_count(pid))
        return len(counts) > 6 and len(set(counts[-7:])) == 1
    if not wait_until(steady, 300, step=0.5):
        raise RuntimeError("kova's thread count does not settle: %s" % counts[-7:])


def starter(bench):
    pin(bench.kova_pid())
    cookie, page = session(bench.service.web_port)
    with Reference(bench.service.path("Configuration.xml")) as reference:
        same_page(page, reference)
        rates(bench, cookie, reference)
    ours, apart, others, shown = traced_calls(bench, cookie)
    bench.memory("system calls per dashboard.html, 1 entry in each list (strace over 100 pages)", ours, None,
                 "calls")
    print("    of them: %s; not carrying the page out: %.1f; the other threads: %.1f a page" % (
        shown, apart, others), flush=True)
    return apart


def large(bench, calls_at_one):
    """calls_at_one: the calls per page at 1 entry that do not carry the page out."""
    saved = bench.service.configuration()
    reconfigured(bench.service, add_entries(bench.service))
    try:
        pid = bench.kova_pid()
        settled(pid)
        pin(pid)
        cookie, page = session(bench.service.web_port)
        rows = page.count(b'<tr class="row">')
        if rows < 2 * LARGE:
            raise RuntimeError("the dashboard shows %d rows, not the %d servers and clients" % (rows, 2 * LARGE))
        threads = thread_count(pid)
        with Reference(bench.service.path("Configuration.xml")) as reference:
            same_page(page, reference)
            ours, theirs = medians(bench, cookie, reference)
        calls, apart, others, shown = traced_calls(bench, cookie)
    finally:
        restored(bench.service, saved)
    what = "%s servers and %s clients" % ("{:,}".format(LARGE), "{:,}".format(LARGE))
    bench.memory("dashboard.html at %s, median latency (Python renderer)" % what, ours, theirs, "ms")
    bench.memory("system calls per dashboard.html, %s entries (strace over 100 pages)" % "{:,}".format(LARGE),
                 calls, None, "calls")
    print("    of them: %s; not carrying the page out: %.1f; the other threads: %.1f a page" % (
        shown, apart, others), flush=True)
    bench.memory("threads at %s" % what, threads, None, "")
    bench.check("dashboard: the page within %d ms at %s (median)" % (MOST_MILLISECONDS, what),
                ours <= MOST_MILLISECONDS, "%.1f ms, the reference %.1f ms" % (ours, theirs))
    bench.check("dashboard: system calls per page do not grow with the entries", apart <= 1.1 * calls_at_one,
                "%.1f at 1 entry, %.1f at %s, not counting those that carry the page out (%.1f with them); "
                "of the calls: %s" % (calls_at_one, apart, "{:,}".format(LARGE), calls, shown))
    bench.check("dashboard: at most %s threads at %s" % ("{:,}".format(MOST_THREADS), what), threads <= MOST_THREADS,
                "%d threads" % threads)


def run(bench):
    raise_descriptor_limit(4 * LARGE)
    calls = starter(bench)
    large(bench, calls)
