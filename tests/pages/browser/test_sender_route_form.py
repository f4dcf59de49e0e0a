"""The sender route form in a browser, over a seeded kova: adding, changing, renaming and deleting
sender routes, each change checked in the saved Configuration.xml, in the sender's route map and
CPA files and in KOVA MS's call log; its messages; and what a plain link or a stale index cannot
do."""

import os
import re
import socket

import kova_site

WAIT_SECONDS = 30
# The first server of the site, renamed so that the refusal of a delete must quote it escaped.
MARKED_SERVER = "<i>Lab</i> & Co"
SENDER_SERVICE = "KOVA MS Client"


def eventually(condition):
    return kova_site.eventually(condition, WAIT_SECONDS)


def hl7(control):
    return "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261215090000||ADT^A01|%s|P|2.3\rPID|1||4711\r" % control


class LLPpeer:
    """A peer that keeps one connection to an LLP server and sends framed messages over it."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
        self.buffer = b""

    def exchange(self, message):
        """Sends the message; its reply, unframed."""
        self.socket.sendall(b"\x0b" + message.encode() + b"\x1c\x0d")
        while b"\x1c\x0d" not in self.buffer:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise AssertionError("the server closed the connection")
            self.buffer += chunk
        reply, _, self.buffer = self.buffer.partition(b"\x1c\x0d")
        return reply.lstrip(b"\x0b").decode(errors="replace")

    def close(self):
        self.socket.close()


def mark_first_server(site):
    kova_site.change_configuration(
        site, lambda configuration: configuration.find("ServerList/Server").set("Name", MARKED_SERVER))


def two_servers_on_one_route(site):
    """Both servers send through "Local", the first named MARKED_SERVER; "Second" is unused."""
    kova_site.servers_share_route(site)
    mark_first_server(site)


class SenderRouteSiteTest(kova_site.BrowserSiteTest):
    def saved_routes(self):
        """The saved sender routes, in order: their attributes."""
        return [dict(route.attrib) for route in self.site.configuration().findall("KovaMs/Sender/SenderRoute")]

    def route_names(self):
        return [route["CpaName"] for route in self.saved_routes()]

    def server_routes(self):
        """The saved servers: name to Route."""
        return {server.get("Name"): server.get("Route")
                for server in self.site.configuration().findall("ServerList/Server")}

    def route_map(self):
        with open(self.site.path("sender/routemap.xml"), encoding="utf-8") as routes:
            return re.findall(r"<Name>(.*?)</Name>", routes.read())

    def cpa_files(self):
        """The sender's CPA files: name to content."""
        directory = self.site.path("sender/CPA")
        files = {}
        for name in sorted(os.listdir(directory)):
            if name.endswith(".xml"):
                with open(os.path.join(directory, name), encoding="utf-8") as cpa:
                    files[name] = cpa.read()
        return files

    def kova_ms_state(self):
        """What a refused or failed request must leave as it was."""
        return self.site.configuration_bytes(), self.route_map(), self.cpa_files(), self.site.calls()

    def new_calls(self, before):
        calls = self.site.calls()
        self.assertEqual(calls[:len(before)], before)
        return calls[len(before):]

    def dashboard_routes(self):
        return self.dashboard_names("senders")

    def submit_form(self, values):
        self.fill_form("senderRoute", values)
        return self.save_form("senderRoute")

    def route_values(self, name, port=None):
        return {"CpaName": name, "ReceiverPartyId": "far-receiver", "ReceiverHostAddress": "localhost",
                "ReceiverPort": str(port or self.site.kovams_port)}

    def add_route(self, name):
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editSenderRoute.html']"), 200)
        self.assertEqual(self.submit_form(self.route_values(name)), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())

    def open_change(self, name):
        self.open_change_form("senders", "editSenderRoute.html", name)

    def click_delete(self, name):
        self.click_delete_button("senders", name)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"))


