"""The ends of a console run (`kova --run`, `bash scripts/run.sh`) as tools and terminals bring
them about: a terminal that closes stops the service cleanly, unless it was started under nohup,
and one that closes while the stop runs lets the stop finish; one stop signalled twice at once
(GNU timeout, a shell passing a hang-up on) is one clean stop, while a second Ctrl+C or SIGTERM a
second later still ends a stop that hangs, and says what it leaves; a run started with its
standard descriptors closed writes no console line into the installation's files, and
scripts/run.sh runs and stops as with them open.

A clean stop leaves nothing of the run: the service's log says "Service: Stopped!", no process
of the run is left (KOVA MS's services included) and KOVA MS's port is free again.
"""

import os
import pty
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import SOURCE, START_SECONDS, STARTED, STOP_SECONDS, Service, eventually, main  # noqa: E402
from loopback_ports import bindable  # noqa: E402

STOPPED = "Service: Stopped!"
RUNNING = "Service: Running."
CONSOLE_LINE = "Running service as commandline application."
FORCED_EXIT = 130
CUT_SHORT = "Service: The stop was cut short; KOVA MS's services may still run."
STOP_TAKEN = "Ctrl+C detected, sending stop signal."
# A repeat within a second of the stop it follows is that stop; the second is counted from when
# the service took the first, which a loaded machine may do well after it was sent.
REPEAT_SECONDS = 1.5
CTRL_C = b"\x03"

# KOVA MS's sender whose stop hangs: the simulator runs as a child and ends on the stop, but its
# parent ignores SIGTERM and stays until the service host kills it (10 s later).
HANGING_SENDER = """
import os, signal, subprocess, sys, time
if sys.argv[1:2] == ["sender"]:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    subprocess.Popen(["/usr/bin/python3", "-B", %(simulator)r] + sys.argv[1:],
                     preexec_fn=lambda: signal.signal(signal.SIGTERM, signal.SIG_DFL))
    while True:
        time.sleep(3600)
os.execv("/usr/bin/python3", ["/usr/bin/python3", "-B", %(simulator)r] + sys.argv[1:])
"""


def process_table():
    """pid -> (parent pid, session, command line) of every live process but this one."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % name, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue  # gone meanwhile
        if fields[0] != "Z":
            table[int(name)] = (int(fields[1]), int(fields[3]), command)
    return table


def processes_of(run_dir, session=None):
    """The live processes whose command line names the run directory (the service and KOVA MS's
    services and simulators), or that belong to the given session."""
    return ["%d %s" % (pid, command) for pid, (_, process_session, command) in sorted(process_table().items())
            if run_dir in command or process_session == session]


def printed(path):
    """What a run has printed so far into its output file."""
    with open(path, errors="replace") as text:
        return text.read()


def wait_for_exit(pid, seconds):
    """The exit code of the child pid (-N for a signal), or None when it has not ended in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.1)
    return None


class RunChecks:
    """What the suites of a run's ends share; the test case that takes it has the Service in
    self.service and the count of "Service: Stopped!" before its own stop in self.stopped_before."""

    def kova_environment(self):
        """run.sh's environment, with the platform root that run.sh sets for kova."""
        return dict(self.service.environment(), KOVA_PLATFORM_ROOT=self.service.path("platform"))

    def assert_stopped_cleanly(self, session=None):
        """A clean stop: "Service: Stopped!" logged, no process of the run (or of the session)
        left, KOVA MS's port free."""
        service = self.service
        eventually(lambda: service.log().count(STOPPED) > self.stopped_before, STOP_SECONDS,
                   "the service's clean stop", service.tail)
        eventually(lambda: not processes_of(service.run_dir, session), STOP_SECONDS, "the run's end",
                   lambda: "\n".join(processes_of(service.run_dir, session)))
        self.assertTrue(bindable(service.kovams_port), "KOVA MS's port is still held")

    def force_exit(self, process, output, second=signal.SIGINT):
        """Ends a stop that hangs: SIGINT, then, once the service has printed into the output file
        that it took it and REPEAT_SECONDS more have passed, the second signal; returns the exit
        code."""
        taken_before = printed(output).count(STOP_TAKEN)
        process.send_signal(signal.SIGINT)
        eventually(lambda: printed(output).count(STOP_TAKEN) > taken_before or process.poll() is not None,
                   STOP_SECONDS, "the stop's first line", self.service.tail)
        time.sleep(REPEAT_SECONDS)
        self.assertIsNone(process.poll(), "the stop did not hang: the case tests nothing")
        process.send_signal(second)
        return process.wait(STOP_SECONDS)


