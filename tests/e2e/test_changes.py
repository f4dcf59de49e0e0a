"""Changes under traffic, all made in the browser while two senders stream to "Server 1": a second
road built from nothing carries messages end to end, its decryptor and sender route are renamed,
"Server 1" moves to another port, the error mailer mails a failed connect to a local aiosmtpd, and
KOVA MS's settings change once. Every message answered reaches a receiving peer; a duplicate must
have a cause (a delivery cut by a restart, or a sender's resend after its server moved); no NAK.
After each change the saved Configuration.xml shows it and KOVA MS's route map and CPA files
agree with it.

KOVA MS's receiver files a message under the first CPA (by name) whose sending party sent it. With
one KOVA MS sender both roads come from the same party, so once the second road's receiver route
("Clinic", before "Local") is there, the messages of both roads go to its client."""

import os
import re
import sys
import time
import unittest

import e2e_service
from e2e_peers import ReceivingPeer, StreamingSender, control_id
from e2e_service import drained, eventually, free_port, summary

sys.path.insert(0, os.path.join(e2e_service.SOURCE, "tests", "pages", "browser"))
import kova_site  # noqa: E402
from test_error_mailer_form import MailServer  # noqa: E402

# A save that restarts KOVA MS waits for both of its stand-ins (slower in a sanitizer build).
PAGE_SECONDS = 120
DELIVERY_SECONDS = 180
# How long after a change a copy delivered again is still put down to it.
AFTERMATH_SECONDS = 20
MAIL_SUBJECT = "Morvane KOVA Service Error"


class TimedList(list):
    """A peer's message list that also keeps when each message came."""

    def __init__(self):
        super().__init__()
        self.times = []

    def append(self, item):
        self.times.append(time.monotonic())
        super().append(item)


