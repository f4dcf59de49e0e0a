"""The client form in a browser, over a seeded kova: an add that delivers, the checks and their
messages, a rename, the deletes, an index beyond the list, and changes that a page of another
origin tries to make. Each change is also checked in the saved Configuration.xml.

The site holds, besides kova_site's entries, the clients "Unused" (first, no route names it) and
"<b>Kept" (last, no route names it), the receiver route "Third" of "Client 1", and the receiver
routes "Spare1" and "Spare2", which name no client."""

import copy
import os
import subprocess
import time

import kova_site

HERE = os.path.dirname(os.path.abspath(__file__))
RECEIVER = os.path.join(HERE, "..", "..", "support", "kova_mllp_receiver.py")
WAIT_SECONDS = 60
KEPT = "<b>Kept"


class ClientFormSite(kova_site.KovaSite):
    def _add_second_entries(self):
        super()._add_second_entries()
        kova_site.change_configuration(self, self._add_client_entries)

    def _add_client_entries(self, configuration):
        starter = kova_site.starter_entries_module(self.tree)
        receiver = configuration.find("KovaMs/Receiver")
        for name, client in (("Third", "Client 1"), ("Spare1", ""), ("Spare2", "")):
            starter.entry(receiver, "ReceiverRoute", "CpaName", name,
                          [("CpaName", name), ("SenderPartyId", name.lower()), ("SenderDomain", "localhost"),
                           ("SenderPort", str(self.kovams_port)), ("Client", client)])
        clients = configuration.find("ClientList")
        for position, name in ((0, "Unused"), (len(clients), KEPT)):
            client = copy.deepcopy(clients.find("Client"))
            client.set("Name", name)
            client.set("HostPort", "1")
            clients.insert(position, client)


def foreign_page(target):
    """A page of another origin that, on load, posts a delete to kova's client form into a hidden
    frame and shows an image whose address is that delete."""
    return (
        "<!DOCTYPE html><html><body>"
        "<iframe name='sink' id='sink'></iframe>"
        "<form method='post' target='sink' action='%s'>"
        "<input type='hidden' name='Submit' value='Delete'></form>"
        "<img id='image' src='%s' onload='this.dataset.done=1' onerror='this.dataset.done=1'>"
        "<script>window.onload = () => {"
        " document.getElementById('sink').onload = () => { document.title = 'posted'; };"
        " document.forms[0].submit(); };</script>"
        "</body></html>" % (target, target))


