"""A forced exit (a second Ctrl+C while the stop hangs) leaves KOVA MS's sender stopping: its host
ends the hung simulator only after its own time limit. What comes next waits for that stop, as a
service manager waits for a unit that is still going down: a start from the same run directory runs
both of KOVA MS's services anew, and the guide's "Starting over" (`kova --uninstall`, removing the
run directory, a fresh run) returns only once nothing of the old run is left, never has two senders
running at once, and ends in a clean stop.

The sender hangs as it does in the field: its simulator is stopped with SIGSTOP.
"""

import os
import shutil
import signal
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import STOP_SECONDS, Service, eventually, main  # noqa: E402
from test_console import FORCED_EXIT, STOPPED, RunChecks, process_table, processes_of  # noqa: E402

SENDER_HOST = "kovams-tool service sender"
RECEIVER_HOST = "kovams-tool service receiver"
SENDER_SIMULATOR = "kovams-sim sender"


def processes(run_dir):
    """pid -> (parent pid, command line) of the live processes whose command line names the run
    directory."""
    return {pid: (parent, command) for pid, (parent, _, command) in process_table().items() if run_dir in command}


def pids_running(run_dir, what):
    """The processes whose command line holds what. A child that a host is starting shows the
    host's command line until it execs: only those whose parent is not one of them count."""
    table = processes(run_dir)
    matching = {pid for pid, (_, command) in table.items() if what in command}
    return {pid for pid in matching if table[pid][0] not in matching}


def alive(pid):
    return pid in process_table()


class SenderCount(threading.Thread):
    """Counts KOVA MS's sender hosts of the run directory every 50 ms until stopped; most holds
    the largest count seen, and when."""

    def __init__(self, run_dir):
        super().__init__(daemon=True)
        self.run_dir = run_dir
        self.most = 0
        self.seen = []
        self.done = threading.Event()

    def run(self):
        while not self.done.wait(0.05):
            hosts = pids_running(self.run_dir, SENDER_HOST)
            if len(hosts) > self.most:
                self.most = len(hosts)
                self.seen = [processes(self.run_dir).get(pid, (0, "gone"))[1] for pid in hosts]

    def stop(self):
        self.done.set()
        self.join()


class PendingStop(RunChecks, unittest.TestCase):
    """One run directory for the cases; the first start sets it up."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.remove()

    def setUp(self):
        self.addCleanup(self.end_what_is_left)

    def end_what_is_left(self):
        """A failed case must leave no process of the run behind."""
        self.service.stop()
        for pid in processes(self.service.run_dir):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        eventually(lambda: not processes(self.service.run_dir), STOP_SECONDS, "the end of what was left")

    def what_runs(self):
        return "\n" + "\n".join(processes_of(self.service.run_dir)) + self.service.tail()

    def force_exit_with_the_sender_hanging(self):
        """Starts the service, stops KOVA MS's sender simulator with SIGSTOP, then ends the
        service with a Ctrl+C and a second one once the first was taken; returns the sender's
        host and simulator, which that leaves stopping."""
        service = self.service
        service.start()
        run_dir = service.run_dir
        simulators = pids_running(run_dir, SENDER_SIMULATOR)
        hosts = pids_running(run_dir, SENDER_HOST)
        self.assertEqual(1, len(simulators), self.what_runs())
        self.assertEqual(1, len(hosts), self.what_runs())
        for pid in simulators:
            os.kill(pid, signal.SIGSTOP)
        self.assertEqual(FORCED_EXIT, self.force_exit(service.process, service.output.name), service.tail())
        service.stop()
        left = hosts | simulators
        self.assertTrue(any(alive(pid) for pid in left), "the sender's stop is not pending: the case tests nothing")
        return left

    def test_a_start_after_a_forced_exit_runs_kova_ms_anew_once_the_sender_has_stopped(self):
        service = self.service
        hung = self.force_exit_with_the_sender_hanging()
        self.stopped_before = service.log().count(STOPPED)
        service.start()  # back once "Service: Running." and the interface's address are printed
        run_dir = service.run_dir
        self.assertEqual([], [pid for pid in hung if alive(pid)], "the hung sender still runs" + self.what_runs())
        self.assertEqual(1, len(pids_running(run_dir, SENDER_HOST) - hung), "no sender of its own" + self.what_runs())
        self.assertEqual(1, len(pids_running(run_dir, SENDER_SIMULATOR) - hung), self.what_runs())
        self.assertEqual(1, len(pids_running(run_dir, RECEIVER_HOST)), self.what_runs())
        self.assertEqual(0, service.stop(), service.tail())
        self.assert_stopped_cleanly()

    def test_starting_over_after_a_forced_exit_leaves_nothing_of_the_old_run(self):
        service = self.service
        count = SenderCount(service.run_dir)
        count.start()
        try:
            self.force_exit_with_the_sender_hanging()
            # The guide's "Starting over", as written.
            uninstall = subprocess.run([service.path("kova"), "--uninstall"], cwd=service.run_dir,
                                       env=self.kova_environment(), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, timeout=STOP_SECONDS * 2)
            left = processes_of(service.run_dir)
            self.assertEqual(0, uninstall.returncode, uninstall.stdout.decode(errors="replace"))
            self.assertEqual([], left, "kova --uninstall returned with processes of the run left")
            shutil.rmtree(service.run_dir)
            service.start()  # a fresh run: scripts/run.sh sets the run directory up again
            self.assertEqual(1, len(pids_running(service.run_dir, SENDER_HOST)), self.what_runs())
            self.stopped_before = 0  # the log of the fresh run directory
            self.assertEqual(0, service.stop(), service.tail())
            self.assert_stopped_cleanly()
        finally:
            count.stop()
        self.assertEqual(1, count.most, "\n".join(count.seen))


if __name__ == "__main__":
    main()