class SenderRouteFormTest(SenderRouteSiteTest):
    @staticmethod
    def make_site():
        return kova_site.KovaSite(prepare=two_servers_on_one_route)

    def shared_route(self):
        return self.server_routes()[MARKED_SERVER]

    def test_an_add_writes_the_route_map_and_its_cpa_file_and_runs_no_command(self):
        calls = self.site.calls()
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editSenderRoute.html']"), 200)
        for name in ("CpaName", "ReceiverPartyId", "ReceiverHostAddress", "ReceiverPort"):
            self.assertEqual(self.browser.evaluate("document.querySelector('input[name=%s]').value" % name), "")
        self.assertEqual(self.submit_form({"CpaName": "Added", "ReceiverPartyId": "added-party",
                                           "ReceiverHostAddress": "added.example", "ReceiverPort": "8443"}), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())
        self.assertIn("Added", self.dashboard_routes())
        saved = [route for route in self.saved_routes() if route["CpaName"] == "Added"]
        self.assertEqual(len(saved), 1)
        for name, value in (("ReceiverPartyId", "added-party"), ("ReceiverDomain", "added.example"),
                            ("ReceiverPort", "8443")):
            self.assertEqual(saved[0].get(name), value, name)
        self.assertIn("Added", self.route_map())
        cpa = self.cpa_files()["Added.xml"]
        for value in ("added-party", "added.example", "8443"):
            self.assertIn(value, cpa)
        self.assertEqual(self.new_calls(calls), [])
        # No server had an empty Route: none takes the new route.
        self.assertNotIn("Added", self.server_routes().values())

    def test_a_change_shows_the_route_rewrites_its_cpa_file_and_restarts_the_sender(self):
        self.open_change("Second")
        b = self.browser
        second = self.saved_routes()[self.route_names().index("Second")]
        self.assertEqual(b.evaluate("document.querySelector('input[name=CpaName]').value"), "Second")
        self.assertEqual(b.evaluate("document.querySelector('input[name=ReceiverHostAddress]').value"),
                         second["ReceiverDomain"])
        self.assertEqual(b.evaluate("document.querySelector('input[name=ReceiverPort]').value"),
                         second["ReceiverPort"])
        calls = self.site.calls()
        self.assertEqual(self.submit_form({"ReceiverHostAddress": "moved.example", "ReceiverPort": "9443"}), 200)
        self.assertTrue(b.url.endswith("/dashboard.html?tabMode=0"), self.message())
        second = self.saved_routes()[self.route_names().index("Second")]
        self.assertEqual((second["ReceiverDomain"], second["ReceiverPort"]), ("moved.example", "9443"))
        cpa = self.cpa_files()["Second.xml"]
        self.assertIn("moved.example", cpa)
        self.assertIn("9443", cpa)
        restart = self.new_calls(calls)
        self.assertEqual(restart[:2], [["net", "stop", SENDER_SERVICE], ["net", "start", SENDER_SERVICE]])
        self.assertEqual([call[:3] for call in restart[2:]], [["kovams-tool", "service", "sender"]])

    def test_a_renamed_route_keeps_its_servers_running_and_their_next_message_takes_the_new_name(self):
        old = self.shared_route()
        self.assertEqual(self.server_routes(), {MARKED_SERVER: old, "Server 2": old})
        peer = LLPpeer(self.site.second_server_port)
        self.addCleanup(peer.close)
        self.assertIn("MSA|AA|RENAME-BEFORE", peer.exchange(hl7("RENAME-BEFORE")))
        calls = self.site.calls()

        self.open_change(old)
        self.assertEqual(self.submit_form({"CpaName": "Renamed"}), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())
        self.assertEqual(self.server_routes(), {MARKED_SERVER: "Renamed", "Server 2": "Renamed"})
        self.assertIn("Renamed", self.route_map())
        self.assertNotIn(old, self.route_map())
        self.assertIn("Renamed.xml", self.cpa_files())
        self.assertNotIn(old + ".xml", self.cpa_files())
        # The sender restarts and no server does: the peer's connection carries its next message.
        restart = self.new_calls(calls)
        self.assertEqual(restart[:2], [["net", "stop", SENDER_SERVICE], ["net", "start", SENDER_SERVICE]])
        self.assertEqual(len(restart), 3, restart)
        self.assertIn("MSA|AA|RENAME-AFTER", peer.exchange(hl7("RENAME-AFTER")))
        self.assertTrue(kova_site.answers(self.site.server_port))

        # The payload is named after the route it went through, and the sender's stand-in sent it
        # on the route the descriptor named.
        def carried_name():
            for top in ("sender", "receiver"):
                for directory, _, files in os.walk(self.site.path(top)):
                    for name in files:
                        found = re.search(r"(?:^|\.)(Renamed\.\d+)$", name)
                        try:
                            with open(os.path.join(directory, name), "rb") as payload:
                                if found and b"|RENAME-AFTER|" in payload.read():
                                    return found.group(1)
                        except OSError:
                            pass
            return None

        self.assertTrue(eventually(lambda: carried_name() is not None))
        sent = "Sent %s on route Renamed to " % carried_name()

        def sender_log():
            directory = self.site.path("sender/logs")
            text = ""
            for name in sorted(os.listdir(directory)):
                if name.startswith("log."):
                    with open(os.path.join(directory, name), errors="replace") as log:
                        text += log.read()
            return text

        self.assertTrue(eventually(lambda: sent in sender_log()), sender_log()[-2000:])

    def test_a_route_in_use_is_refused_naming_its_first_server_as_text(self):
        shared = self.shared_route()
        before = self.kova_ms_state()
        self.click_delete(shared)
        self.assertEqual(self.message(), 'The route "%s" cannot be removed.\nThe encryptor "%s" is currently using '
                                         'it.' % (shared, MARKED_SERVER))
        self.assertEqual(self.browser.count("#message i"), 0)
        self.assertEqual(self.kova_ms_state(), before)
        # Shown once.
        self.open("dashboard.html")
        self.assertEqual(self.message(), "")

    def test_an_unused_route_is_deleted_with_its_files_rewritten_and_no_command(self):
        self.add_route("Doomed")
        self.assertIn("Doomed.xml", self.cpa_files())
        calls = self.site.calls()
        self.click_delete("Doomed")
        self.assertEqual(self.message(), "")
        self.assertNotIn("Doomed", self.dashboard_routes())
        self.assertNotIn("Doomed", self.route_names())
        self.assertNotIn("Doomed", self.route_map())
        self.assertNotIn("Doomed.xml", self.cpa_files())
        self.assertEqual(self.new_calls(calls), [])

    def test_a_failed_check_shows_its_messages_as_text_and_keeps_the_typed_values(self):
        b = self.browser
        name_check = ('is not a valid name. It cannot contain any of the following characters: '
                      '\\ / : * ? " < > | .')
        cases = [
            ("the name check, and an empty domain in the same submit",
             {"CpaName": "a.b", "ReceiverHostAddress": ""},
             'Name: The name "a.b" %s\nReceiver Domain: Required field has no value.' % name_check),
            ("a name with markup", {"CpaName": "x<y"}, 'Name: The name "x<y" %s' % name_check),
            ("a taken name", {"CpaName": "Second"}, 'Name: The name "Second" is not a unique name.'),
            ("a port that is not a number", {"ReceiverPort": "12a"}, "Receiver Port: Invalid integer."),
            ("port 0", {"ReceiverPort": "0"}, "Receiver Port: The port must be from 1 to 65535."),
        ]
        before = self.kova_ms_state()
        for what, changes, expected in cases:
            with self.subTest(what):
                values = self.route_values("Checked")
                values.update(changes)
                self.open("editSenderRoute.html?Action=Add")
                self.assertEqual(self.submit_form(values), 200)
                self.assertIn("editSenderRoute.html?Action=Add", b.url)
                self.assertEqual(self.message(), expected)
                self.assertEqual(b.evaluate("[...document.querySelectorAll('#message p.message *')]"
                                            ".every(e => e.tagName === 'B' || e.tagName === 'BR')"), True)
                for name, value in values.items():
                    self.assertEqual(b.evaluate("document.querySelector('input[name=%s]').value" % name), value)
        self.assertEqual(self.kova_ms_state(), before)

    def test_a_delete_link_followed_as_a_plain_get_deletes_nothing_and_says_the_form_expired(self):
        before = self.kova_ms_state()
        self.assert_delete_link_expired("editSenderRoute.html", self.route_names().index("Second") + 1)
        self.assertEqual(self.kova_ms_state(), before)

    def test_an_index_beyond_the_list_gives_the_error_page_and_changes_nothing(self):
        before = self.kova_ms_state()
        beyond = len(self.saved_routes()) + 1
        fields = {"Submit": "Save", "CpaName": "Beyond", "ReceiverPartyId": "p", "ReceiverHostAddress": "h",
                  "ReceiverPort": "1"}
        # Posted from the site's own page, with its token, as a stale dashboard would.
        statuses = [self.post_from_the_page("editSenderRoute.html", "Action=%s&Index=%d" % (action, beyond),
                                            fields)[0] for action in ("Delete", "Modify")]
        self.assertEqual(statuses, [500, 500])
        self.assertEqual(self.kova_ms_state(), before)

    def test_a_screenshot_of_the_form_with_its_messages_is_kept(self):
        self.require_screenshots()
        self.open_change("Second")
        self.assertEqual(self.submit_form({"CpaName": "a.b", "ReceiverPort": "12a"}), 200)
        self.assertEqual(self.message().split("\n")[1], "Receiver Port: Invalid integer.")
        self.keep_screenshot("editSenderRoute")


class SenderRouteTakeOverTest(SenderRouteSiteTest):
    @staticmethod
    def make_site():
        return kova_site.KovaSite(prepare=kova_site.server_without_route)

    def test_a_new_route_is_given_to_every_server_whose_route_is_empty(self):
        self.assertEqual(self.server_routes(), {"Server 1": "Local", "Server 2": "Second", "Unrouted": ""})
        self.add_route("Fresh")
        self.assertEqual(self.server_routes(), {"Server 1": "Local", "Server 2": "Second", "Unrouted": "Fresh"})
        self.assertIn("Fresh", self.route_map())
        # The server took it without a restart and carries its messages through it.
        self.assertTrue(kova_site.answers(self.site.unrouted_port))
        peer = LLPpeer(self.site.unrouted_port)
        self.addCleanup(peer.close)
        self.assertIn("MSA|AA|TAKEN-OVER", peer.exchange(hl7("TAKEN-OVER")))


if __name__ == "__main__":
    kova_site.main()
