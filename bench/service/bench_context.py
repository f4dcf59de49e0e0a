"""What every measure of the whole-service benchmark shares: the build tree, the C peers of
bench_peer, the service as scripts/run.sh runs it (tests/e2e/e2e_service.py), and the table that
scripts/bench.sh prints at the end.

A measure is a module of this directory with run(bench), where bench is the Bench below; it adds
its rows with bench.rate(), bench.memory() or bench.check() and leaves the service running as it
found it (started, with the starter configuration), or restarts it with bench.restart().
"""

import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import e2e_service  # noqa: E402


class Row:
    def __init__(self, measure, ours, reference, unit, higher_is_better, note=""):
        self.measure, self.ours, self.reference = measure, ours, reference
        self.unit, self.higher_is_better, self.note = unit, higher_is_better, note

    def ratio(self):
        if self.ours is None or self.reference in (None, 0):
            return None
        return self.ours / self.reference


class Peer:
    """A bench_peer server in a process of its own: its port, the frames it answered so far, and
    stop() (its standard input closed)."""

    def __init__(self, program, *arguments):
        self.process = subprocess.Popen([program] + list(arguments), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"port (\d+)", line)
        if not match:
            self.process.kill()
            raise RuntimeError("bench_peer %s did not start: %r" % (" ".join(arguments), line))
        self.port = int(match.group(1))

    def count(self):
        self.process.stdin.write("count\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Bench:
    def __init__(self, build, seconds, service):
        self.build = os.path.abspath(build)
        self.seconds = seconds  # the length of one load turn
        self.service = service
        self.program = os.path.join(self.build, "bench", "bench_peer")
        self.rows = []
        self.checks = []

    # -- the C peers -------------------------------------------------------------------------

    def peer(self, *arguments):
        """Starts bench_peer ack-server or file-server <directory>; use it in a with block."""
        return Peer(self.program, *arguments)

    def load(self, port, connections, seconds=None):
        """Round trips per second of the C load client against 127.0.0.1:port."""
        milliseconds = int(1000 * (seconds or self.seconds))
        out = subprocess.run([self.program, "load", str(port), str(connections), str(milliseconds)],
                             check=True, capture_output=True, text=True, timeout=milliseconds / 1000 + 60)
        return float(out.stdout)

    def deliver(self, directory, route, port):
        """The C delivery loop over directory (ending with "/"): (files, seconds)."""
        out = subprocess.run([self.program, "deliver", directory, route, str(port)], check=True,
                             capture_output=True, text=True)
        files, seconds = out.stdout.split()
        return int(files), float(seconds)

    # -- the service -------------------------------------------------------------------------

    def restart(self):
        self.service.stop()
        self.service.start()

    def kova_pid(self):
        """The process id of kova itself (scripts/run.sh execs it)."""
        return self.service.process.pid

    def rss(self, pid=None):
        """VmRSS of the process, in bytes."""
        with open("/proc/%d/status" % (pid or self.kova_pid())) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        raise RuntimeError("no VmRSS")

    # -- the table ---------------------------------------------------------------------------

    def rate(self, measure, ours, reference, unit="/s", note=""):
        """A rate of ours beside the reference's: higher is better."""
        self.rows.append(Row(measure, ours, reference, unit, True, note))
        print("  %-60s ours %12s  reference %12s %s" % (measure, printed(ours, 1), printed(reference, 1), unit),
              flush=True)

    def memory(self, measure, ours, reference, unit="B", note=""):
        """A size of ours beside the reference's (None: no reference): lower is better."""
        self.rows.append(Row(measure, ours, reference, unit, False, note))
        print("  %-60s ours %12s  reference %12s %s" % (measure, printed(ours, 0), printed(reference, 0), unit),
              flush=True)

    def check(self, name, passed, detail=""):
        """A bound that must hold; a failed check makes scripts/bench.sh fail."""
        self.checks.append((name, passed, detail))
        print("  %s %s %s" % ("pass" if passed else "FAIL", name, detail), flush=True)

    def report(self):
        lines = ["| measure | ours | reference | unit | ours / reference |", "|---|---:|---:|---|---:|"]
        for row in self.rows:
            ratio = row.ratio()
            lines.append("| %s | %s | %s | %s | %s%s |" % (
                row.measure, figure(row.ours), figure(row.reference), row.unit,
                "-" if ratio is None else "%.2f" % ratio, "" if row.higher_is_better else " (lower is better)"))
        if self.checks:
            lines += ["", "| check | result | detail |", "|---|---|---|"]
            for name, passed, detail in self.checks:
                lines.append("| %s | %s | %s |" % (name, "pass" if passed else "FAIL", detail))
        return "\n".join(lines)


def printed(value, decimals):
    """A figure of a row as the measures print it; "-" for one that could not be measured."""
    return "-" if value is None else "%.*f" % (decimals, value)


def figure(value):
    if value is None:
        return "-"
    return "{:,.0f}".format(value) if abs(value) >= 100 else "{:.2f}".format(value)


def wait_until(condition, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True
