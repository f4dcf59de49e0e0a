"""Random posts to every configuration form over HTTP, as a browser would make them (the page's
cookie and form token), with hostile values and random "Action" and "Index". After each post the
service answers, every page a user reaches answers 200, the error page comes only after a post
whose change may fail, no page shows the probe unescaped and the saved Configuration.xml is well
formed. At the end a plain change still saves and the restarted service loads it.

    python3 test_form_fuzz.py --build <tree> [--seconds S] [--seed N]   (or KOVA_FUZZ_SEED=N)
"""

import html.parser
import http.cookiejar
import os
import random
import re
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree
import xml.parsers.expat

import e2e_service
from e2e_service import Service, free_port, summary

PROBE = b"<x-kova-probe>"
ESCAPE = b"kova-escape"
TOP_PAGES = ["dashboard.html", "about.html", "logs.html", "kovams.html"]
# The forms of a list: Add, Modify and Delete by Index; the dashboard lists them.
LIST_FORMS = ["editEncryptor.html", "editDecryptor.html", "editSenderRoute.html", "editReceiverRoute.html"]
# The forms of one entry, always Index 1.
SINGLE_FORMS = ["editSettings.html", "editKeyStore.html", "editPassword.html", "editErrorMailer.html"]
# The forms whose save runs a KOVA MS command, which may fail.
KOVAMS_FORMS = {"editSettings.html", "editKeyStore.html", "editPassword.html", "editSenderRoute.html",
                "editReceiverRoute.html"}
PORT_FIELDS = {"Port", "HostPort", "SenderPort", "ReceiverPort", "OutgoingMailServerPort"}
POST_SECONDS = 120  # a save may restart KOVA MS on a loaded machine


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *_):
        return None


class FormReader(html.parser.HTMLParser):
    """The named fields of a page's forms, with their values, and the options of each select."""

    def __init__(self):
        super().__init__()
        self.values = {}
        self.options = {}
        self.select = None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        name = attributes.get("name")
        if tag == "input" and name:
            if attributes.get("type") == "checkbox":
                self.values[name] = attributes.get("value", "on") if "checked" in attributes else None
            else:
                self.values.setdefault(name, attributes.get("value", ""))
        elif tag == "select" and name:
            self.select = name
            self.values[name] = None
            self.options[name] = []
        elif tag == "option" and self.select:
            self.options[self.select].append(attributes.get("value", ""))
            if "selected" in attributes or self.values[self.select] is None:
                self.values[self.select] = attributes.get("value", "")

    def handle_endtag(self, tag):
        if tag == "select":
            self.select = None


def unescaped_probe(body):
    return b"<x-kova-probe" in body


def page_text(body):
    text = re.sub(rb"<[^>]*>", b" ", body).decode("utf-8", "replace")
    return " ".join(text.split())


def well_formed(data):
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(data, True)
        return None
    except xml.parsers.expat.ExpatError as error:
        return str(error)


