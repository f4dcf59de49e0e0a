"""The server form in a browser, over a seeded kova: adding, changing and deleting LLP servers, each
change checked in the listeners and in the saved Configuration.xml; its messages; and what a page of
another origin cannot do to it."""

import os
import subprocess
import tempfile

import kova_site

WAIT_SECONDS = 30


def eventually(condition):
    return kova_site.eventually(condition, WAIT_SECONDS)


class ServerFormTest(kova_site.BrowserSiteTest):
    def saved_servers(self):
        """The saved Configuration.xml's servers: name to their attributes."""
        return {server.get("Name"): dict(server.attrib)
                for server in self.site.configuration().findall("ServerList/Server")}

    def dashboard_servers(self):
        return self.dashboard_names("encryptors")

    def free_port(self):
        taken = [int(s["Port"]) for s in self.saved_servers().values()] + [self.site.port, self.site.kovams_port]
        return kova_site.free_port(taken)

    def submit_form(self, values, ticks=()):
        """Fills the form shown with the values (a select by its value), ticks the named boxes
        and clears the others, then saves."""
        self.fill_form("encryptor", values, {name: name in ticks for name in ("Encryption", "Signature")})
        return self.save_form("encryptor")

    def add_server(self, name, port, route="Local"):
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editEncryptor.html']"), 200)
        self.assertEqual(self.submit_form({"Name": name, "Port": str(port), "Route": route,
                                           "UseQsdFile": "AckEngineNoQsd"}), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())

    def open_change(self, name):
        return self.open_change_form("encryptors", "editEncryptor.html", name)

    def test_an_add_with_every_field_listens_at_once_and_carries_a_message_to_kova_ms(self):
        port = self.free_port()
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editEncryptor.html']"), 200)
        b = self.browser
        # The add form is empty and offers the sender routes.
        self.assertEqual(b.evaluate("document.querySelector('input[name=Name]').value"), "")
        self.assertEqual(b.evaluate("[...document.querySelectorAll('select[name=Route] option')].map(o => o.value)"),
                         ["Local", "Second"])
        self.assertEqual(self.submit_form(
            {"Name": "Added", "Port": str(port), "Route": "Local", "PublicKeyLdapAddress": "ldap://keys.example",
             "PublicKeyLdapBaseDN": "o=kova", "PublicKeyLdapDN": "cn=added",
             "CertificateURL": "https://keys.example/added.pem", "UseQsdFile": "AckEngineNoQsd"},
            ticks=("Encryption", "Signature")), 200)
        self.assertTrue(b.url.endswith("/dashboard.html?tabMode=0"), self.message())
        self.assertIn("Added", self.dashboard_servers())
        saved = self.saved_servers()["Added"]
        for name, value in (("Port", str(port)), ("Route", "Local"), ("Encryption", "true"), ("Signature", "true"),
                            ("PublicKeyLdapAddress", "ldap://keys.example"), ("PublicKeyLdapBaseDN", "o=kova"),
                            ("PublicKeyLdapDN", "cn=added"), ("CertificateURL", "https://keys.example/added.pem")):
            self.assertEqual(saved.get(name), value, name)
        self.assertTrue(kova_site.answers(port))

        # Debian's mllp_send gets our ACK, and the payload reaches KOVA MS's exchange.
        control = "FORM-ADD-%d" % port
        message = "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261215090000||ADT^A01|%s|P|2.3\r\nPID|1||4711\r\n" % control
        with tempfile.NamedTemporaryFile("w", suffix=".hl7") as file:
            file.write(message)
            file.flush()
            sent = subprocess.run(["/usr/bin/mllp_send", "--loose", "-f", file.name, "-p", str(port), "127.0.0.1"],
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        self.assertIn("MSA|AA|" + control, sent.stdout)

        def carried():
            for top in ("sender", "receiver"):
                for directory, _, files in os.walk(self.site.path(top)):
                    for name in files:
                        try:
                            with open(os.path.join(directory, name), "rb") as payload:
                                if control.encode() in payload.read():
                                    return True
                        except OSError:
                            pass
            return False

        self.assertTrue(eventually(carried))

    def test_the_change_form_shows_the_entry_and_a_changed_port_moves_the_listener(self):
        old = self.free_port()
        self.add_server("Moving", old, route="Second")
        self.assertTrue(kova_site.answers(old))
        self.open_change("Moving")
        b = self.browser
        self.assertEqual(b.evaluate("document.querySelector('input[name=Name]').value"), "Moving")
        self.assertEqual(b.evaluate("document.querySelector('input[name=Port]').value"), str(old))
        self.assertEqual(b.evaluate("document.querySelector('select[name=Route]').value"), "Second")
        new = self.free_port()
        self.assertEqual(self.submit_form({"Port": str(new)}), 200)
        self.assertTrue(b.url.endswith("/dashboard.html?tabMode=0"), self.message())
        self.assertTrue(kova_site.answers(new))
        self.assertTrue(eventually(lambda: not kova_site.answers(old)))
        saved = self.saved_servers()["Moving"]
        self.assertEqual((saved["Port"], saved["Route"]), (str(new), "Second"))

    def test_a_failed_check_shows_its_messages_and_keeps_the_typed_values(self):
        b = self.browser
        taken = self.free_port()
        cases = [
            ("name empty, port not a number", {"Name": "", "Port": "12a"}, (),
             "Name: Required field has no value.\nPort: Invalid integer."),
            ("port beyond the range", {"Name": "Ranged", "Port": "70000"}, (),
             "Port: The port must be from 1 to 65535."),
            ("a taken name holding markup", {"Name": "<b>Taken</b>", "Port": "1"}, (),
             'Name: The name "<b>Taken</b>" is not a unique name.'),
            ("encryption with LDAP retrieval and the three fields empty", {"Name": "Secret", "Port": "1"},
             ("Encryption",),
             "Public Key LDAP Address: Required field has no value.\nPublic Key LDAP Base DN: Required field has "
             "no value.\nPublic Key LDAP DN: Required field has no value."),
            ("a QSD engine without its file", {"Name": "Qsd", "Port": "1", "UseQsdFile": "AckEngineQsd"}, (),
             "ACK Generation QSD File: Required field has no value."),
            ("the port of another server", {"Name": "Twin", "Port": str(taken)}, (),
             'Port: The port %d is used by the encryptor "<b>Taken</b>".' % taken),
            ("the port of the configuration interface", {"Name": "Web", "Port": str(self.site.port)}, (),
             "Port: The port %d is used by the configuration interface." % self.site.port),
            ("the port of KOVA MS's receiver", {"Name": "Receiver", "Port": str(self.site.kovams_port)}, (),
             "Port: The port %d is used by KOVA MS's receiver." % self.site.kovams_port),
        ]
        self.add_server("<b>Taken</b>", taken)
        before = self.saved_servers()
        for what, values, ticks, expected in cases:
            with self.subTest(what):
                self.open("editEncryptor.html?Action=Add")
                self.assertEqual(self.submit_form(values, ticks), 200)
                self.assertIn("editEncryptor.html?Action=Add", b.url)
                self.assertEqual(self.message(), expected)
                # Shown as text: the only elements in the message are the labels.
                self.assertEqual(b.evaluate("[...document.querySelectorAll('#message p.message *')]"
                                            ".every(e => e.tagName === 'B' || e.tagName === 'BR')"), True)
                self.assertEqual(b.evaluate("[...document.querySelectorAll('#message b')].map(b => b.innerText)"
                                            ".every(t => !t.includes('Taken'))"), True)
                for name, value in values.items():
                    field = "select" if name == "UseQsdFile" else "input"
                    self.assertEqual(b.evaluate("document.querySelector('%s[name=%s]').value" % (field, name)), value)
                for name in ("Encryption", "Signature"):
                    self.assertEqual(b.evaluate("document.querySelector('input[name=%s]').checked" % name),
                                     name in ticks)
        self.assertEqual(self.saved_servers(), before)

    def test_a_screenshot_of_the_form_with_its_messages_is_kept(self):
        self.require_screenshots()
        self.open_change("Server 1")
        self.assertEqual(self.submit_form({"Port": "12a"}, ticks=("Encryption",)), 200)
        # With LDAP key retrieval on, encryption demands the three LDAP fields as well.
        self.assertEqual(self.message().split("\n")[:2],
                         ["Port: Invalid integer.", "Public Key LDAP Address: Required field has no value."])
        self.keep_screenshot("editEncryptor")

    def test_a_route_that_does_not_exist_is_quoted_as_text(self):
        b = self.browser
        self.open("editEncryptor.html?Action=Add")
        b.fill("input[name=Name]", "Routed")
        b.fill("input[name=Port]", "1")
        # A route the list does not offer, as a hand-made POST would carry it.
        b.evaluate("(() => { const o = document.querySelector('select[name=Route] option');"
                   " o.value = '<i>R&</i>'; o.selected = true; })()")
        self.assertEqual(b.click("form#encryptor input[type=submit]"), 200)
        self.assertEqual(self.message(), 'Route: The route "<i>R&</i>" does not exist.')
        self.assertEqual(b.count("#message i"), 0)

    def test_unticked_encryption_stores_false_and_demands_nothing(self):
        self.add_server("Plain", self.free_port())
        self.open_change("Plain")
        self.assertEqual(self.submit_form({"PublicKeyLdapAddress": "", "CertificateURL": ""}, ticks=()), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())
        saved = self.saved_servers()["Plain"]
        self.assertEqual((saved["Encryption"], saved["Signature"]), ("false", "false"))

    def requests_logged(self, text):
        """How often the web server's access logs name the text."""
        directory = self.site.path("WebLogs")
        count = 0
        for name in os.listdir(directory) if os.path.isdir(directory) else ():
            if name.startswith("AccessLog_"):
                with open(os.path.join(directory, name), errors="replace") as log:
                    count += log.read().count(text)
        return count

    def test_another_origin_deletes_nothing_and_the_dashboards_delete_stops_the_listener(self):
        port = self.free_port()
        self.add_server("Doomed", port)
        target = self.site.url("editEncryptor.html?Action=Delete&Index=1")
        before = self.saved_servers()
        pages = [
            # A form posted on load, into a frame so that the page itself stays.
            "<html><body><iframe name='sink'></iframe>"
            "<form method='post' action='%s' target='sink'><input name='Submit' value='x'></form>"
            "<script>document.forms[0].submit()</script></body></html>" % target,
            "<html><body><img src='%s'></body></html>" % target,
        ]
        for page in pages:
            # The access log names the path without its query.
            seen = self.requests_logged("/editEncryptor.html")
            foreign = kova_site.ForeignSite(page)
            try:
                self.browser.open(foreign.url)
                self.assertTrue(eventually(
                    lambda: self.requests_logged("/editEncryptor.html") > seen))
            finally:
                foreign.close()
            self.assertEqual(self.saved_servers(), before)
            self.assertTrue(kova_site.answers(self.site.server_port))
        self.assertEqual(self.dashboard_servers(), list(before))
        self.click_delete_button("encryptors", "Doomed")
        self.assertNotIn("Doomed", self.dashboard_servers())
        self.assertNotIn("Doomed", self.saved_servers())
        self.assertTrue(eventually(lambda: not kova_site.answers(port)))

    def test_an_index_beyond_the_list_gives_the_error_page_and_changes_nothing(self):
        before = self.saved_servers()
        ports = [int(server["Port"]) for server in before.values()]
        fields = {"Submit": "Save", "Name": "Beyond", "Port": str(self.free_port()), "Route": "Local",
                  "UseQsdFile": "AckEngineNoQsd"}
        # Posted from the site's own page, with its token, as a stale dashboard would.
        statuses = [self.post_from_the_page("editEncryptor.html", "Action=%s&Index=%d" % (action, len(before) + 1),
                                            fields)[0] for action in ("Delete", "Modify")]
        self.assertEqual(statuses, [500, 500])
        self.assertEqual(self.saved_servers(), before)
        for port in ports:
            self.assertTrue(kova_site.answers(port), port)


class ServerFormWithoutRoutesTest(kova_site.BrowserSiteTest):
    @staticmethod
    def make_site():
        return kova_site.KovaSite(prepare=kova_site.without_sender_routes)

    def test_the_add_link_leads_back_to_the_dashboard_with_the_message_once(self):
        self.assert_add_link_refused("editEncryptor.html", "A Sender Route must be added before adding an Encryptor.")


if __name__ == "__main__":
    kova_site.main()
