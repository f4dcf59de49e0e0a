"""The key store form in a browser, over a seeded kova whose KOVA MS runs on the tree's stand-ins:
the paths it refuses before KOVA MS is stopped, a key store of the site's copied into common/,
and the placeholder given back, each checked in the saved Configuration.xml, KOVA MS's files and
the stand-ins' call log; no page holds a posted password."""

import os

import kova_site

INITIAL = "tqRWa908"  # the installation's KOVA MS password
PLACEHOLDER = ("Please note - this is not a real key store.\n"
               "You need to obtain your own PKCS12 or PFX key store.\n")


def passwords_with(key_store_password):
    return ('<?xml version="1.0"?>\n\n<passwordFile>\n\t<keyStorePassword>%s</keyStorePassword>\n'
            "\t<trustStorePassword>mossfern</trustStorePassword>\n</passwordFile>\n" % key_store_password)


class KeyStoreFormTest(kova_site.BrowserSiteTest):
    # A save restarts KOVA MS: the page after it waits for both stand-ins, slow on a busy machine.
    PAGE_SECONDS = 90

    def kovams(self):
        return self.site.configuration().find("KovaMs")

    def configuration(self):
        return self.site.configuration_bytes()

    def outside(self, name, content=None):
        """A path beside the site's tree; a file with the content when one is given."""
        path = os.path.join(self.site.directory, "outside", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content is not None:
            with open(path, "w") as out:
                out.write(content)
        return path

    def change(self, ticked, path, key_store_password="st0rePass", existing=INITIAL):
        """Opens the form from the KOVA MS page's link, fills it and saves."""
        self.open("kovams.html")
        self.assertEqual(self.browser.click("a#editKeyStore"), 200)
        self.assertEqual(self.browser.url, self.site.url("editKeyStore.html?Action=Modify&Index=1"))
        b = self.browser
        b.fill("form#keyStore input[name=ExistingPassword]", existing)
        b.tick("form#keyStore input[name=ValidKeyStore]", ticked)
        b.fill("form#keyStore input[name=KeyStore]", path)
        b.fill("form#keyStore input[name=KeyStorePassword]", key_store_password)
        self.assertEqual(b.click("form#keyStore input[type=submit]"), 200)
        page = b.evaluate("document.documentElement.outerHTML")
        for password in (INITIAL, key_store_password, existing):
            if len(password) >= 6:  # shorter ones may be common text
                self.assertNotIn(password, page)
        self.assertEqual(b.evaluate("[...document.querySelectorAll('input[type=password]')].map(i => i.value)"),
                         ["", ""] if "editKeyStore" in b.url else [])

    def test_paths_that_are_no_usable_key_store_are_refused_before_kova_ms_stops(self):
        before = self.configuration()
        os.makedirs(self.outside("a directory.pfx"), exist_ok=True)
        not_found = "Key Store File: The file cannot be found."
        cases = [
            (self.outside("missing.pfx"), not_found),
            (self.outside("a directory.pfx"), not_found),
            (self.outside("cacerts", "not a key store"), "Key Store File: The file cannot be used as a key store."),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                runs = len(self.site.calls())
                self.change(True, path)
                self.assertEqual(self.message(), message)
                # The form keeps what was typed, but no password.
                self.assertTrue(self.browser.evaluate("document.querySelector('input[name=ValidKeyStore]').checked"))
                self.assertEqual(self.browser.evaluate("document.querySelector('input[name=KeyStore]').value"), path)
                commands = [c for c in self.site.calls()[runs:] if c[0] != "java"]
                self.assertEqual(commands, [], "KOVA MS was stopped")
        self.assertEqual(self.configuration(), before)
        with open(self.site.path("common/dummykeystore.pfx")) as placeholder:
            self.assertEqual(placeholder.read(), PLACEHOLDER)

    def test_a_site_key_store_is_installed_and_unticking_gives_the_placeholder_back(self):
        source = self.outside("site store.pfx", "the site's key store")
        runs = len(self.site.calls())
        self.change(True, source, key_store_password="St0re Pass")
        self.assertEqual(self.browser.url, self.site.url("kovams.html?tabMode=3"), self.message())
        with open(self.site.path("common/site store.pfx")) as copied:
            self.assertEqual(copied.read(), "the site's key store")
        self.assertFalse(os.path.exists(self.site.path("common/dummykeystore.pfx")))
        kovams = self.kovams()
        self.assertEqual([kovams.get(n) for n in ("ValidKeyStore", "OriginalKeyStoreFile")], ["true", source])
        self.assertEqual(kovams.get("KeyStoreFile").replace("\\", "/"), "common/site store.pfx")
        self.assertEqual(kovams.find("Sender").get("KeyStore"), kovams.get("KeyStoreFile"))
        self.assertEqual(kova_site.kovams_password_file(self.site, INITIAL), passwords_with("St0re Pass"))
        commands = [c for c in self.site.calls()[runs:] if c[0] == "net"]
        self.assertEqual(commands, [["net", "stop", "KOVA MS Client"], ["net", "stop", "Jakarta Tomcat"],
                                    ["net", "start", "KOVA MS Client"], ["net", "start", "Jakarta Tomcat"]])
        # The KOVA MS page names the new key store; the form shows it ticked with its source.
        self.assertIn("site store.pfx", self.browser.text("table#kovams"))
        self.open("editKeyStore.html?Action=Modify&Index=1")
        self.assertTrue(self.browser.evaluate("document.querySelector('input[name=ValidKeyStore]').checked"))
        self.assertEqual(self.browser.evaluate("document.querySelector('input[name=KeyStore]').value"), source)

        # Unticked: the placeholder and the default key store password, the path ignored.
        self.change(False, self.outside("missing.pfx"))
        self.assertEqual(self.browser.url, self.site.url("kovams.html?tabMode=3"), self.message())
        with open(self.site.path("common/dummykeystore.pfx")) as placeholder:
            self.assertEqual(placeholder.read(), PLACEHOLDER)
        self.assertFalse(os.path.exists(self.site.path("common/site store.pfx")))
        kovams = self.kovams()
        self.assertEqual([kovams.get(n) for n in ("ValidKeyStore", "OriginalKeyStoreFile")], ["false", ""])
        self.assertEqual(kova_site.kovams_password_file(self.site, INITIAL), passwords_with("mossfern"))
        self.assertFalse(os.path.exists(self.site.path("common/passwords.xml")))

    def test_a_wrong_current_password_is_not_correct(self):
        source = self.outside("other.pfx", "x")
        self.change(True, source, existing="wr0ngPassword")
        self.assertEqual(self.message(), "Current KOVA MS Password: The password is not correct.")
        self.assertFalse(os.path.exists(self.site.path("common/other.pfx")))

    def test_a_screenshot_of_the_form_with_its_messages_shows_its_fields_and_no_password(self):
        self.change(True, self.outside("missing.pfx"), existing="short")
        self.assertEqual(self.message(), "Current KOVA MS Password: The password is not valid.\n"
                                         "Key Store File: The file cannot be found.")
        self.assertEqual(self.form_fields("keyStore"), [
            ["ExistingPassword", "ExistingPassword", "password", "Current KOVA MS Password"],
            ["ValidKeyStore", "ValidKeyStore", "checkbox", "Use a key store of your own"],
            ["KeyStore", "KeyStore", "text", "Key Store File"],
            ["KeyStorePassword", "KeyStorePassword", "password", "Key Store Password"],
        ])
        self.assertEqual(self.password_values(), [["", ""], ["", ""]])
        self.keep_screenshot("editKeyStore")


if __name__ == "__main__":
    kova_site.main()