class FormFuzzTest(unittest.TestCase):

    def setUp(self):
        self.seed = int(SEED if SEED is not None else random.SystemRandom().randrange(1 << 32))
        print("form fuzz seed %d (replay with --seed %d)" % (self.seed, self.seed), flush=True)
        self.random = random.Random(self.seed)
        self.service = Service().__enter__()
        self.addCleanup(self.service.__exit__)
        s = self.service
        # Ports the posts may give to a listener: free when taken, and unlike the service's own.
        taken = [s.web_port, s.server_port, s.client_port, s.kovams_port]
        self.pool = []
        for _ in range(6):
            self.pool.append(free_port(taken + self.pool))
        # Ports of the service's own: a listener moved to one of them fails to bind.
        self.busy = [s.web_port, s.kovams_port, s.server_port]
        self.jar = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar), NoRedirect)
        self.causes = {}
        self.posts = 0

    # -- requests ---------------------------------------------------------------------------

    def request(self, path, data=None):
        try:
            with self.opener.open(self.service.url(path), data=data, timeout=POST_SECONDS) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def page(self, path):
        status, body = self.request(path)
        self.assertEqual(status, 200, "%s answered %d: %s" % (path, status, page_text(body)[:300]))
        self.assertFalse(unescaped_probe(body), "%s shows the probe unescaped" % path)
        return body

    def add_page(self, form, counts):
        """The Add form; without the entry it needs (a sender route for a server, a client for
        a receiver route) it leads back to the dashboard, None then."""
        needed = {"editEncryptor.html": "editSenderRoute.html", "editReceiverRoute.html": "editDecryptor.html"}
        if form in needed and counts[needed[form]] == 0:
            status, body = self.request(form + "?Action=Add")
            self.assertIn(status, (302, 303), "%s?Action=Add answered %d without its %s"
                          % (form, status, needed[form]))
            return None
        return self.page(form + "?Action=Add")

    def counts(self):
        """The number of entries in each list of the dashboard."""
        dashboard = self.page("dashboard.html")
        return {form: len(re.findall(rb'href="%s\?Action=Modify&amp;Index=\d+"' % form.encode(), dashboard))
                for form in LIST_FORMS}

    # -- values -----------------------------------------------------------------------------

    def hostile(self):
        r = self.random
        pick = r.randrange(12)
        if pick == 0:
            return PROBE
        if pick == 1:
            return b"a\"b'c" + PROBE + b"&amp;&#0;"
        if pick == 2:
            return bytes(r.randrange(0, 32) for _ in range(r.randrange(1, 8)))
        if pick == 3:
            return bytes(r.randrange(0x80, 0x100) for _ in range(r.randrange(1, 16)))
        if pick == 4:
            return (PROBE + b"x" * r.randrange(1, 64 * 1024))[:64 * 1024]
        if pick == 5:
            return b"".join(str(r.randrange(10)).encode() for _ in range(30))
        if pick == 6:
            return b""
        if pick == 7:
            return r.choice([b"0", b"-1", b"65536", b"65535", b" 1", b"1e3", b"+7", b"0x10"])
        if pick == 8:
            # A name that, taken as a file name, would leave its directory.
            return b"../" * r.randrange(1, 6) + ESCAPE + str(r.randrange(100)).encode()
        if pick == 9:
            return b"/tmp/" + ESCAPE + b"/x"
        if pick == 10:
            return b"%00%s<\xff\xfe>" + PROBE
        return bytes(r.randrange(0, 256) for _ in range(r.randrange(1, 40)))

    def port(self):
        r = self.random.random()
        if r < 0.6:
            return str(self.random.choice(self.pool)).encode()
        if r < 0.8:
            return str(self.random.choice(self.busy)).encode()
        return self.hostile()

    def values(self, form, fields, options):
        """The posted values: each field kept as the page holds it, changed at random, or left
        out; now and then a field of another form's."""
        r = self.random
        posted = {}
        for name, value in fields.items():
            if name in ("FormToken", "Submit"):
                continue
            chance = r.random()
            if chance < 0.1:
                continue
            if chance < 0.5:
                if value is not None:
                    posted[name] = value.encode("utf-8")
            elif name in PORT_FIELDS:
                posted[name] = self.port()
            elif name in options and r.random() < 0.5:
                posted[name] = r.choice(options[name] + [""]).encode("utf-8")
            elif value in ("true", None) and r.random() < 0.5:
                posted[name] = r.choice([b"true", b"false", b"on"])
            else:
                posted[name] = self.hostile()
        if r.random() < 0.05:
            posted[r.choice(["ErrorMessage", "Name", "Index", "Action", "Route"])] = self.hostile()
        token = fields.get("FormToken", "")
        if r.random() < 0.95:
            posted["FormToken"] = token.encode()
        elif r.random() < 0.5:
            posted["FormToken"] = self.hostile()
        if r.random() < 0.97:
            posted["Submit"] = b"Save"
        return posted

    def action(self, form, count):
        """The posted Action and Index, whether that Index lies beyond the list, and the Index
        when it names a listed entry."""
        r = self.random
        pick = r.random()
        if form in SINGLE_FORMS:
            action, index = "Modify", 1
        elif pick < 0.4:
            action, index = "Add", None
        elif pick < 0.8 and count:
            action, index = "Modify", r.randrange(1, count + 1)
        elif pick < 0.85 and count > 1:
            action, index = "Delete", r.randrange(1, count + 1)
        else:
            action, index = "Modify", count + 1
        if r.random() < 0.1:
            action = r.choice(["Delete", "Test", "Add", "", "modify", PROBE.decode(), "Modify\x00"])
        if r.random() < 0.1:
            index = r.choice([0, -1, -(1 << 31), count + r.randrange(1, 4), 1 << 31,
                              int("9" * 30), "", "1x", "%ff"])
        query = "Action=" + urllib.parse.quote(action)
        if index is not None:
            query += "&Index=" + urllib.parse.quote(str(index))
        # Any page but Add's shows the entry its Index names, and fails when there is none.
        listed = isinstance(index, int) and 1 <= index <= count
        beyond = action != "Add" and not listed
        return query, action, beyond, index if listed else None

    # -- the check --------------------------------------------------------------------------

    def expected_failure(self, form, action, beyond, posted, body):
        """The cause of a 500 after this post, or None when the post could not fail so."""
        text = page_text(body)
        ports = {posted.get(name) for name in PORT_FIELDS} - {None}
        # The lists refuse such an index themselves: "... index < routes.size()" or
        # "... index < pMember->Listeners.size()", as the page shows it.
        if beyond and re.search(r"no \w+ at index|index &lt; [\w&;>-]+(?:\.\w+)*\.size\(\)", text, re.I):
            return "Index beyond its list"
        # A port taken by the service itself, or by a listener an earlier post moved there.
        if any(port.isdigit() and 0 < int(port) < 65536 and e2e_service.answers(int(port)) for port in ports) and \
                re.search(r"port|bind|address|use", text, re.I):
            return "busy port"
        if form in KOVAMS_FORMS and re.search(r"KOVA MS|kovams|command", text, re.I):
            return "KOVA MS command failed"
        return None

    def post_once(self):
        r = self.random
        form = r.choice(LIST_FORMS + SINGLE_FORMS)
        counts = self.counts()
        count = counts.get(form, 1)
        query, action, beyond, index = self.action(form, count)
        # The page the user would have open: the form of the entry the Index names (its name is
        # posted back, so a post is refused unless that entry still stands there), of another
        # listed entry, or the Add form (or, when that leads away, any page with the token).
        if count:
            if index is None or r.random() < 0.2:
                index = r.randrange(1, count + 1)
            shown = self.page("%s?Action=Modify&Index=%d" % (form, index))
        else:
            shown = self.add_page(form, counts) or self.page("editSettings.html?Action=Modify&Index=1")
        reader = FormReader()
        reader.feed(shown.decode("utf-8", "replace"))
        posted = self.values(form, reader.values, reader.options)
        status, body = self.request("%s?%s" % (form, query), urllib.parse.urlencode(posted).encode())
        self.posts += 1
        where = "post %d to %s?%s" % (self.posts, form, query)
        self.assertFalse(unescaped_probe(body), "%s: its answer shows the probe unescaped" % where)
        if status == 500:
            cause = self.expected_failure(form, action, beyond, posted, body)
            self.assertIsNotNone(cause, "%s answered 500: %s\nposted %r" % (
                where, page_text(body)[:500], {k: v[:80] for k, v in posted.items()}))
            if cause not in self.causes:
                print("%s: 500 (%s): %s" % (where, cause, page_text(body)[:300]), flush=True)
            self.causes[cause] = self.causes.get(cause, 0) + 1
        else:
            self.assertIn(status, (200, 302, 303), "%s answered %d: %s" % (where, status, page_text(body)[:300]))
        self.check_pages(where)

    def check_pages(self, where):
        for page in TOP_PAGES:
            self.page(page)
        counts = self.counts()
        for form, count in counts.items():
            self.add_page(form, counts)
            for index in range(1, count + 1):
                self.page("%s?Action=Modify&Index=%d" % (form, index))
        for form in SINGLE_FORMS:
            self.page(form + "?Action=Modify&Index=1")
        problem = well_formed(self.service.configuration())
        self.assertIsNone(problem, "after %s, Configuration.xml is not well formed: %s" % (where, problem))

    def escaped_files(self):
        """Files a posted name placed outside the run directory."""
        found = []
        places = [self.service.directory, os.path.dirname(self.service.directory), "/"]
        for place in places:
            for root, directories, files in os.walk(place):
                if root != place and not root.startswith(self.service.directory):
                    directories[:] = []
                    continue
                if root.startswith(self.service.run_dir):
                    directories[:] = []
                    continue
                found += [os.path.join(root, name) for name in files + directories
                          if ESCAPE.decode() in name]
        return found

    def saved(self):
        """The saved configuration as a tree (the service's "TRE:" attribute prefix renamed)."""
        return xml.etree.ElementTree.fromstring(self.service.configuration().replace(b"TRE:", b"TRE_"))

    def duplicate_names(self):
        configuration = self.saved()
        duplicates = []
        for path, attribute in (("ServerList/Server", "Name"), ("ClientList/Client", "Name"),
                                ("KovaMs/Sender/SenderRoute", "CpaName"), ("KovaMs/Receiver/ReceiverRoute", "CpaName")):
            names = [entry.get(attribute) for entry in configuration.findall(path)]
            duplicates += ["%s %r" % (path, name) for name in set(names) if names.count(name) > 1]
        return duplicates

    def delete_servers_on_taken_ports(self):
        """Deletes, with the dashboard's form, the servers saved with a port that the service
        itself or an earlier server holds: a failed listen leaves the change saved, and such a
        configuration would not start. Returns their number."""
        configuration = self.saved()
        taken = {str(self.service.web_port), configuration.find("KovaMs/Receiver").get("MyPort")}
        doomed = []
        for index, server in enumerate(configuration.findall("ServerList/Server"), 1):
            if server.get("Port") in taken:
                doomed.append(index)
            taken.add(server.get("Port"))
        for index in reversed(doomed):
            reader = FormReader()
            reader.feed(self.page("dashboard.html").decode("utf-8", "replace"))
            status, body = self.request("editEncryptor.html?Action=Delete&Index=%d" % index,
                                        urllib.parse.urlencode({"FormToken": reader.values["FormToken"]}).encode())
            self.assertIn(status, (302, 303), "the delete of server %d answered %d: %s"
                          % (index, status, page_text(body)[:300]))
        return len(doomed)

    def test_random_posts_keep_every_page_answering_and_the_configuration_loading(self):
        deadline = time.monotonic() + e2e_service.SECONDS
        try:
            self.check_pages("the start")
            while time.monotonic() < deadline:
                self.post_once()
        except AssertionError as failure:
            raise AssertionError("%s\nseed %d%s" % (failure, self.seed, self.service.tail())) from None
        self.assertEqual(self.escaped_files(), [], "a posted name wrote outside the run directory")
        self.assertEqual(self.duplicate_names(), [], "names the forms took as unique are saved twice (seed %d)"
                         % self.seed)
        taken_ports = self.delete_servers_on_taken_ports()

        # A plain change still saves, and the restarted service loads what was saved.
        reader = FormReader()
        reader.feed(self.page("editErrorMailer.html?Action=Modify&Index=1").decode("utf-8", "replace"))
        plain = {"FormToken": reader.values["FormToken"], "Submit": "Save", "OutgoingMailServerAddress":
                 "mail.example.org", "OutgoingMailServerPort": "2525", "EmailUserName": "", "EmailPassword": "",
                 "SenderEmailAddress": "kova@example.org", "NotifyErrorEmailAddressList": "ops@example.org",
                 "MaximumEmailReportedError": "5", "CountOfErrorEmail": "0"}
        status, body = self.request("editErrorMailer.html?Action=Modify&Index=1",
                                    urllib.parse.urlencode(plain).encode())
        self.assertIn(status, (302, 303), "the plain change answered %d: %s" % (status, page_text(body)[:500]))
        self.assertIn(b'OutgoingMailServerAddress="mail.example.org"', self.service.configuration())
        self.assertEqual(self.service.stop(), 0, "the service's stop after the fuzz")
        self.service.start()
        self.check_pages("the restart")
        self.assertIn(b'value="mail.example.org"', self.page("editErrorMailer.html?Action=Modify&Index=1"))
        summary("forms", posts=self.posts, by_cause=self.causes, seed=self.seed, servers_saved_on_taken_ports=taken_ports)


SEED = os.environ.get("KOVA_FUZZ_SEED")

if __name__ == "__main__":
    if "--seed" in sys.argv:
        at = sys.argv.index("--seed")
        SEED = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    e2e_service.main(default_seconds=30)
