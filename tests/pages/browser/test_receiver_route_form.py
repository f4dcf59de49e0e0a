"""The receiver route form in a browser, over a seeded kova: adding, changing and deleting receiver
routes, each change checked in the saved Configuration.xml, in the receiver's CPA files and in the
commands that KOVA MS's stand-ins logged; its messages; requests that must change nothing; and the
add link while no client exists."""

import os

import kova_site

WAIT_SECONDS = 60
NAME_CHECK = ' is not a valid name. It cannot contain any of the following characters: \\ / : * ? " < > | .'


def eventually(condition):
    return kova_site.eventually(condition, WAIT_SECONDS)


class ReceiverRouteFormTest(kova_site.BrowserSiteTest):
    # -- helpers -----------------------------------------------------------------------------

    def saved_routes(self):
        """The saved receiver routes, in order: (CpaName, their attributes)."""
        receiver = self.site.configuration().find("KovaMs/Receiver")
        return [(route.get("CpaName"), dict(route.attrib)) for route in receiver.findall("ReceiverRoute")]

    def client_names(self):
        return [client.get("Name") for client in self.site.configuration().findall("ClientList/Client")]

    def cpa_directory(self):
        relative = self.site.configuration().find("KovaMs/Receiver").get("CpaDirectory").replace("\\", "/")
        return self.site.path(relative)

    def cpa_files(self):
        return sorted(name for name in os.listdir(self.cpa_directory()) if name.endswith(".xml"))

    def cpa_text(self, name):
        with open(os.path.join(self.cpa_directory(), name + ".xml"), errors="replace") as cpa:
            return cpa.read()

    def state(self):
        """Everything a refused request must leave as it was."""
        return self.saved_routes(), self.cpa_files(), self.site.calls()

    def dashboard_routes(self):
        return self.dashboard_names("receivers")

    def fill(self, values):
        self.fill_form("receiverRoute", values)

    def save(self):
        return self.save_form("receiverRoute")

    def valid(self, **changes):
        values = {"CpaName": "Clinic", "SenderPartyId": "clinic", "SenderDomain": "localhost",
                  "SenderPort": str(self.site.kovams_port), "Decryptor": kova_site.ODD_CLIENT}
        values.update(changes)
        return values

    def add_route(self, **changes):
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editReceiverRoute.html']"), 200)
        self.fill(self.valid(**changes))
        self.assertEqual(self.save(), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())

    # -- the tests ---------------------------------------------------------------------------

    def test_an_add_lists_the_route_writes_its_cpa_file_and_runs_no_command(self):
        calls = self.site.calls()
        self.open("dashboard.html")
        self.assertEqual(self.browser.click("a.add[href^='editReceiverRoute.html']"), 200)
        self.assertEqual(self.browser.url, self.site.url("editReceiverRoute.html?Action=Add"))
        # The add form is empty and offers the clients.
        for name in ("CpaName", "SenderPartyId", "SenderDomain", "SenderPort"):
            self.assertEqual(self.value(name), "", name)
        self.assertEqual(self.browser.evaluate(
            "[...document.querySelectorAll('select[name=Decryptor] option')].map(o => o.value)"), self.client_names())
        self.fill(self.valid(CpaName="Added", SenderPartyId="added-sender"))
        self.assertEqual(self.save(), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())
        self.assertIn("Added", self.dashboard_routes())
        saved = dict(self.saved_routes())["Added"]
        self.assertEqual(saved, {"CpaName": "Added", "SenderPartyId": "added-sender", "SenderDomain": "localhost",
                                 "SenderPort": str(self.site.kovams_port), "Client": kova_site.ODD_CLIENT})
        self.assertIn("Added.xml", self.cpa_files())
        self.assertIn(">added-sender</tp:PartyId>", self.cpa_text("Added"))
        self.assertEqual(self.site.calls(), calls)

    def test_a_change_shows_the_route_rewrites_the_files_and_restarts_the_receiver(self):
        self.add_route(CpaName="Changing", SenderPartyId="changing")
        self.open_change_form("receivers", "editReceiverRoute.html", "Changing")
        self.assertEqual([self.value(name) for name in ("CpaName", "SenderPartyId", "SenderPort", "Decryptor")],
                         ["Changing", "changing", str(self.site.kovams_port), kova_site.ODD_CLIENT])
        clients = self.client_names()
        calls = self.site.calls()
        self.fill({"CpaName": "Changed", "SenderPort": "8765", "Decryptor": clients[0]})
        self.assertEqual(self.save(), 200)
        self.assertTrue(self.browser.url.endswith("/dashboard.html?tabMode=0"), self.message())
        routes = dict(self.saved_routes())
        self.assertNotIn("Changing", routes)
        self.assertEqual((routes["Changed"]["SenderPort"], routes["Changed"]["Client"]), ("8765", clients[0]))
        files = self.cpa_files()
        self.assertIn("Changed.xml", files)
        self.assertNotIn("Changing.xml", files)
        self.assertIn("localhost:8765", self.cpa_text("Changed"))
        # The receiver was stopped and started again: its service host ran anew.
        self.assertTrue(eventually(lambda: len(self.site.calls()) >= len(calls) + 3))
        new = self.site.calls()[len(calls):]
        self.assertEqual(new[:2], [["net", "stop", "Jakarta Tomcat"], ["net", "start", "Jakarta Tomcat"]])
        self.assertEqual(new[2][:3], ["kovams-tool", "service", "receiver"])

    def test_a_delete_link_followed_as_a_get_deletes_nothing_and_the_button_deletes_with_no_command(self):
        self.add_route(CpaName="Doomed", SenderPartyId="doomed")
        before = self.state()
        self.assert_delete_link_expired("editReceiverRoute.html", self.dashboard_routes().index("Doomed") + 1)
        self.assertEqual(self.state(), before)

        self.click_delete_button("receivers", "Doomed")
        self.assertNotIn("Doomed", self.dashboard_routes())
        self.assertNotIn("Doomed", dict(self.saved_routes()))
        self.assertNotIn("Doomed.xml", self.cpa_files())
        self.assertEqual(self.site.calls(), before[2])

    def test_a_failed_check_shows_its_messages_as_text_and_keeps_the_typed_values(self):
        b = self.browser
        taken = self.saved_routes()[0][0]
        cases = [
            ("a full stop, and an empty domain still gets its own message",
             {"CpaName": "a.b", "SenderDomain": ""},
             'Name: The name "a.b"' + NAME_CHECK + "\nSender Domain: Required field has no value."),
            ("markup in the name", {"CpaName": "x<y"}, 'Name: The name "x<y"' + NAME_CHECK),
            ("a port with a letter", {"SenderPort": "12a"}, "Sender Port: Invalid integer."),
            ("port 0", {"SenderPort": "0"}, "Sender Port: The port must be from 1 to 65535."),
            ("a taken name", {"CpaName": taken}, 'Name: The name "%s" is not a unique name.' % taken),
        ]
        before = self.state()
        for what, changes, expected in cases:
            with self.subTest(what):
                self.open("editReceiverRoute.html?Action=Add")
                values = self.valid(**changes)
                self.fill(values)
                self.assertEqual(self.save(), 200)
                self.assertIn("editReceiverRoute.html?Action=Add", b.url)
                self.assertEqual(self.message(), expected)
                # Shown as text: the only elements in the message are the labels and the breaks.
                self.assertEqual(b.evaluate("[...document.querySelectorAll('#message p.message *')]"
                                            ".every(e => e.tagName === 'B' || e.tagName === 'BR')"), True)
                for name, value in values.items():
                    self.assertEqual(self.value(name), value, name)
        self.assertEqual(self.state(), before)

    def test_a_decryptor_that_names_no_client_posted_directly_is_quoted_as_text(self):
        before = self.state()
        status, message, elements = self.post_from_the_page(
            "editReceiverRoute.html", "Action=Add",
            dict(self.valid(CpaName="Ghostly", Decryptor="<i>Ghost</i>"), Submit="Save"))
        self.assertEqual(status, 200)
        self.assertEqual(message, 'Decryptor: The Decryptor "<i>Ghost</i>" does not exist.')
        self.assertEqual(elements, 1)  # the label's <b>
        self.assertEqual(self.state(), before)

    def test_an_index_beyond_the_list_gives_the_error_page_and_changes_nothing(self):
        before = self.state()
        beyond = len(before[0]) + 1
        for action in ("Delete", "Modify"):
            with self.subTest(action):
                query = "Action=%s&Index=%d" % (action, beyond)
                status, _, _ = self.post_from_the_page("editReceiverRoute.html", query,
                                                       dict(self.valid(CpaName="Beyond"), Submit="Save"))
                self.assertEqual(status, 500)
        self.assertEqual(self.state(), before)

    def test_a_screenshot_of_the_form_with_its_messages_is_kept(self):
        self.require_screenshots()
        self.open("editReceiverRoute.html?Action=Add")
        self.fill(self.valid(CpaName="a.b", SenderPort="12a"))
        self.assertEqual(self.save(), 200)
        self.assertEqual(self.message().split("\n")[1], "Sender Port: Invalid integer.")
        self.keep_screenshot("editReceiverRoute")


class ReceiverRouteFormWithoutClientsTest(kova_site.BrowserSiteTest):
    @staticmethod
    def make_site():
        return kova_site.KovaSite(prepare=kova_site.without_clients)

    def test_the_add_link_leads_back_to_the_dashboard_with_the_message_once(self):
        self.assert_add_link_refused("editReceiverRoute.html",
                                     "A Decryptor must be added before adding a Receiver Route.")


if __name__ == "__main__":
    kova_site.main()