class ClientFormTest(kova_site.BrowserSiteTest):
    make_site = ClientFormSite

    # -- helpers -----------------------------------------------------------------------------

    def saved(self):
        """The saved configuration: (clients as {name: element}, routes as [(CpaName, Client)])."""
        configuration = self.site.configuration()
        clients = {c.get("Name"): c for c in configuration.find("ClientList").findall("Client")}
        routes = [(r.get("CpaName"), r.get("Client"))
                  for r in configuration.find("KovaMs/Receiver").findall("ReceiverRoute")]
        return clients, routes

    def listed(self):
        """The names in the dashboard's list of clients, in order."""
        return self.dashboard_names("decryptors")

    def edit(self, name):
        """Opens the change form of the client of that name from the dashboard's link."""
        return self.open_change_form("decryptors", "editDecryptor.html", name)

    def fill(self, values):
        self.fill_form("decryptor", values)

    def save(self):
        return self.save_form("decryptor")

    def message(self):
        return self.browser.text("#message").strip()

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                self.fail("no %s within %d s" % (what, WAIT_SECONDS))
            time.sleep(0.1)

    def log_has(self, text):
        directory = self.site.path("ServiceLogs")
        for name in os.listdir(directory):
            with open(os.path.join(directory, name), errors="replace") as log:
                if text in log.read():
                    return True
        return False

    def valid(self, **changes):
        values = {"Name": "Ward", "PollTime": "100", "HostAddress": "127.0.0.1", "HostPort": "2575",
                  "ConnectionTimeOut": "3000", "AckTimeOut": "10000", "RetryCount": "2",
                  "UseQsdFile": "AckEngineNoQsd", "VerificationMode": "0", "VerificationQsdFile": ""}
        values.update(changes)
        return values

    # -- the tests ---------------------------------------------------------------------------

    def test_an_add_with_every_field_is_listed_saved_takes_the_free_routes_and_delivers(self):
        receiver = subprocess.Popen(["/usr/bin/python3", RECEIVER, "AA"], stdout=subprocess.PIPE, text=True)
        try:
            port = receiver.stdout.readline().strip()
            self.assertTrue(port.isdigit(), port)
            self.listed()
            self.assertEqual(self.browser.click("a.add[href^=editDecryptor]"), 200)
            self.assertEqual(self.browser.url, self.site.url("editDecryptor.html?Action=Add"))
            self.assertEqual(self.value("Name"), "")
            self.fill(self.valid(Name="Ward & Co", PollTime="50", HostPort=port, ConnectionTimeOut="2500",
                                 AckTimeOut="4000", RetryCount="3", UseQsdFile="AckEngineQsd",
                                 VerificationMode="1", VerificationQsdFile="ack_verify.qsd"))
            self.assertEqual(self.save(), 200)
            self.assertEqual(self.browser.url, self.site.url("dashboard.html?tabMode=0"))
            self.assertIn("Ward & Co", self.listed())
            clients, routes = self.saved()
            client = clients["Ward & Co"]
            self.assertEqual([client.get(n) for n in ("PollTime", "HostAddress", "HostPort", "ConnectionTimeOut",
                                                      "AckTimeOut", "RetryCount")],
                             ["50", "127.0.0.1", port, "2500", "4000", "3"])
            engine = client.find("AckVerification")
            self.assertEqual([engine.get(n) for n in ("TRE:PolymorphicType", "VerificationMode",
                                                      "VerificationQsdFileName")],
                             ["AckEngineQsd", "1", "ack_verify.qsd"])
            # The routes that named no client are now the new client's.
            self.assertIn(("Spare1", "Ward & Co"), routes)
            self.assertIn(("Spare2", "Ward & Co"), routes)
            self.assertNotIn("", [client for _, client in routes])

            # Its thread delivers a file of its route to the receiver.
            incoming = self.site.configuration().find("KovaMs/Receiver").get("IncomingDirectory").replace("\\", "/")
            path = os.path.join(self.site.tree, incoming, "Spare1-form-1.hl7")
            with open(path, "wb") as message:
                message.write(b"MSH|^~\\&|SA|SF|RA|RF|20261215||ADT^A01|FORM0001|P|2.4\rPID|1||4711\r")
            past = time.time() - 5
            os.utime(path, (past, past))
            self.assertEqual(receiver.stdout.readline().strip(), "received FORM0001")
            self.wait_for(lambda: not os.path.exists(path), "removal of the delivered file")
        finally:
            receiver.kill()
            receiver.wait()
            receiver.stdout.close()

    def test_failed_checks_show_their_messages_above_the_typed_values(self):
        cases = [
            # the fields typed, the message shown
            ({"Name": "", "HostAddress": ""},
             "Name: Required field has no value.\nHost Address: Required field has no value."),
            ({"HostPort": "12a"}, "Host Port: Invalid integer."),
            ({"HostPort": "70000"}, "Host Port: The port must be from 1 to 65535."),
            ({"Name": KEPT}, 'Name: The name "%s" is not a unique name.' % KEPT),
            ({"UseQsdFile": "AckEngineQsd", "VerificationMode": "1", "VerificationQsdFile": "none.qsd"},
             "ACK Verification QSD File: File cannot be found."),
        ]
        for changes, message in cases:
            with self.subTest(changes=changes):
                self.open("editDecryptor.html?Action=Add")
                typed = self.valid(**dict({"Name": "Typed"}, **changes))
                self.fill(typed)
                self.assertEqual(self.save(), 200)
                self.assertEqual(self.browser.url, self.site.url("editDecryptor.html?Action=Add"))
                self.assertEqual(self.message(), message)
                # Only the labels are bold: a name with markup is text.
                self.assertEqual(self.browser.count("#message b"), message.count("\n") + 1)
                for name, value in typed.items():
                    self.assertEqual(self.value(name), value, name)
        clients, _ = self.saved()
        self.assertNotIn("Typed", clients)
        self.assertNotIn("Typed", self.listed())

    def test_the_engine_fields_of_a_change(self):
        os.makedirs(self.site.path("qsd-directory"), exist_ok=True)
        index = self.edit(KEPT)
        self.assertEqual(self.value("Name"), KEPT)
        cases = [
            # the engine's fields, the message (None: saved)
            ({"UseQsdFile": "AckEngineQsd", "VerificationMode": "1", "VerificationQsdFile": "none.qsd"},
             "ACK Verification QSD File: File cannot be found."),
            ({"UseQsdFile": "AckEngineQsd", "VerificationMode": "1", "VerificationQsdFile": "qsd-directory"},
             "ACK Verification QSD File: File cannot be found."),
            ({"UseQsdFile": "AckEngineQsd", "VerificationMode": "2", "VerificationQsdFile": "ack_verify.qsd"}, None),
            ({"UseQsdFile": "AckEngineQsd", "VerificationMode": "0", "VerificationQsdFile": ""}, None),
            ({"UseQsdFile": "AckEngineNoQsd", "VerificationMode": "2", "VerificationQsdFile": "none"}, None),
        ]
        for fields, message in cases:
            with self.subTest(fields=fields):
                self.open("editDecryptor.html?Action=Modify&Index=%d" % index)
                self.fill(fields)
                self.assertEqual(self.save(), 200)
                if message:
                    self.assertEqual(self.message(), message)
                    continue
                self.assertEqual(self.browser.url, self.site.url("dashboard.html?tabMode=0"))
                engine = self.saved()[0][KEPT].find("AckVerification")
                self.assertEqual(engine.get("TRE:PolymorphicType"), fields["UseQsdFile"])
                self.assertEqual(engine.get("VerificationMode"), fields["VerificationMode"])
                # The form shows what was stored.
                self.open("editDecryptor.html?Action=Modify&Index=%d" % index)
                self.assertEqual(self.value("UseQsdFile"), fields["UseQsdFile"])
                self.assertEqual(self.value("VerificationMode"), fields["VerificationMode"])

    def test_a_client_in_use_is_not_deleted_and_a_rename_renames_its_routes(self):
        self.click_delete_button("decryptors", "Client 1")
        self.assertEqual(self.message(), 'The decryptor "Client 1" cannot be removed.\n'
                                         'The receiver route "Local" is currently using it.')
        self.assertIn("Client 1", self.listed())
        self.assertIn("Client 1", self.saved()[0])

        self.edit("Client 1")
        self.fill({"Name": "Client One"})
        self.assertEqual(self.save(), 200)
        self.assertIn("Client One", self.listed())
        clients, routes = self.saved()
        self.assertNotIn("Client 1", clients)
        self.assertIn(("Local", "Client One"), routes)
        self.assertIn(("Third", "Client One"), routes)
        self.assertNotIn("Client 1", [client for _, client in routes])

    def test_an_index_beyond_the_list_gives_the_error_page_and_changes_nothing(self):
        before = self.site.configuration_bytes()
        listed = self.listed()
        self.open("editDecryptor.html?Action=Modify&Index=99", 500)
        # A change posted with the session's token, as the dashboard's forms post.
        fields = {"Submit": "Save", "Name": "X", "PollTime": "1", "HostAddress": "h", "HostPort": "1",
                  "ConnectionTimeOut": "1", "AckTimeOut": "1", "RetryCount": "1", "UseQsdFile": "AckEngineNoQsd",
                  "VerificationMode": "0"}
        statuses = [self.post_from_the_page("editDecryptor.html", "Action=%s&Index=99" % action, fields)[0]
                    for action in ("Modify", "Delete")]
        self.assertEqual(statuses, [500, 500])
        self.assertEqual(self.site.configuration_bytes(), before)
        self.assertEqual(self.listed(), listed)

    def test_zz_a_page_of_another_origin_deletes_nothing_and_the_dashboards_delete_does(self):
        # Last (by name): it deletes the first client.
        self.assertEqual(self.listed()[0], "Unused")
        target = self.site.url("editDecryptor.html?Action=Delete&Index=1")
        foreign = kova_site.ForeignSite(foreign_page(target))
        try:
            self.assertEqual(self.browser.open(foreign.url), 200)
            self.wait_for(lambda: self.browser.evaluate(
                "document.title === 'posted' && document.getElementById('image').dataset.done === '1'"),
                "post and image of the foreign page")
        finally:
            foreign.close()
        self.assertIn("Unused", self.saved()[0])
        self.assertEqual(self.listed()[0], "Unused")

        self.click_delete_button("decryptors", "Unused")
        self.assertEqual(self.message(), "")
        self.assertNotIn("Unused", self.listed())
        self.assertNotIn("Unused", self.saved()[0])
        self.assertTrue(self.log_has('Client "Unused" stopping.'))


if __name__ == "__main__":
    kova_site.main()
