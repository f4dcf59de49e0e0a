"""The kova of a build, running in a temporary copy of its installation tree, seeded for the page
suites: two LLP servers, two clients (one named "<i>x</i>&"), two sender and two receiver routes,
the error mailer's settings with a password, and today's service log holding an HL7 message with
"<" and "&". Its configuration interface listens on a free port of 127.0.0.1.

A suite runs as
    python3 test_x.py --installation <installation tree> --screenshots <directory> [unittest options]
and calls main() (below), which takes those two options and leaves the rest to unittest.
"""

import argparse
import copy
import http.server
import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from loopback_ports import free_port, taken_port_error  # noqa: E402,F401  (the suites take free_port from here)

# Set by main() from the command line.
INSTALLATION = None
SCREENSHOTS = None

START_SECONDS = 120  # a sanitizer build on a busy machine starts slowly
PAGE_WAIT_SECONDS = 60  # for what a page's script fetches
STARTS = 3  # a start that fails on a port in use is made again on new ports, this often in all
STOP_SECONDS = 60

ODD_CLIENT = "<i>x</i>&"
MAIL_PASSWORD = "Mail-Secret-4711"
# An inbound message as the log shows it, with markup-like text and an ampersand in its fields.
LOGGED_MESSAGE = (
    "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261215090000||ADT^A01|LOG-1|P|2.3\r\n"
    "PID|1||4711||O'Brien & Sons^<Anna>||19700101|F\r\n"
)


