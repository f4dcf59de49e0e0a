"""Set-up as a new user: scripts/run.sh from a fresh run directory sets the service up and starts
it; the dashboard, in a browser, lists the starter entries (a screenshot of it is kept in the
build's tests/screenshots/). A second start skips the set-up and leaves Configuration.xml as it
was, byte for byte, until a change made in the browser is saved."""

import os
import sys
import unittest

import e2e_service
from e2e_service import STARTED, Service, main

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
