"""The whole service as a user runs it: `bash scripts/run.sh` from the source tree, with a run
directory of its own (KOVA_RUN_DIR, a temporary directory) and free ports, taking its programs
from a given build tree (KOVA_BUILD_DIR). Nothing else of the set-up differs from a user's.

A suite runs as
    python3 test_x.py --build <build tree> [--rounds N] [--seconds S] [unittest options]
and calls main() (below), which takes those options and leaves the rest to unittest. --rounds and
--seconds size the checks that repeat: small by default (the test command), large from
scripts/e2e.sh.
"""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "pages", "browser"))
from kova_site import answers, free_port, taken_port_error  # noqa: E402,F401  (the suites take them from here)

# Set by main() from the command line.
BUILD = None
ROUNDS = None
SECONDS = None

START_SECONDS = 300  # the first run of a sanitizer build on a busy machine sets up slowly
STOP_SECONDS = 60
STARTED = "Service: Started!"
PORTS_SECONDS = 30
STARTS = 3  # a first start that fails on a port in use is made again on new ports, this often in all


def eventually(condition, seconds, what, details=lambda: ""):
    """Waits until condition() is true; fails with what (and details()) after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("%s: not within %d s%s" % (what, seconds, details()))
        time.sleep(0.1)


def drained(remaining, seconds, what, details=lambda: ""):
    """Waits until remaining() is 0 or less; fails with what (and details()) once it has not
    fallen for seconds. A long run leaves a backlog that drains at the road's own pace."""
    best = remaining()
    since = time.monotonic()
    while best > 0:
        time.sleep(0.5)
        now = remaining()
        if now < best:
            best, since = now, time.monotonic()
        elif time.monotonic() - since > seconds:
            raise AssertionError("%s: no progress within %d s%s" % (what, seconds, details()))


