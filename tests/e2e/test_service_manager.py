"""The units of KOVA and of KOVA MS's services, kept as a service manager keeps them when a run is
cut short or something breaks under it:
- a start after a forced exit waits for the stop that the ended run left going, then runs KOVA
  MS's services of its own, which go on running;
- after a forced exit during the start, `kova --uninstall` returns only once nothing of the run
  runs, and a new start runs KOVA MS's services anew;
- kova's own --uninstall ends the KOVA service, starting or running, with all it started, and is
  refused while a console run holds the directory;
- a state file lost or damaged under a running service hides none of its processes from the
  stop, and a `net stop` or a service wrapper that fails is reported, never passed over;
- a console that nobody reads never keeps a second Ctrl+C from ending the run.

"Of the run": a live process whose command line or environment names the run directory.
"""

import fcntl
import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import START_SECONDS, STARTED, STOP_SECONDS, eventually, main  # noqa: E402
from test_console import (FORCED_EXIT, RUNNING, STOPPED, OneInstallation, printed,  # noqa: E402
                          process_table)
from test_pending_stop import (RECEIVER_HOST, SENDER_HOST, SENDER_SIMULATOR, SenderCount, alive,  # noqa: E402
                               pids_running)

RECEIVER_SIMULATOR = "kovams-sim receiver"
UNITS = ["Jakarta-Tomcat", "KOVA", "KOVA-MS-Client"]
ANOTHER_INSTANCE = "Service: Another instance of the service runs from this directory."
KOVA_MS_UNINSTALLED = "Service: KOVA MS uninstalled!"
NOT_STOPPED = "The KOVA MS Client service could not be stopped."
NOT_REMOVED = "The service could not be removed: the service database is busy."
START_PENDING = "2"
# KOVA MS's last resort ends a stop that hangs after 30 s: a service taken over by a start, and
# ended by a stop left going, would be gone well within this, counted from the start.
KEEPS_RUNNING_SECONDS = 40
# The longest `kova --uninstall` may wait: a start left going, then a stop to its last resort.
UNINSTALL_SECONDS = 3 * STOP_SECONDS

# `net` that fails every stop as KOVA MS's does when it cannot stop a service, and starts as the
# real one (kovams-tool acts by the name it is called under).
FAILING_NET = """#!/bin/bash
if [ "$1" = stop ]; then
    echo "%(words)s"
    exit 2
fi
exec -a net %(tool)s "$@"
"""

# A service wrapper whose every call fails.
FAILING_WRAPPER = """#!/bin/bash
echo "%(words)s"
exit 1
"""


def of_the_run(run_dir):
    """pid -> command line of the live processes whose command line or environment names the
    run directory."""
    found = {}
    for pid, (_, _, command) in process_table().items():
        try:
            with open("/proc/%d/environ" % pid, "rb") as environ:
                environment = environ.read()
        except OSError:
            environment = b""
        named = any(word in environment for word in (b"=" + run_dir.encode() + b"\0", run_dir.encode() + b"/"))
        if run_dir in command or named:
            found[pid] = command
    return found