class ChangesUnderTraffic(unittest.TestCase):
    def setUp(self):
        from browser import Browser

        self.windows = []  # (cause, start, end) of each change, monotonic
        self.service = e2e_service.Service()
        self.service.__enter__()
        self.addCleanup(self.service.__exit__)
        self.starter = kova_site.starter_entries_module(self.service.run_dir)
        sys.path.insert(0, self.service.path("simulator"))
        from kovamssim import cpa, linefile
        self.cpa, self.linefile = cpa, linefile
        self.peers = []
        self.first_peer = self.peer(self.service.client_port)
        self.second_peer = self.peer(free_port(self.taken()))
        self.mail = MailServer()
        self.addCleanup(self.mail.stop)
        self.browser = Browser(wait_seconds=PAGE_SECONDS)
        self.addCleanup(self.browser.close)

    # -- peers and ports --------------------------------------------------------------------

    def peer(self, port):
        peer = ReceivingPeer(port)
        peer.messages = TimedList()
        peer.start()
        self.addCleanup(peer.stop)
        self.peers.append(peer)
        return peer

    def taken(self):
        service = self.service
        ports = [service.web_port, service.server_port, service.client_port, service.kovams_port]
        ports += [peer.port for peer in getattr(self, "peers", [])]
        ports += [int(server.get("Port")) for server in self.saved().findall("ServerList/Server")]
        if hasattr(self, "mail"):
            ports.append(self.mail.port)
        return ports

    # -- the saved state ----------------------------------------------------------------------

    def saved(self):
        return self.starter.read(self.service.path("Configuration.xml"))

    def named(self, path, key, name):
        found = [element for element in self.saved().findall(path) if element.get(key) == name]
        self.assertEqual(len(found), 1, "%s %s=%r in %s" % (path, key, name, self.service.configuration()))
        return dict(found[0].attrib)

    def relative(self, value):
        return self.service.path(value.replace("\\", "/"))

    def kovams_disagreements(self):
        """Where KOVA MS's route map and CPA files differ from the saved configuration; empty
        when they agree."""
        kovams = self.saved().find("KovaMs")
        sender, receiver = kovams.find("Sender"), kovams.find("Receiver")
        found = []

        def party(p):
            return (p.party_id, p.host, p.port)

        def compare(what, directory, expected):
            directory = self.relative(directory)
            names = sorted(name for name in os.listdir(directory) if name.endswith(".xml"))
            if names != sorted(name + ".xml" for name in expected):
                found.append("%s CPA files %s, routes %s" % (what, names, sorted(expected)))
                return
            for name, parties in expected.items():
                try:
                    read = [party(p) for p in self.cpa.read(os.path.join(directory, name + ".xml"))]
                except Exception as error:  # a file being replaced
                    found.append("%s CPA %s: %s" % (what, name, error))
                    continue
                if read != parties:
                    found.append("%s CPA %s: %s, configuration %s" % (what, name, read, parties))

        me = (sender.get("MyPartyId"), sender.get("MyDomain"), int(sender.get("MyPort")))
        routes = {route.get("CpaName"): [me, (route.get("ReceiverPartyId"), route.get("ReceiverDomain"),
                                              int(route.get("ReceiverPort")))]
                  for route in sender.findall("SenderRoute")}
        compare("sender", sender.get("CpaDirectory"), routes)
        route_map = self.linefile.read_route_map(self.relative(sender.get("RouteMap")))
        if route_map != {name: name for name in routes}:
            found.append("route map %s, routes %s" % (route_map, sorted(routes)))
        me = (receiver.get("MyPartyId"), receiver.get("MyDomain"), int(receiver.get("MyPort")))
        routes = {route.get("CpaName"): [(route.get("SenderPartyId"), route.get("SenderDomain"),
                                          int(route.get("SenderPort"))), me]
                  for route in receiver.findall("ReceiverRoute")}
        compare("receiver", receiver.get("CpaDirectory"), routes)
        return found

    def assert_kovams_agrees(self):
        last = []

        def agree():
            last[:] = self.kovams_disagreements()
            return not last

        eventually(agree, 30, "KOVA MS's files agreeing with Configuration.xml", lambda: "\n%s" % last)

    # -- the browser ----------------------------------------------------------------------------

    def open(self, page):
        self.assertEqual(self.browser.open(self.service.url(page)), 200, page)

    def message(self):
        return self.browser.evaluate(
            "(() => { const m = document.querySelector('#message p.message'); return m ? m.innerText : ''; })()")

    def fill(self, form, values):
        for name, value in values.items():
            selector = "form#%s [name=%s]" % (form, name)
            if self.browser.evaluate("document.querySelector(%r).tagName" % selector) == "SELECT":
                self.browser.choose(selector, value)
            else:
                self.browser.fill(selector, value)

    def save(self, form, landing):
        self.assertEqual(self.browser.click("form#%s input[type=submit]" % form), 200)
        self.assertTrue(self.browser.url.endswith(landing), "%s: %s" % (self.browser.url, self.message()))

    def dashboard_edit(self, table, name, form, values, add_link=None):
        """Adds (name None) or changes the named entry of a dashboard table through its form."""
        self.open("dashboard.html")
        if name is None:
            self.assertEqual(self.browser.click("a.add[href^='%s']" % add_link), 200)
        else:
            names = [text.strip() for text in self.browser.evaluate(
                "[...document.querySelectorAll('table#%s tr.row')].map(r => r.querySelector('td').innerText)"
                % table)]
            self.assertIn(name, names)
            self.assertEqual(self.browser.click("table#%s tr.row:nth-of-type(%d) a.modify"
                                                % (table, names.index(name) + 2)), 200)
        self.fill(form, values)
        self.save(form, "/dashboard.html?tabMode=0")

    def change(self, cause, action):
        """Runs action, noting its time as a window that explains copies delivered again."""
        start = time.monotonic()
        try:
            action()
        finally:
            self.windows.append((cause, start, time.monotonic() + AFTERMATH_SECONDS))
        self.assert_kovams_agrees()

    # -- the changes ------------------------------------------------------------------------------

    def add_second_road(self, server_port):
        kovams_port = self.service.kovams_port
        self.dashboard_edit("senders", None, "senderRoute",
                            {"CpaName": "Second", "ReceiverPartyId": "receiver", "ReceiverHostAddress": "localhost",
                             "ReceiverPort": str(kovams_port)}, add_link="editSenderRoute.html")
        self.assertEqual(self.named("KovaMs/Sender/SenderRoute", "CpaName", "Second")["ReceiverPort"],
                         str(kovams_port))
        self.assert_kovams_agrees()
        self.dashboard_edit("encryptors", None, "encryptor",
                            {"Name": "Server 2", "Port": str(server_port), "Route": "Second",
                             "UseQsdFile": "AckEngineNoQsd"}, add_link="editEncryptor.html")
        saved = self.named("ServerList/Server", "Name", "Server 2")
        self.assertEqual((saved["Port"], saved["Route"]), (str(server_port), "Second"))
        self.dashboard_edit("decryptors", None, "decryptor",
                            {"Name": "Ward", "PollTime": "100", "HostAddress": "127.0.0.1",
                             "HostPort": str(self.second_peer.port), "ConnectionTimeOut": "500",
                             "AckTimeOut": "10000", "RetryCount": "10", "UseQsdFile": "AckEngineNoQsd",
                             "VerificationMode": "0", "VerificationQsdFile": ""}, add_link="editDecryptor")
        self.assertEqual(self.named("ClientList/Client", "Name", "Ward")["HostPort"], str(self.second_peer.port))
        self.change("a client's start (receiver route added)", lambda: self.dashboard_edit(
            "receivers", None, "receiverRoute",
            {"CpaName": "Clinic", "SenderPartyId": "sender", "SenderDomain": "localhost",
             "SenderPort": str(kovams_port), "Decryptor": "Ward"}, add_link="editReceiverRoute.html"))
        self.assertEqual(self.named("KovaMs/Receiver/ReceiverRoute", "CpaName", "Clinic")["Client"], "Ward")

    def rename_decryptor(self, old, new):
        self.change("a client's restart (decryptor renamed)",
                    lambda: self.dashboard_edit("decryptors", old, "decryptor", {"Name": new}))
        self.named("ClientList/Client", "Name", new)
        self.assertEqual(self.named("KovaMs/Receiver/ReceiverRoute", "CpaName", "Clinic")["Client"], new)

    def rename_sender_route(self, old, new):
        self.change("a sender route renamed",
                    lambda: self.dashboard_edit("senders", old, "senderRoute", {"CpaName": new}))
        self.named("KovaMs/Sender/SenderRoute", "CpaName", new)
        self.assertEqual(self.named("ServerList/Server", "Name", "Server 2")["Route"], new)

    def move_first_server(self, senders):
        port = free_port(self.taken())
        # The senders reconnect to the new port once the old one closes their connection.
        for sender in senders:
            sender.sender.port = port
        self.change("a server's restart (port changed)",
                    lambda: self.dashboard_edit("encryptors", "Server 1", "encryptor", {"Port": str(port)}))
        self.assertEqual(self.named("ServerList/Server", "Name", "Server 1")["Port"], str(port))
        eventually(lambda: e2e_service.answers(port), 30, "Server 1 on its new port")

    def mail_errors(self):
        self.open("logs.html?tabMode=2")
        self.assertEqual(self.browser.click("a.modify[href^='editErrorMailer.html']"), 200)
        self.fill("errorMailer", {"OutgoingMailServerAddress": "127.0.0.1",
                                  "OutgoingMailServerPort": str(self.mail.port), "EmailUserName": "",
                                  "SenderEmailAddress": "kova@example.org",
                                  "NotifyErrorEmailAddressList": "ops@example.org",
                                  "MaximumEmailReportedError": "0", "CountOfErrorEmail": "0"})
        self.browser.tick("form#errorMailer input[name=SendEmailOnErrorFlag]", True)
        self.browser.tick("form#errorMailer input[name=ClearEmailPassword]", True)
        self.save("errorMailer", "/logs.html?tabMode=2")
        saved = dict(self.saved().find("ErrorMailer").attrib)
        self.assertEqual((saved["SendEmailOnErrorFlag"], saved["OutgoingMailServerAddress"],
                          saved["OutgoingMailServerPort"]), ("true", "127.0.0.1", str(self.mail.port)))

    def stop_second_peer_for_a_moment(self, client):
        failure = 'Client "%s": Failed connecting' % client
        mailed = len([m for _, m in self.mail.mails(MAIL_SUBJECT) if failure in m.get_payload()])
        logged = self.service.log().count(failure)

        def cut():
            self.second_peer.stop()
            try:
                eventually(lambda: self.service.log().count(failure) > logged, 60, "a failed connect in the log")
            finally:
                self.second_peer.start()

        self.change("a delivery cut by the peer's stop", cut)
        eventually(lambda: len([m for _, m in self.mail.mails(MAIL_SUBJECT) if failure in m.get_payload()]) > mailed, 60,
                   "the failed connect as mail")

    def change_kovams_settings(self):
        def save():
            self.open("kovams.html?tabMode=3")
            self.assertEqual(self.browser.click("a#editSettings"), 200)
            self.fill("settings", {"Domain": "127.0.0.1"})
            self.save("settings", "/kovams.html?tabMode=3")

        self.change("KOVA MS's restart", save)
        kovams = self.saved().find("KovaMs")
        self.assertEqual((kovams.find("Sender").get("MyDomain"), kovams.find("Receiver").get("MyDomain")),
                         ("127.0.0.1", "127.0.0.1"))

    # -- the check ------------------------------------------------------------------------------

    def test_changes_under_traffic(self):
        try:
            self.check()
        except BaseException:
            # Before the clean-ups remove the run directory.
            sys.stderr.write("\n%s: the service's logs at the failure:%s\n" % (self.id(), self.service.tail()))
            raise

    def check(self):
        began = time.monotonic()
        streams = [StreamingSender(self.service.server_port, "A"), StreamingSender(self.service.server_port, "B")]
        for stream in streams:
            stream.start()
        try:
            second_port = free_port(self.taken())
            self.add_second_road(second_port)
            third = StreamingSender(second_port, "C")
            streams.append(third)
            third.start()
            eventually(lambda: any(i.startswith("C-") for i in self.second_peer.ids()), DELIVERY_SECONDS,
                       "a message of the second road at the second peer")

            self.rename_decryptor("Ward", "Ward 2")
            self.rename_sender_route("Second", "Second Road")
            self.move_first_server(streams[:2])
            self.mail_errors()
            self.stop_second_peer_for_a_moment("Ward 2")
            self.change_kovams_settings()

            # Until the time is up (the long form), the renames and the port change again.
            names = [("Ward 2", "Ward 3"), ("Second Road", "Second Way")]
            while time.monotonic() - began < e2e_service.SECONDS:
                self.rename_decryptor(*names[0])
                self.rename_sender_route(*names[1])
                self.move_first_server(streams[:2])
                names = [(new, old) for old, new in names]
        finally:
            answers = []
            for stream in streams:
                answers.append(stream.stop())

        answered = [(ident, code, echoed) for stream in answers for ident, code, echoed in stream]
        naks = [entry for entry in answered if entry[1] != "AA" or entry[2] != entry[0]]
        ids = [ident for ident, _, _ in answered]
        self.assertEqual(len(ids), len(set(ids)))

        def missing():
            arrived = set(self.first_peer.ids()) | set(self.second_peer.ids())
            return [ident for ident in ids if ident not in arrived]

        # KOVA MS sets aside a descriptor whose route is not in the route map or whose CPA file
        # is missing: a loss the failure below names.
        def lost_by_kovams():
            return len(re.findall(r"Sender: Sending .* failed: (?:no route .* in the route map|.*: cannot be read: )",
                                  self.service.log()))

        drained(lambda: len(missing()) - lost_by_kovams(), DELIVERY_SECONDS, "every message at a receiving peer",
                   lambda: "\n%d of %d missing, e.g. %s" % (len(missing()), len(ids), missing()[:20]))
        self.assertTrue(any(i.startswith("C-") for i in self.second_peer.ids()))
        lost = missing()

        resent = {ident for stream in streams for ident in stream.sender.resent}
        by_cause = {}
        unexplained = []
        arrivals = []
        for peer in self.peers:
            with peer.lock:
                arrivals += [(when, control_id(message)) for message, when in zip(peer.messages, peer.messages.times)]
        seen = set()
        for when, ident in sorted(arrivals):
            if ident not in seen:
                seen.add(ident)
                continue
            if ident in resent:
                cause = "a sender's resend after its server's restart"
            else:
                causes = [c for c, start, end in self.windows if start <= when <= end]
                cause = causes[-1] if causes else None
            if cause is None:
                unexplained.append(ident)
            else:
                by_cause[cause] = by_cause.get(cause, 0) + 1
        mails = len(self.mail.mails(MAIL_SUBJECT))
        summary("changes", messages=len(ids), delivered=len(ids) - len(lost), duplicates_by_cause=by_cause,
                unexplained_duplicates=len(unexplained), naks=len(naks), mails=mails, lost=len(lost),
                reconnects=sum(stream.sender.reconnects for stream in streams))
        self.assertEqual(naks, [], "answers other than AA for their own control id")
        self.assertEqual(unexplained, [], "copies delivered again with no change to explain them")
        if lost:
            self.fail("%d messages answered AA never reached a peer (e.g. %s); KOVA MS set aside %d descriptors for "
                      "want of their route ('no route ... in the route map', or its CPA file missing)"
                      % (len(lost), lost[:5], lost_by_kovams()))


if __name__ == "__main__":
    e2e_service.main(default_rounds=1, default_seconds=30)