class OneInstallation(RunChecks):
    """One installation, set up by a first run of scripts/run.sh, for all the cases of the class."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service()
        try:
            cls.service.start()
        finally:
            cls.service.stop()

    @classmethod
    def tearDownClass(cls):
        cls.service.remove()


class ConsoleRun(OneInstallation, unittest.TestCase):

    def setUp(self):
        self.mark()
        self.addCleanup(self.end_what_is_left)

    def mark(self):
        """What the log held before the case's own start and stop."""
        self.stopped_before = self.service.log().count(STOPPED)
        self.started_before = self.service.log().count(STARTED)

    def end_what_is_left(self):
        """A failed case must not leave the next one a held lock or port."""
        for line in processes_of(self.service.run_dir):
            try:
                os.kill(int(line.split()[0]), signal.SIGKILL)
            except OSError:
                pass

    def started(self):
        return self.service.log().count(STARTED) > self.started_before

    # -- a terminal that closes ------------------------------------------------------------

    def hang_kovams_sender(self):
        """Makes KOVA MS's sender slow to stop (about 10 s) until the case ends."""
        simulator = self.service.path("simulator", "kovams-sim")
        os.rename(simulator, simulator + "-real")
        self.addCleanup(os.rename, simulator + "-real", simulator)
        with open(simulator, "w") as wrapper:
            wrapper.write(HANGING_SENDER % {"simulator": simulator + "-real"})

    def run_in_terminal(self, command, ready, directory, before_close=lambda pid, terminal: None):
        """Runs the command in the directory as the session leader of a new pseudo-terminal, reads
        the terminal until ready(text read) is true, calls before_close(pid, terminal), then closes
        the terminal; returns the pid."""
        pid, terminal = pty.fork()
        if pid == 0:
            try:
                os.chdir(directory)
                os.execve(command[0], command, self.kova_environment())
            finally:
                os._exit(127)
        text = ""
        deadline = time.monotonic() + START_SECONDS
        reading = True
        try:
            while not ready(text):
                if time.monotonic() > deadline:
                    self.fail("not ready within %d s: %s%s" % (START_SECONDS, text[-3000:], self.service.tail()))
                if not reading:
                    time.sleep(0.1)
                    continue
                readable, _, _ = select.select([terminal], [], [], 0.1)
                if readable:
                    try:
                        text += os.read(terminal, 65536).decode(errors="replace")
                    except OSError:
                        reading = False  # nothing holds the terminal any more (nohup's redirections)
            before_close(pid, terminal)
        finally:
            os.close(terminal)
        return pid

    def test_closing_the_terminal_of_kova_run_stops_it_cleanly(self):
        pid = self.run_in_terminal([self.service.path("kova"), "--run"], lambda text: RUNNING in text,
                                   self.service.run_dir)
        self.assertEqual(0, wait_for_exit(pid, STOP_SECONDS), self.service.tail())
        self.assert_stopped_cleanly(session=pid)

    def test_closing_the_terminal_while_the_stop_runs_lets_the_stop_finish(self):
        # Ctrl+C, then the window closed while KOVA MS's sender still takes its time to stop.
        self.hang_kovams_sender()

        def ctrl_c_then_wait(pid, terminal):
            os.write(terminal, CTRL_C)
            time.sleep(1.5)
            self.assertIsNone(wait_for_exit(pid, 0.1), "the stop did not last: the case tests nothing")

        pid = self.run_in_terminal([self.service.path("kova"), "--run"], lambda text: RUNNING in text,
                                   self.service.run_dir, ctrl_c_then_wait)
        self.assertEqual(0, wait_for_exit(pid, STOP_SECONDS), self.service.tail())
        self.assert_stopped_cleanly(session=pid)

    def test_closing_the_terminal_of_run_sh_leaves_nothing_of_the_run(self):
        pid = self.run_in_terminal(["/bin/bash", os.path.join(SOURCE, "scripts", "run.sh")],
                                   lambda text: "Configuration interface:" in text, SOURCE)
        self.assertEqual(0, wait_for_exit(pid, STOP_SECONDS), self.service.tail())
        self.assert_stopped_cleanly(session=pid)

    def test_a_run_under_nohup_outlives_its_terminal(self):
        # nohup's output goes to nohup.out in the run directory.
        pid = self.run_in_terminal(["/usr/bin/nohup", self.service.path("kova"), "--run"],
                                   lambda text: self.started(), self.service.run_dir)
        time.sleep(2)
        self.assertIsNone(wait_for_exit(pid, 0.1), "the service ended with its terminal")
        self.assertEqual(200, self.service.get("")[0])
        self.assertEqual(self.stopped_before, self.service.log().count(STOPPED))
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(0, wait_for_exit(pid, STOP_SECONDS), self.service.tail())
        self.assert_stopped_cleanly(session=pid)

    # -- one stop signalled twice ----------------------------------------------------------

    def test_one_stop_signalled_twice_at_once_is_one_clean_stop(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                self.mark()
                self.service.start()
                process = self.service.process
                process.send_signal(number)
                time.sleep(0.005)
                process.send_signal(number)
                try:
                    self.assertEqual(0, process.wait(STOP_SECONDS), self.service.tail())
                finally:
                    self.service.stop()
                self.assert_stopped_cleanly()
                # The console's last line too, as the README tells it.
                self.assertTrue(printed(self.service.output.name).endswith("\n" + STOPPED + "\n"),
                                self.service.tail())

    def test_a_sigterm_a_second_after_ctrl_c_ends_a_stop_that_hangs_and_says_what_it_leaves(self):
        self.hang_kovams_sender()
        self.service.start()
        process = self.service.process
        output = self.service.output.name
        try:
            self.assertEqual(FORCED_EXIT, self.force_exit(process, output, signal.SIGTERM), self.service.tail())
        finally:
            self.service.stop()
        with open(output, errors="replace") as text:
            lines = text.read().splitlines()
        said = [line for line in lines if line.startswith(CUT_SHORT)]
        self.assertEqual(1, len(said), "\n".join(lines[-20:]))
        self.assertIn("KOVA_PLATFORM_ROOT=%s %s --uninstall" % (self.service.path("platform"),
                                                                self.service.path("kova")), said[0])
        self.assertEqual(self.stopped_before, self.service.log().count(STOPPED))
        # What the guide says to do before starting over: KOVA MS's services, which a forced exit
        # leaves running, are stopped with the units.
        subprocess.run([self.service.path("kova"), "--uninstall"], cwd=self.service.run_dir,
                       env=self.kova_environment(), stdout=subprocess.DEVNULL, check=True,
                       timeout=STOP_SECONDS * 2)
        eventually(lambda: not processes_of(self.service.run_dir), STOP_SECONDS, "the run's end",
                   lambda: "\n".join(processes_of(self.service.run_dir)))
        self.assertTrue(bindable(self.service.kovams_port), "KOVA MS's port is still held")
        # The units back, for the cases after this one.
        subprocess.run([self.service.path("kova"), "--install", self.service.path("jdk1.4"), "sender", "receiver",
                        "localhost"], cwd=self.service.run_dir, env=self.kova_environment(),
                       stdout=subprocess.DEVNULL, check=True, timeout=STOP_SECONDS * 2)

    # -- standard descriptors closed -------------------------------------------------------

    def test_a_run_started_with_its_standard_descriptors_closed_writes_into_no_file(self):
        kova = self.service.path("kova")
        process = subprocess.Popen(["/bin/bash", "-c", 'exec "$0" --run <&- >&- 2>&-', kova],
                                   cwd=self.service.run_dir, env=self.kova_environment())
        try:
            eventually(self.started, START_SECONDS, "the service's start", self.service.tail)
            for descriptor in (0, 1, 2):
                self.assertEqual("/dev/null", os.readlink("/proc/%d/fd/%d" % (process.pid, descriptor)))
            with open(self.service.path("kova.lock"), errors="replace") as lock:
                self.assertNotIn(CONSOLE_LINE, lock.read())
            self.assertNotIn(CONSOLE_LINE, self.service.log())
        finally:
            process.send_signal(signal.SIGTERM)
            self.assertEqual(0, process.wait(STOP_SECONDS), self.service.tail())
        self.assert_stopped_cleanly()

    def test_run_sh_started_with_standard_descriptors_closed_runs_and_stops(self):
        script = os.path.join(SOURCE, "scripts", "run.sh")
        for closed in (">&-", "<&- >&- 2>&-"):
            with self.subTest(closed=closed):
                self.mark()
                # run.sh ends in an exec of kova: the process is the service once it has started.
                process = subprocess.Popen(["/bin/bash", "-c", 'exec /bin/bash "$0" ' + closed, script],
                                           cwd=SOURCE, env=self.service.environment())

                def started():
                    if process.poll() is not None:
                        raise AssertionError("scripts/run.sh ended with %d%s" % (process.returncode,
                                                                              self.service.tail()))
                    return self.started()

                try:
                    eventually(started, START_SECONDS, "the service's start", self.service.tail)
                    self.assertEqual(200, self.service.get("")[0])
                finally:
                    if process.poll() is None:
                        process.send_signal(signal.SIGTERM)
                    self.assertEqual(0, process.wait(STOP_SECONDS), self.service.tail())
                self.assert_stopped_cleanly()


if __name__ == "__main__":
    main()