class Service:
    """A run directory and the service running from it. start() runs scripts/run.sh (set-up on
    the first start), stop() ends it as Ctrl+C does, kill() with SIGKILL; remove() deletes the
    run directory. A with block starts it and, at the end, stops it and removes the directory."""

    def __init__(self, build=None, directory=None):
        self.build = os.path.abspath(build or BUILD)
        if not self.build:
            raise RuntimeError("no build tree: run the suite with --build <tree>")
        self.directory = directory or tempfile.mkdtemp(prefix="kova-e2e-")
        self.run_dir = os.path.join(self.directory, "run")
        self.web_port = self.server_port = self.client_port = self.kovams_port = None
        self.pick_ports()
        self.process = None
        self.output = None
        self.starts = 0

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            self.remove()
            raise
        return self

    def __exit__(self, *_):
        try:
            self.stop()
        finally:
            self.remove()

    def pick_ports(self, names=("web_port", "server_port", "client_port", "kovams_port")):
        """New free ports for the named attributes, apart from each other and the others."""
        for name in names:
            setattr(self, name, None)
        for name in names:
            taken = [self.web_port, self.server_port, self.client_port, self.kovams_port]
            setattr(self, name, free_port(taken))

    def environment(self):
        return dict(os.environ, KOVA_RUN_DIR=self.run_dir, KOVA_BUILD_DIR=self.build,
                    KOVA_WEB_PORT=str(self.web_port), KOVA_SERVER_PORT=str(self.server_port),
                    KOVA_CLIENT_PORT=str(self.client_port), KOVA_KOVAMS_PORT=str(self.kovams_port))

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.web_port, path)

    def path(self, *names):
        return os.path.join(self.run_dir, *names)

    # -- running ----------------------------------------------------------------------------

    def start(self):
        """Runs scripts/run.sh in the background and waits until it printed the interface's
        address and the day's log shows the start. The ports go into the set-up of the first
        start: when another program took one of the service's own first, that start is made
        again from a fresh run directory on new ones (the peer's port, client_port, stays)."""
        for attempt in range(1, STARTS + 1):
            fresh = not os.path.exists(self.path("platform", "set-up"))
            try:
                self._start()
                if not fresh or not self._failed_on_taken_port():
                    return
                failure = AssertionError("a port of the service was in use%s" % self.tail())
            except AssertionError as error:
                if not fresh or not taken_port_error(self.tail()):
                    raise
                failure = error
            if attempt == STARTS:
                raise failure
            # Stopped, not killed: a service that did start (its LLP server waits for its port)
            # has started KOVA MS, whose processes would outlive a kill and write into the run
            # directory being removed.
            self.stop()
            shutil.rmtree(self.run_dir, ignore_errors=True)
            self.pick_ports(("web_port", "server_port", "kovams_port"))

    def _failed_on_taken_port(self):
        """Whether the log tells that the server or KOVA MS's receiver found its port in use.
        Both start after the service; a port in use shows well before both answer."""
        def settled():
            return taken_port_error(self.log()) or (answers(self.server_port) and answers(self.kovams_port))
        try:
            eventually(settled, PORTS_SECONDS, "the ports")
        except AssertionError:
            return False  # not for this helper to judge: the suite's own checks will
        return taken_port_error(self.log())

    def launch(self):
        """Runs scripts/run.sh in the background and returns at once; its output goes to the file
        self.output."""
        self.starts += 1
        self.output = open(os.path.join(self.directory, "run-%d.out" % self.starts), "wb")
        self.process = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts", "run.sh")], cwd=SOURCE,
                                        env=self.environment(), stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def _start(self):
        started_before = self.log().count(STARTED)
        self.launch()
        output = self.output.name

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("scripts/run.sh ended with %d%s" % (self.process.returncode, self.tail()))
            with open(output, errors="replace") as text:
                printed = "Configuration interface: http://127.0.0.1:%d/" % self.web_port in text.read()
            return printed and self.log().count(STARTED) > started_before

        eventually(ready, START_SECONDS, "the service's start", self.tail)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        """Stops the service as Ctrl+C does (killing it when it does not end in time); returns
        its exit code (None when it was not running)."""
        if self.process is None:
            return None
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGINT)
                try:
                    self.process.wait(STOP_SECONDS)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            return self.process.returncode
        finally:
            self.process = None
            self.output.close()

    def kill(self):
        """SIGKILL to kova (run.sh gave it its own process id)."""
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None
            self.output.close()

    def remove(self):
        shutil.rmtree(self.directory, ignore_errors=True)

    # -- reading ----------------------------------------------------------------------------

    def log(self):
        """Today's service log (the newest one), as text; empty before there is one."""
        names = sorted(glob.glob(self.path("ServiceLogs", "Log_*.txt")))
        if not names:
            return ""
        with open(names[-1], errors="replace") as text:
            return text.read()

    def configuration(self):
        with open(self.path("Configuration.xml"), "rb") as text:
            return text.read()

    def get(self, path, timeout=30):
        """A page's status and body (bytes)."""
        try:
            with urllib.request.urlopen(self.url(path), timeout=timeout) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def tail(self, lines=60):
        """The last lines of the service log and of run.sh's output, for a failure's message."""
        text = "\n-- service log:\n" + "".join(self.log().splitlines(True)[-lines:])
        for name in sorted(glob.glob(os.path.join(self.directory, "run-*.out")))[-1:]:
            with open(name, errors="replace") as out:
                text += "\n-- %s:\n%s" % (os.path.basename(name), "".join(out.readlines()[-lines:]))
        return text


def summary(check, **figures):
    """Prints a check's figures on one line that scripts/e2e.sh gathers into its report."""
    print("e2e-summary %s %s" % (check, json.dumps(figures, sort_keys=True)), flush=True)


def main(default_rounds=1, default_seconds=30):
    global BUILD, ROUNDS, SECONDS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=default_rounds)
    parser.add_argument("--seconds", type=float, default=default_seconds)
    options, rest = parser.parse_known_args()
    BUILD, ROUNDS, SECONDS = os.path.abspath(options.build), options.rounds, options.seconds
    unittest.main(argv=[sys.argv[0]] + rest)
