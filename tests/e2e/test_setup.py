"""Set-up as a new user: scripts/run.sh from a fresh run directory sets the service up and starts
it; the dashboard, in a browser, lists the starter entries (a screenshot of it is kept in the
build's tests/screenshots/). A second start skips the set-up and leaves Configuration.xml as it
was, byte for byte, until a change made in the browser is saved. A second run.sh while the service
runs from the same directory changes nothing there and fails with the service's own text, and the
running service leaves no child process defunct."""

import hashlib
import os
import subprocess
import sys
import unittest

import e2e_service
from e2e_service import SOURCE, START_SECONDS, STARTED, Service, main

STARTER_LISTS = [("encryptors", ["Server 1"]), ("decryptors", ["Client 1"]), ("senders", ["Local"]),
                 ("receivers", ["Local"])]


def calls(service):
    """The commands given to KOVA MS so far, one line each."""
    path = service.path("kovams-calls.log")
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as log:
        return [line.rstrip("\n") for line in log if line.strip()]


def installs(lines):
    """The calls that install KOVA MS's services (only a set-up makes them)."""
    return [line for line in lines if "\tinstall" in line or "-install" in line]


def printed(service, start):
    """What scripts/run.sh printed at the given start (1 for the first)."""
    with open(os.path.join(service.directory, "run-%d.out" % start), errors="replace") as out:
        return out.read()


# What the running service and KOVA MS rewrite as they run: their logs and the log harvest's
# marks in the log directories, the service manager's records of KOVA MS's units.
OWN_DIRECTORIES = {"ServiceLogs", "logs"}
OWN_RECORDS = (".log", ".out", ".state")


def files(directory):
    """Every file under the directory but the running service's own records, by its path: its
    inode and its content's digest, so that a file replaced by an equal copy differs too."""
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory)
            if OWN_DIRECTORIES & set(relative.split(os.sep)[:-1]) or name.endswith(OWN_RECORDS):
                continue
            with open(path, "rb") as content:
                found[relative] = (os.lstat(path).st_ino, hashlib.sha256(content.read()).hexdigest())
    return found


def defunct_children(parent):
    """The process ids of the parent's children that ended and were not reaped."""
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as stat:
                # "pid (name) state ppid ...": the name may hold spaces and parentheses.
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] == "Z" and int(fields[1]) == parent:
            children.append(int(entry))
    return children


class SecondStartTest(unittest.TestCase):

    def test_a_second_start_changes_nothing_under_the_running_service(self):
        with Service() as service:
            pid = service.process.pid  # run.sh's, which kova took over
            before = files(service.run_dir)
            second = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "run.sh")], cwd=SOURCE,
                                    env=service.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=START_SECONDS)
            said = second.stdout.decode(errors="replace") + second.stderr.decode(errors="replace")
            self.assertEqual(second.returncode, 1, said)
            # The text is the service's own: kova says the same when started by hand.
            by_hand = subprocess.run([service.path("kova"), "--run"], cwd=service.run_dir,
                                     env=dict(service.environment(), KOVA_PLATFORM_ROOT=service.path("platform")),
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            self.assertEqual(by_hand.returncode, 1)
            own = by_hand.stderr.decode(errors="replace").strip()
            self.assertEqual(own, "Service: Another instance of the service runs from this directory.")
            self.assertEqual(second.stderr.decode(errors="replace").strip().splitlines()[-1:], [own], said)
            after = files(service.run_dir)
            changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path))
            self.assertEqual(changed, [])
            self.assertTrue(service.running())
            self.assertEqual(service.get("dashboard.html")[0], 200)
            self.assertEqual(defunct_children(pid), [])


class SetupTest(unittest.TestCase):

    def setUp(self):
        from browser import Browser
        self.service = Service()
        self.browser = None
        try:
            self.service.start()
            self.browser = Browser()
        except BaseException:
            self.tearDown()
            raise

    def tearDown(self):
        try:
            if self.browser is not None:
                self.browser.close()
        finally:
            self.service.stop()
            self.service.remove()

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        outcome = super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            sys.stderr.write("\nthe service at the failure:%s\n" % self.service.tail())
        return outcome

    def listed(self):
        """The first cells of each dashboard list, by the list's id."""
        self.assertEqual(self.browser.open(self.service.url("dashboard.html")), 200)
        return {table: self.browser.evaluate(
            "[...document.querySelectorAll('table#%s tr.row')].map(r => r.querySelector('td').innerText.trim())"
            % table) for table, _ in STARTER_LISTS}

    def test_a_fresh_set_up_lists_the_starter_entries_and_a_second_start_keeps_it_until_a_change(self):
        service = self.service
        self.assertEqual(service.log().count(STARTED), 1)
        self.assertEqual(self.listed(), dict(STARTER_LISTS))
        # The ports given to run.sh are the starter entries' ports.
        for table, port in (("encryptors", service.server_port), ("decryptors", service.client_port),
                            ("senders", service.kovams_port), ("receivers", service.kovams_port)):
            self.assertIn(str(port), self.browser.text("table#%s tr.row" % table).split(), table)
        screenshots = os.path.join(e2e_service.BUILD, "tests", "screenshots")
        os.makedirs(screenshots, exist_ok=True)
        self.browser.screenshot(os.path.join(screenshots, "e2e-dashboard.png"))

        set_up = calls(service)
        self.assertTrue(installs(set_up), "no install among KOVA MS's calls:\n%s" % "\n".join(set_up))
        first = service.configuration()
        self.assertEqual(service.stop(), 0)
        self.assertEqual(service.configuration(), first, "the stop's save changed Configuration.xml")

        service.start()
        self.assertEqual(service.log().count(STARTED), 2)
        second = calls(service)[len(set_up):]
        self.assertTrue(second, "the second start gave KOVA MS no command")
        self.assertEqual(installs(second), [], "the second start installed again")
        self.assertEqual(service.configuration(), first)
        # run.sh printed the installation's lines the first time only.
        self.assertIn("Installing service...", printed(service, 1))
        self.assertNotIn("Installing", printed(service, 2))
        self.assertEqual(self.listed(), dict(STARTER_LISTS))

        # One change in the browser: "Client 1"'s retry count.
        self.assertEqual(self.browser.click("table#decryptors tr.row a.modify"), 200)
        self.assertEqual(self.browser.url, service.url("editDecryptor.html?Action=Modify&Index=1"))
        retries = self.browser.evaluate("document.querySelector('input[name=RetryCount]').value")
        changed = str(int(retries) + 1)
        self.browser.fill("input[name=RetryCount]", changed)
        self.assertEqual(self.browser.click("form#decryptor input[type=submit]"), 200)
        self.assertEqual(self.browser.url, service.url("dashboard.html?tabMode=0"))
        saved = service.configuration()
        self.assertNotEqual(saved, first)
        self.assertIn(('RetryCount="%s"' % changed).encode(), saved)
        self.assertNotIn(('RetryCount="%s"' % changed).encode(), first)


if __name__ == "__main__":
    main()
