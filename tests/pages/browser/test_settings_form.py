"""The KOVA MS settings form in a browser, over a seeded kova: a change of the party ids, the
domain, the port and the LDAP flag, checked on the KOVA MS page, in the saved Configuration.xml, in
KOVA MS's files and in the commands KOVA MS was given; the same port again; its messages."""

import os

import kova_site

# A restart of KOVA MS waits for both of its stand-ins, slower still in a sanitizer build.
WAIT_SECONDS = 90


def eventually(condition):
    return kova_site.eventually(condition, WAIT_SECONDS)


class SettingsFormTest(kova_site.BrowserSiteTest):
    # The browser waits for the page after the save as long as the restart may take.
    PAGE_SECONDS = WAIT_SECONDS

    def saved(self):
        """The saved Configuration.xml's sender and receiver attributes."""
        configuration = self.site.configuration()
        return (dict(configuration.find("KovaMs/Sender").attrib),
                dict(configuration.find("KovaMs/Receiver").attrib))

    def service_commands(self):
        """KOVA MS's service commands so far: ("start" or "stop", service name)."""
        return [tuple(call[1:3]) for call in self.site.calls() if call[0] == "net"]

    def read(self, name):
        with open(self.site.path(name), encoding="utf-8", errors="replace") as file:
            return file.read()

    def open_form(self):
        self.open("kovams.html?tabMode=3")
        self.assertEqual(self.browser.click("a#editSettings"), 200)
        self.assertIn("editSettings.html?Action=Modify&Index=1", self.browser.url)

    def field(self, name):
        return self.browser.evaluate("document.querySelector('form#settings input[name=%s]').value" % name)

    def ticked(self):
        return self.browser.evaluate("document.querySelector('form#settings input[name=LdapKeyRetrieval]').checked")

    def submit_form(self, values, ldap):
        self.fill_form("settings", values, {"LdapKeyRetrieval": ldap})
        return self.save_form("settings")

    def kovams_page(self):
        self.open("kovams.html?tabMode=3")
        return self.browser.evaluate(
            "Object.fromEntries([...document.querySelectorAll('table#kovams tr')]"
            ".map(r => [r.querySelector('th').innerText, r.querySelector('td').innerText]))")

    def restarted_since(self, before):
        return self.service_commands()[len(before):] == [
            ("stop", "KOVA MS Client"), ("stop", "Jakarta Tomcat"),
            ("start", "KOVA MS Client"), ("start", "Jakarta Tomcat")]

    def test_a_change_moves_the_receiver_restarts_kova_ms_and_unticked_ldap_asks_for_a_certificate(self):
        sender, receiver = self.saved()
        old = int(receiver["MyPort"])
        self.assertTrue(kova_site.answers(old))
        self.open_form()
        # The form shows the stored settings.
        self.assertEqual([self.field(name) for name in ("SenderPartyId", "ReceiverPartyId", "Domain", "Port")],
                         [sender["MyPartyId"], receiver["MyPartyId"], sender["MyDomain"], str(old)])
        self.assertEqual(self.ticked(), sender["LdapKeyRetrieval"] == "true")

        taken = [old, self.site.port, self.site.server_port, self.site.second_server_port]
        new = kova_site.free_port(taken)
        commands = self.service_commands()
        self.assertEqual(self.submit_form({"SenderPartyId": "lab-sender", "ReceiverPartyId": "lab-receiver",
                                           "Domain": "kova.example", "Port": str(new)}, ldap=False), 200)
        self.assertTrue(self.browser.url.endswith("/kovams.html?tabMode=3"), self.message())

        page = self.kovams_page()
        self.assertEqual([page.get(row) for row in ("Sender party id", "Receiver party id", "Domain",
                                                    "Receiver port", "Public keys from LDAP")],
                         ["lab-sender", "lab-receiver", "kova.example", str(new), "no"])
        sender, receiver = self.saved()
        self.assertEqual((sender["MyPartyId"], sender["MyDomain"], sender["MyPort"], sender["LdapKeyRetrieval"]),
                         ("lab-sender", "kova.example", str(new), "false"))
        self.assertEqual((receiver["MyPartyId"], receiver["MyDomain"], receiver["MyPort"]),
                         ("lab-receiver", "kova.example", str(new)))
        server_xml = self.read("tomcat4.0.4/conf/server.xml")
        self.assertIn('port="%d"' % new, server_xml)
        self.assertNotIn('port="%d"' % old, server_xml)
        service_map = self.read("receiver/servicemap.xml")
        self.assertIn(str(new), service_map)
        self.assertNotIn(str(old), service_map)

        # KOVA MS was stopped, then started, and the simulator's receiver answers on the new port.
        self.assertTrue(self.restarted_since(commands), self.service_commands()[len(commands):])
        self.assertTrue(eventually(lambda: kova_site.answers(new)))
        self.assertFalse(kova_site.answers(old))

        # Without LDAP retrieval the server form asks an encrypted server for a Certificate URL.
        self.open("editEncryptor.html?Action=Add")
        b = self.browser
        b.fill("form#encryptor input[name=Name]", "Encrypted")
        b.fill("form#encryptor input[name=Port]", str(kova_site.free_port(taken + [new])))
        b.tick("form#encryptor input[name=Encryption]")
        self.assertEqual(b.click("form#encryptor input[type=submit]"), 200)
        self.assertEqual(self.message(), "Certificate URL: Required field has no value.")

    def test_the_same_port_rewrites_no_tomcat_file_but_still_restarts(self):
        _, receiver = self.saved()
        port = int(receiver["MyPort"])
        server_xml = os.stat(self.site.path("tomcat4.0.4/conf/server.xml"))
        self.open_form()
        commands = self.service_commands()
        self.assertEqual(self.browser.click("form#settings input[type=submit]"), 200)
        self.assertTrue(self.browser.url.endswith("/kovams.html?tabMode=3"), self.message())
        after = os.stat(self.site.path("tomcat4.0.4/conf/server.xml"))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (server_xml.st_ino, server_xml.st_mtime_ns))
        self.assertTrue(self.restarted_since(commands), self.service_commands()[len(commands):])
        self.assertTrue(eventually(lambda: kova_site.answers(port)))

    def test_a_failed_check_shows_its_messages_in_order_and_keeps_the_typed_values(self):
        before = self.saved()
        commands = self.service_commands()
        cases = [
            ("four empty fields", {"SenderPartyId": "", "ReceiverPartyId": "", "Domain": "", "Port": ""},
             "Sender Party ID: Required field has no value.\nReceiver Party ID: Required field has no value.\n"
             "Domain: Required field has no value.\nPort: Required field has no value."),
            ("a port past the ports", {"Port": "70000"}, "Port: The port must be from 1 to 65535."),
            ("a port that is no number", {"Domain": "<b>typed</b>", "Port": "80a"}, "Port: Invalid integer."),
        ]
        for what, values, expected in cases:
            with self.subTest(what):
                self.open_form()
                self.assertEqual(self.submit_form(values, ldap=False), 200)
                self.assertIn("editSettings.html?Action=Modify&Index=1", self.browser.url)
                self.assertEqual(self.message(), expected)
                for name, value in values.items():
                    self.assertEqual(self.field(name), value, name)
                self.assertFalse(self.ticked())
        self.keep_screenshot("editSettings")
        self.assertEqual(self.saved(), before)
        self.assertEqual(self.service_commands(), commands)


if __name__ == "__main__":
    kova_site.main()