def eventually(condition, seconds):
    """Whether condition() holds within seconds, tested every 50 ms."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def starter_entries_module(tree):
    """The tree's kova-starter-entries, loaded as a module: its reading and writing of
    Configuration.xml keep the service's own "TRE:" attribute names as they are."""
    path = os.path.join(tree, "simulator", "kova-starter-entries")
    loader = importlib.machinery.SourceFileLoader("kova_starter_entries", path)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class KovaSite:
    """Set up and started by start(), stopped (and its directory removed) by stop(); a with
    block does both."""

    def __init__(self, installation=None, prepare=None):
        """prepare, when given, is called with the site after the seeding, before the service
        starts (to change the seeded Configuration.xml)."""
        self.installation = installation or INSTALLATION
        self.prepare = prepare
        if not self.installation:
            raise RuntimeError("no installation tree: run the suite with --installation <tree>")
        self.directory = tempfile.mkdtemp(prefix="kova-site-")
        self.tree = os.path.join(self.directory, "tree")
        self.platform = os.path.join(self.directory, "platform")
        self.environment = dict(os.environ, KOVA_PLATFORM_ROOT=self.platform)
        self.port = self.kovams_port = self.server_port = self.second_server_port = None
        self.client_port = self.second_client_port = None
        self._pick_ports(("port", "kovams_port", "server_port", "second_server_port", "client_port",
                          "second_client_port"))
        self.process = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *_):
        self.stop()

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def path(self, name):
        return os.path.join(self.tree, name)

    # -- setting up -------------------------------------------------------------------------

    def _pick_ports(self, names):
        for name in names:
            setattr(self, name, None)
        for name in names:
            taken = [self.port, self.kovams_port, self.server_port, self.second_server_port, self.client_port,
                     self.second_client_port]
            setattr(self, name, free_port(taken))

    def start(self):
        """Sets the site up and starts kova; when another program took one of the ports that kova
        listens on first, the whole start is made again on new ones."""
        for attempt in range(1, STARTS + 1):
            try:
                self._set_up_and_start()
                if not taken_port_error(self.tail()):
                    return
                failure = RuntimeError("a port of the service was in use%s" % self.tail())
            except RuntimeError as error:
                if not taken_port_error(str(error)):
                    raise
                failure = error
            if attempt == STARTS:
                raise failure
            self._end_process()
            shutil.rmtree(self.tree, ignore_errors=True)
            shutil.rmtree(self.platform, ignore_errors=True)
            self._pick_ports(("port", "kovams_port", "server_port", "second_server_port"))

    def _set_up_and_start(self):
        shutil.copytree(self.installation, self.tree, symlinks=True)
        os.makedirs(self.platform)
        self._run([self.path("kova"), "--install", self.path("jdk1.4"), "sender", "receiver", "localhost"])
        self._run(["/usr/bin/python3", self.path("simulator/kova-starter-entries"),
                   self.path("Configuration.xml"), "--server-port", str(self.server_port),
                   "--client-port", str(self.client_port), "--kovams-port", str(self.kovams_port)])
        self._add_second_entries()
        # Once more, as a set-up does after adding entries: KOVA MS's files follow the routes.
        self._run([self.path("kova"), "--install", self.path("jdk1.4"), "sender", "receiver", "localhost"])
        self._write_log()
        self._set_web_port()
        if self.prepare:
            self.prepare(self)
        self._start_service()

    def _run(self, arguments):
        done = subprocess.run(arguments, cwd=self.tree, env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=START_SECONDS)
        if done.returncode != 0:
            raise RuntimeError("%s ended with %d:\n%s%s" % (" ".join(arguments), done.returncode, done.stdout,
                                                           done.stderr))

    def _add_second_entries(self):
        starter = starter_entries_module(self.tree)
        path = self.path("Configuration.xml")
        configuration = starter.read(path)
        sender = configuration.find("KovaMs/Sender")
        receiver = configuration.find("KovaMs/Receiver")
        starter.entry(sender, "SenderRoute", "CpaName", "Second",
                      [("CpaName", "Second"), ("ReceiverPartyId", "second-receiver"),
                       ("ReceiverDomain", "localhost"), ("ReceiverPort", str(self.kovams_port))])
        starter.entry(receiver, "ReceiverRoute", "CpaName", "Second",
                      [("CpaName", "Second"), ("SenderPartyId", "second-sender"),
                       ("SenderDomain", "localhost"), ("SenderPort", str(self.kovams_port)),
                       ("Client", ODD_CLIENT)])
        # The second client and server are copies of the first with their own names and ports.
        clients = configuration.find("ClientList")
        client = copy.deepcopy(clients.find("Client"))
        client.set("Name", ODD_CLIENT)
        client.set("HostPort", str(self.second_client_port))
        clients.append(client)
        servers = configuration.find("ServerList")
        server = copy.deepcopy(servers.find("Server"))
        server.set("Name", "Server 2")
        server.set("Port", str(self.second_server_port))
        server.set("Route", "Second")
        servers.append(server)
        mailer = configuration.find("ErrorMailer")
        if mailer is None:
            raise RuntimeError("%s holds no ErrorMailer" % path)
        for name, value in (("OutgoingMailServerAddress", "mail.example.org"),
                            ("OutgoingMailServerPort", "2525"), ("EmailUserName", "kova-mailer"),
                            ("EmailPassword", MAIL_PASSWORD), ("SenderEmailAddress", "kova@example.org"),
                            ("NotifyErrorEmailAddressList", "ops@example.org")):
            mailer.set(name, value)
        starter.write(configuration, path)

    def _write_log(self):
        """Today's service log, begun before the service starts: the service writes on after it."""
        directory = self.path("ServiceLogs")
        os.makedirs(directory, exist_ok=True)
        now = time.localtime()
        name = time.strftime("Log_%Y_%m_%d.txt", now)
        day = now.tm_mday
        suffix = "th" if 10 <= day % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(day % 10, "th")
        stamp = time.strftime("%A, %B {}{}, %Y @ %I:%M:%S %p", now).format(day, suffix)
        with open(os.path.join(directory, name), "ab") as log:
            entry = "[%s TID:1]\r\nServer 1: Message received:\r\n%s" % (stamp, LOGGED_MESSAGE)
            log.write(entry.encode("utf-8"))

    def _set_web_port(self):
        path = self.path("WebServerConfiguration.xml")
        with open(path, encoding="utf-8") as settings:
            text = settings.read()
        text, count = re.subn(r'(?<![A-Za-z])Port="[^"]*"', 'Port="%d"' % self.port, text)
        if count != 1:
            raise RuntimeError("%s has no single Port attribute:\n%s" % (path, text))
        with open(path, "w", encoding="utf-8") as settings:
            settings.write(text)

    def _start_service(self):
        self.output = open(os.path.join(self.directory, "kova.out"), "wb")
        self.process = subprocess.Popen([self.path("kova"), "--run"], cwd=self.tree,
                                        env=self.environment, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        # The pages answer before KOVA MS has started, and a start that fails there (its port
        # taken) ends the service: the site is up once the service says its start is over.
        deadline = time.monotonic() + START_SECONDS
        while not (self._started() and answers(self.port)):
            if self.process.poll() is not None:
                raise RuntimeError("kova --run ended with %d before its start was over%s"
                                   % (self.process.returncode, self.tail()))
            if time.monotonic() > deadline:
                raise RuntimeError("kova --run did not finish its start on port %d within %d s%s"
                                   % (self.port, START_SECONDS, self.tail()))
            time.sleep(0.1)

    def _started(self):
        with open(os.path.join(self.directory, "kova.out"), "rb") as out:
            return b"\nService: Running.\n" in b"\n" + out.read()

    # -- ending -----------------------------------------------------------------------------

    def stop(self):
        """Stops the service as Ctrl+C does (killing it when it does not end in time) and removes
        the directory; returns kova's exit code (None when it never ran)."""
        try:
            return self._end_process()
        finally:
            shutil.rmtree(self.directory, ignore_errors=True)

    def _end_process(self):
        code = None
        try:
            if self.process is not None and self.process.poll() is None:
                self.process.send_signal(signal.SIGINT)
                try:
                    self.process.wait(STOP_SECONDS)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            if self.process is not None:
                code = self.process.returncode
                self.output.close()
        finally:
            self.process = None
        return code

    def configuration(self):
        """The saved Configuration.xml, read by the tree's kova-starter-entries."""
        return starter_entries_module(self.tree).read(self.path("Configuration.xml"))

    def configuration_bytes(self):
        with open(self.path("Configuration.xml"), "rb") as saved:
            return saved.read()

    def calls(self):
        """The commands given to KOVA MS so far (its stand-ins' call log), one list of fields each."""
        path = self.path("kovams-calls.log")
        if not os.path.exists(path):
            return []
        with open(path, errors="replace") as log:
            return [line.rstrip("\n").split("\t") for line in log if line.strip()]

    def tail(self, lines=60):
        """The last lines of the service log and of kova's own output, for a failure's message."""
        text = ""
        directory = self.path("ServiceLogs")
        if os.path.isdir(directory):
            for name in sorted(os.listdir(directory))[-1:]:
                with open(os.path.join(directory, name), errors="replace") as log:
                    text += "\n-- %s:\n%s" % (name, "".join(log.readlines()[-lines:]))
        out = os.path.join(self.directory, "kova.out")
        if os.path.exists(out):
            with open(out, errors="replace") as log:
                text += "\n-- kova's output:\n%s" % "".join(log.readlines()[-lines:])
        # KOVA MS's own reason for a failed start (a port taken, say) is only there.
        for name in ("Jakarta-Tomcat.out", "KOVA-MS-Client.out"):
            path = os.path.join(self.platform, name)
            if os.path.exists(path):
                with open(path, errors="replace") as log:
                    text += "\n-- %s:\n%s" % (name, "".join(log.readlines()[-lines:]))
        return text


def change_configuration(site, change):
    """Reads the seeded Configuration.xml, lets change(configuration) edit it, writes it back."""
    configuration = site.configuration()
    change(configuration)
    starter_entries_module(site.tree).write(configuration, site.path("Configuration.xml"))


def remove_entries(site, parent, tag):
    """Removes every <tag> entry of the configuration's element at the path parent."""
    def change(configuration):
        element = configuration.find(parent)
        for entry in element.findall(tag):
            element.remove(entry)
    change_configuration(site, change)


def without_sender_routes(site):
    """A KovaSite prepare step: the configuration keeps no sender route."""
    remove_entries(site, "KovaMs/Sender", "SenderRoute")


def without_clients(site):
    """A KovaSite prepare step: the configuration keeps no client (its receiver routes stay)."""
    remove_entries(site, "ClientList", "Client")


def servers_share_route(site):
    """A KovaSite prepare step: "Server 2" sends through "Local" as "Server 1" does, so that no
    server uses "Second"."""
    def change(configuration):
        for server in configuration.findall("ServerList/Server"):
            if server.get("Name") == "Server 2":
                server.set("Route", "Local")
    change_configuration(site, change)


def server_without_route(site):
    """A KovaSite prepare step: a third server, "Unrouted", a copy of "Server 1" on a port of its
    own (site.unrouted_port) whose Route is empty."""
    def change(configuration):
        servers = configuration.find("ServerList")
        server = copy.deepcopy(servers.find("Server"))
        site.unrouted_port = free_port([site.port, site.kovams_port, site.server_port,
                                        site.second_server_port, site.client_port, site.second_client_port])
        server.set("Name", "Unrouted")
        server.set("Port", str(site.unrouted_port))
        server.set("Route", "")
        servers.append(server)
    change_configuration(site, change)


def kovams_password_file(site, password):
    """KOVA MS's password file deciphered with password by the tree's own password tool, as KOVA
    MS reads it; None when the tool refuses the password."""
    plain = os.path.join(site.directory, "deciphered.xml")
    if os.path.exists(plain):
        os.remove(plain)
    answers = "\r".join(("d", site.path("common/passwords"), plain, password)) + "\r"
    done = subprocess.run([site.path("jdk1.4/bin/java"), "-Xmx256M", "org.kova.ms.tools.PasswordBasedEncryption"],
                          cwd=site.path("jdk1.4"), env=site.environment, input=answers.encode("utf-8"),
                          capture_output=True, timeout=START_SECONDS)
    if b"done" not in done.stdout + done.stderr:
        return None
    with open(plain, encoding="utf-8") as text:
        content = text.read()
    os.remove(plain)
    return content


class SiteTest(unittest.TestCase):
    """A suite over one seeded, running kova (self.site), shared by its tests. A failing test
    prints the tail of the service log."""

    @staticmethod
    def make_site():
        """The suite's site, not yet started; a suite that seeds more gives its own."""
        return KovaSite()

    @classmethod
    def setUpClass(cls):
        cls.site = cls.make_site().__enter__()

    @classmethod
    def tearDownClass(cls):
        code = cls.site.stop()
        if code != 0:
            raise AssertionError("kova --run ended with %s after SIGINT" % code)

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        outcome = super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            sys.stderr.write("\n%s: the service's logs at the failure:%s\n" % (self.id(), self.site.tail()))
        return outcome


class BrowserSiteTest(SiteTest):
    """A suite over one seeded kova and one browser (self.browser)."""

    # How long the browser waits for a page; a suite whose saves restart KOVA MS waits longer.
    PAGE_SECONDS = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        from browser import Browser
        try:
            cls.browser = Browser() if cls.PAGE_SECONDS is None else Browser(wait_seconds=cls.PAGE_SECONDS)
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.browser.close()
        finally:
            super().tearDownClass()

    def open(self, page, status=200):
        self.assertEqual(self.browser.open(self.site.url(page)), status, page)

    def message(self):
        """The form's message as the page shows it; empty without one."""
        return self.browser.evaluate(
            "(() => { const m = document.querySelector('#message p.message');"
            " return m ? m.innerText : ''; })()")

    # -- the dashboard's lists ----------------------------------------------------------------

    def dashboard_names(self, table):
        """The names in the dashboard's list table#<table>, in order."""
        self.open("dashboard.html")
        return self.browser.evaluate(
            "[...document.querySelectorAll('table#%s tr.row')].map(r => r.querySelector('td').innerText.trim())"
            % table)

    def click_in_row(self, table, name, target):
        """Clicks the target (a selector inside the row) in the row of that name of the dashboard's
        list table#<table> and expects the page it leads to; the entry's index, from 1."""
        names = self.dashboard_names(table)
        self.assertIn(name, names)
        index = names.index(name) + 1
        # The heading row is the table's first row.
        self.assertEqual(self.browser.click("table#%s tr.row:nth-of-type(%d) %s" % (table, index + 1, target)), 200)
        return index

    def open_change_form(self, table, page, name):
        """Opens the change form of the entry of that name from its Modify link; its index."""
        index = self.click_in_row(table, name, "a.modify")
        self.assertEqual(self.browser.url, self.site.url("%s?Action=Modify&Index=%d" % (page, index)))
        return index

    def click_delete_button(self, table, name):
        self.click_in_row(table, name, "form.delete input[type=submit]")

    def assert_add_link_refused(self, page, message):
        """The dashboard's Add link to the page leads back to the dashboard with the message, which
        shows once."""
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='%s']" % page), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"))
        self.assertEqual(self.message(), message)
        self.open("dashboard.html")
        self.assertEqual(self.message(), "")

    def assert_delete_link_expired(self, page, index):
        """A delete of the entry followed as a plain link (a GET, without the form's token) leads
        back to the dashboard, which says that the form expired."""
        self.open("%s?Action=Delete&Index=%d" % (page, index))
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"))
        self.assertEqual(self.message(), "The form has expired. Please submit it again.")

    # -- forms --------------------------------------------------------------------------------

    def fill_form(self, form, values, boxes=()):
        """Fills the fields of form#<form> with the values (a select by its option's value) and
        ticks or clears the check boxes, given as names with True or False."""
        b = self.browser
        for name, value in values.items():
            field = "form#%s [name=%s]" % (form, name)
            if b.evaluate("document.querySelector(%s).tagName" % json.dumps(field)) == "SELECT":
                b.choose(field, value)
            else:
                b.fill(field, value)
        for name, ticked in dict(boxes).items():
            b.tick("form#%s input[name=%s]" % (form, name), ticked)

    def save_form(self, form):
        """Clicks the form's submit button; the status of the page it leads to."""
        return self.browser.click("form#%s input[type=submit]" % form)

    def value(self, name):
        """The value of the page's first field of that name."""
        return self.browser.evaluate("document.querySelector('[name=%s]').value" % name)

    def post_from_the_page(self, page, query, fields):
        """POSTs the fields and the dashboard's form token to page?query from the site's own page
        (its cookie goes along), not following a redirect: the status, the answer's message as
        text and how many elements that message holds."""
        self.open("dashboard.html")
        b = self.browser
        b.evaluate(
            "(() => { window.answer = null;"
            " const body = new URLSearchParams(%s);"
            " body.set('FormToken', document.querySelector('input[name=FormToken]').value);"
            " fetch(%s, {method: 'POST', redirect: 'manual', body: body})"
            "  .then(r => r.text().then(t => { const m = new DOMParser().parseFromString(t, 'text/html')"
            "   .querySelector('#message p.message');"
            "   window.answer = [r.status, m ? m.textContent : '', m ? m.querySelectorAll('*').length : 0]; }));"
            " return true; })()" % (json.dumps(fields), json.dumps(page + "?" + query)))
        self.assertTrue(eventually(lambda: b.evaluate("window.answer") is not None, PAGE_WAIT_SECONDS))
        return b.evaluate("window.answer")

    def form_fields(self, form):
        """The fields of form#<form> that the page shows, in order: id, name, type and the text of
        the label for it; hidden inputs and buttons left out."""
        return self.browser.evaluate(
            "[...document.querySelectorAll('form#%s input, form#%s select, form#%s textarea')]"
            ".filter(e => !['hidden', 'submit', 'button'].includes(e.type))"
            ".filter(e => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; })"
            ".map(e => { const l = e.id && document.querySelector('label[for=' + e.id + ']');"
            " return [e.id, e.name, e.type, l ? l.innerText.trim() : null]; })" % (form, form, form))

    def password_values(self):
        """Each password input of the page: its value attribute ("" without one) and its value."""
        return self.browser.evaluate(
            "[...document.querySelectorAll('input[type=password]')].map(i => [i.getAttribute('value') || '', i.value])")

    # -- screenshots --------------------------------------------------------------------------

    def require_screenshots(self):
        if not SCREENSHOTS:
            self.skipTest("no --screenshots directory given")

    def keep_screenshot(self, name):
        """Keeps a screenshot of the page as <name>.png in the --screenshots directory, when one
        is given."""
        if not SCREENSHOTS:
            return
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + ".png")
        self.browser.screenshot(path)
        self.assertGreater(os.path.getsize(path), 1000)


class ForeignSite:
    """A page of another origin: a small HTTP server on another loopback port serving one page
    at every path (its address: url)."""

    def __init__(self, page):
        body = page.encode("utf-8")

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def main():
    global INSTALLATION, SCREENSHOTS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--installation", required=True)
    parser.add_argument("--screenshots")
    options, rest = parser.parse_known_args()
    INSTALLATION = os.path.abspath(options.installation)
    SCREENSHOTS = options.screenshots and os.path.abspath(options.screenshots)
    unittest.main(argv=sys.argv[:1] + rest)