class ServiceManager(OneInstallation, unittest.TestCase):

    def setUp(self):
        self.stopped_before = self.service.log().count(STOPPED)
        self.addCleanup(self.end_what_is_left)

    # -- helpers ---------------------------------------------------------------------------

    def end_what_is_left(self):
        """A failed case leaves the next one no process of the run, no damaged state file and
        the three units."""
        service = self.service
        service.stop()
        for pid in of_the_run(service.run_dir):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        eventually(lambda: not of_the_run(service.run_dir), STOP_SECONDS, "the end of what was left",
                   self.what_runs)
        state = service.path("platform", "KOVA-MS-Client.state")
        if os.path.exists(state) and not printed(state)[:1].isdigit():
            os.remove(state)
        if self.units() != UNITS:
            self.install()

    def what_runs(self):
        return "\n-- of the run:\n" + "\n".join("%d %s" % item for item in sorted(
            of_the_run(self.service.run_dir).items())) + self.service.tail()

    def units(self):
        """The names of the units installed, of KOVA and KOVA MS's two services."""
        directory = self.service.path("platform", "systemd", "system")
        return [name for name in UNITS if os.path.exists(os.path.join(directory, name + ".service"))]

    def sender_state(self):
        """The first word of KOVA MS's sender's state file (its state), or "" without one."""
        try:
            return (printed(self.service.path("platform", "KOVA-MS-Client.state")).split() or [""])[0]
        except FileNotFoundError:
            return ""

    def install(self):
        """The units as scripts/run.sh installs them."""
        service = self.service
        subprocess.run([service.path("kova"), "--install", service.path("jdk1.4"), "sender", "receiver", "localhost"],
                       cwd=service.run_dir, env=self.kova_environment(), stdout=subprocess.DEVNULL, check=True,
                       timeout=UNINSTALL_SECONDS)

    def uninstall(self):
        """`kova --uninstall` with the run's environment, as the forced exit's line gives it;
        returns the completed process, its output as text."""
        service = self.service
        return subprocess.run([service.path("kova"), "--uninstall"], cwd=service.run_dir,
                              env=self.kova_environment(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=UNINSTALL_SECONDS, errors="replace")

    def replace_program(self, path, text):
        """Puts an executable script in the place of path (a link into the run tree) until the
        case ends."""
        target = os.readlink(path)
        with open(path + ".script", "w") as script:
            script.write(text)
        os.chmod(path + ".script", 0o755)
        os.rename(path + ".script", path)

        def restore():
            os.remove(path)
            os.symlink(target, path)

        self.addCleanup(restore)
        return restore

    def kova_ms_processes(self):
        """KOVA MS's hosts and simulators: what -> the pids that run it."""
        return {what: pids_running(self.service.run_dir, what)
                for what in (SENDER_HOST, SENDER_SIMULATOR, RECEIVER_HOST, RECEIVER_SIMULATOR)}

    def assert_kova_ms_runs_anew(self, old):
        """Each of KOVA MS's hosts and simulators runs once, none of the old pids among them;
        returns them."""
        self.assertEqual([], [pid for pid in old if alive(pid)], "the old ones still run" + self.what_runs())
        running = self.kova_ms_processes()
        for what, pids in running.items():
            self.assertEqual(1, len(pids - old), "%s: not one of its own%s" % (what, self.what_runs()))
        return running

    def force_exit_during_the_start(self):
        """Starts the service and, as soon as KOVA MS's sender simulator is there, stops it with
        SIGSTOP before it is ready; then ends the service with a Ctrl+C and a second one. Returns
        the sender's host and simulator, which that leaves starting."""
        service = self.service
        service.launch()
        deadline = time.monotonic() + START_SECONDS
        while not pids_running(service.run_dir, SENDER_SIMULATOR):
            if service.process.poll() is not None or time.monotonic() > deadline:
                self.fail("no sender simulator came" + self.what_runs())
            time.sleep(0.005)
        simulators = pids_running(service.run_dir, SENDER_SIMULATOR)
        for pid in simulators:
            os.kill(pid, signal.SIGSTOP)
        hosts = pids_running(service.run_dir, SENDER_HOST)
        self.assertEqual(FORCED_EXIT, self.force_exit(service.process, service.output.name), service.tail())
        service.stop()
        self.assertEqual(START_PENDING, self.sender_state(),
                         "the sender was ready before its simulator stopped: the case tests nothing")
        return hosts | simulators

    # -- after a forced exit ---------------------------------------------------------------

    def test_a_start_after_a_forced_exit_waits_for_the_stop_left_going_and_runs_kova_ms_of_its_own(self):
        service = self.service
        service.start()
        run_dir = service.run_dir
        hung = pids_running(run_dir, SENDER_HOST)
        self.assertEqual(1, len(hung), self.what_runs())
        for pid in hung:
            os.kill(pid, signal.SIGSTOP)
        self.assertEqual(FORCED_EXIT, self.force_exit(service.process, service.output.name), service.tail())
        service.stop()
        self.assertTrue(all(alive(pid) for pid in hung), "the sender's stop is not pending: the case tests nothing")
        stops = {pid for pid, command in of_the_run(run_dir).items() if command.split()[1:2] == ["stop"]}
        # Counted from the start, as the stop left going would have ended what the start took.
        deadline = time.monotonic() + KEEPS_RUNNING_SECONDS
        service.start()  # back once "Service: Running." is printed
        self.assertEqual([], [pid for pid in hung | stops if alive(pid)],
                         "the start did not wait for the stop left going" + self.what_runs())
        running = self.assert_kova_ms_runs_anew(hung)
        while time.monotonic() < deadline:
            self.assertEqual(running, self.kova_ms_processes(), "KOVA MS's services did not go on" + self.what_runs())
            self.assertTrue(service.running(), service.tail())
            time.sleep(0.5)
        self.assertEqual(0, service.stop(), service.tail())
        self.assert_stopped_cleanly()

    def test_kova_uninstall_after_a_forced_exit_during_the_start_returns_once_nothing_of_the_run_runs(self):
        self.force_exit_during_the_start()
        uninstall = self.uninstall()
        left = of_the_run(self.service.run_dir)
        self.assertEqual(0, uninstall.returncode, uninstall.stdout)
        self.assertEqual({}, left, "kova --uninstall returned with processes of the run left" + self.what_runs())
        self.assertEqual([], self.units())

    def test_a_start_after_a_forced_exit_during_the_start_runs_kova_ms_anew(self):
        service = self.service
        hung = self.force_exit_during_the_start()
        service.start()
        self.assert_kova_ms_runs_anew(hung)
        self.assertEqual(0, service.stop(), service.tail())
        self.assert_stopped_cleanly()

    # -- kova's own install and removal ----------------------------------------------------

    def test_kova_uninstall_ends_the_kova_service_starting_or_running_and_all_it_started(self):
        service = self.service
        run_dir = service.run_dir

        def starting():
            return pids_running(run_dir, SENDER_HOST)

        def started():
            return service.log().count(STARTED) > started_before and pids_running(run_dir, RECEIVER_HOST)

        for when, ready in (("starting", starting), ("started", started)):
            with self.subTest(when=when):
                started_before = service.log().count(STARTED)
                # As the service manager runs the unit: its command, with KOVA_SERVICE_NAME.
                with open(os.path.join(service.directory, "net-start-%s.out" % when), "wb") as output:
                    starter = subprocess.Popen([service.path("net"), "start", "KOVA"], cwd=run_dir,
                                               env=self.kova_environment(), stdin=subprocess.DEVNULL,
                                               stdout=output, stderr=subprocess.STDOUT)
                try:
                    deadline = time.monotonic() + START_SECONDS
                    while not ready():
                        if time.monotonic() > deadline:
                            self.fail("not %s%s" % (when, self.what_runs()))
                        time.sleep(0.005)
                    uninstall = self.uninstall()
                    left = of_the_run(run_dir)
                    left.pop(starter.pid, None)  # the service manager's own start job
                    self.assertEqual(0, uninstall.returncode, uninstall.stdout)
                    self.assertEqual({}, left, "kova --uninstall returned with processes of the run left" +
                                     self.what_runs())
                    self.assertEqual([], self.units())
                finally:
                    starter.wait(START_SECONDS)
                    self.end_what_is_left()

    def test_kova_uninstall_beside_a_console_run_is_refused_and_changes_nothing(self):
        service = self.service
        service.start()
        senders = pids_running(service.run_dir, SENDER_HOST)
        uninstall = self.uninstall()
        self.assertNotEqual(0, uninstall.returncode, uninstall.stdout)
        self.assertIn(ANOTHER_INSTANCE, uninstall.stdout)
        self.assertEqual(UNITS, self.units())
        self.assertEqual(senders, pids_running(service.run_dir, SENDER_HOST), self.what_runs())
        self.assertEqual(0, service.stop(), service.tail())
        self.assert_stopped_cleanly()

    # -- what breaks under a running service -----------------------------------------------

    def test_a_state_file_lost_or_damaged_under_the_service_hides_nothing_from_its_stop(self):
        service = self.service
        state = service.path("platform", "KOVA-MS-Client.state")

        def damage(path):
            with open(path, "w") as text:
                text.write("garbage here\n")

        for what, change in (("deleted", os.remove), ("damaged", damage)):
            with self.subTest(state_file=what):
                count = SenderCount(service.run_dir)
                count.start()
                try:
                    self.stopped_before = service.log().count(STOPPED)
                    service.start()
                    change(state)
                    self.assertEqual(0, service.stop(), service.tail())
                    self.assert_stopped_cleanly()
                    self.assertEqual({}, of_the_run(service.run_dir), self.what_runs())
                    # And the run goes on as before.
                    self.stopped_before = service.log().count(STOPPED)
                    service.start()
                    self.assertEqual(0, service.stop(), service.tail())
                    self.assert_stopped_cleanly()
                finally:
                    count.stop()
                    self.end_what_is_left()
                self.assertEqual(1, count.most, "\n".join(count.seen))

    def test_a_net_stop_that_fails_ends_the_run_with_its_words_and_an_error(self):
        service = self.service
        net = service.path("net")
        self.assertEqual("kovams-tool", os.readlink(net))
        service.start()
        output = service.output.name
        restore = self.replace_program(net, FAILING_NET % {"words": NOT_STOPPED, "tool": service.path("kovams-tool")})
        process = service.process
        process.send_signal(signal.SIGINT)
        try:
            code = process.wait(STOP_SECONDS)
        finally:
            service.stop()
        self.assertGreater(code, 0, service.tail())
        self.assertIn(NOT_STOPPED, printed(output))
        # What the failed stops left, ended by the real `net`.
        restore()
        for name in ("KOVA MS Client", "Jakarta Tomcat"):
            subprocess.run([net, "stop", name], cwd=service.run_dir, env=self.kova_environment(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=UNINSTALL_SECONDS)

    def test_kova_uninstall_reports_a_service_wrapper_that_fails(self):
        service = self.service
        wrapper = service.path("jdk1.4", "bin", "client.exe")
        self.assertTrue(os.path.islink(wrapper))
        self.replace_program(wrapper, FAILING_WRAPPER % {"words": NOT_REMOVED})
        uninstall = self.uninstall()
        self.assertNotEqual(0, uninstall.returncode, uninstall.stdout)
        self.assertIn(NOT_REMOVED, uninstall.stdout)
        self.assertNotIn(KOVA_MS_UNINSTALLED, uninstall.stdout)

    # -- a console nobody reads ------------------------------------------------------------

    def test_a_second_ctrl_c_ends_a_run_whose_console_nobody_reads(self):
        service = self.service
        reader, writer = os.pipe()
        process = None
        try:
            process = subprocess.Popen([service.path("kova"), "--run"], cwd=service.run_dir,
                                       env=self.kova_environment(), stdin=subprocess.DEVNULL, stdout=writer,
                                       stderr=writer)
            text = b""
            deadline = time.monotonic() + START_SECONDS
            while RUNNING.encode() not in text:
                if process.poll() is not None or time.monotonic() > deadline:
                    self.fail("no start: %s%s" % (text[-3000:].decode(errors="replace"), self.what_runs()))
                if select.select([reader], [], [], 0.1)[0]:
                    text += os.read(reader, 65536)
            # From here on nobody reads: the pipe fills up (through a description of its own, so
            # the service's writes stay blocking).
            filler = os.open("/proc/self/fd/%d" % writer, os.O_WRONLY | os.O_NONBLOCK)
            try:
                while True:
                    os.write(filler, b"x" * 4096)
            except BlockingIOError:
                pass
            finally:
                os.close(filler)
            self.assertFalse(fcntl.fcntl(writer, fcntl.F_GETFL) & os.O_NONBLOCK)
            process.send_signal(signal.SIGINT)
            time.sleep(1.5)
            process.send_signal(signal.SIGINT)
            try:
                code = process.wait(10)
            except subprocess.TimeoutExpired:
                code = None
            self.assertEqual(FORCED_EXIT, code, "the run did not end" + self.what_runs())
        finally:
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
            os.close(reader)
            os.close(writer)


if __name__ == "__main__":
    main()
