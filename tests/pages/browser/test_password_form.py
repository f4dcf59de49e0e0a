"""The password form in a browser, over a seeded kova whose KOVA MS runs on the tree's stand-ins:
its checks (and that the ones about the current password run no tool that changes anything), a
change as KOVA MS's password file, the saved Configuration.xml and the stand-ins' call log show
it, and that no page ever holds a posted password."""

import os

import kova_site

INITIAL = "tqRWa908"  # the installation's first KOVA MS password
NOT_VALID = "Current Password: The password is not valid."


class PasswordFormTest(kova_site.BrowserSiteTest):
    # A save restarts KOVA MS: the page after it waits for both stand-ins, slow on a busy machine.
    PAGE_SECONDS = 90

    # Every password typed so far; no page may hold one of them.
    typed = []

    def kovams(self):
        return self.site.configuration().find("KovaMs")

    def change(self, existing, new, confirmation):
        """Opens the form from the KOVA MS page's link, types the three passwords and saves."""
        self.open("kovams.html")
        self.assertEqual(self.browser.click("a#editPassword"), 200)
        self.assertEqual(self.browser.url, self.site.url("editPassword.html?Action=Modify&Index=1"))
        for name, value in (("ExistingPassword", existing), ("NewPassword", new),
                            ("NewPasswordConfirm", confirmation)):
            self.browser.fill("form#password input[name=%s]" % name, value)
            if len(value) >= 6:
                self.typed.append(value)
        self.assertEqual(self.browser.click("form#password input[type=submit]"), 200)
        self.assert_no_password_shown()

    def assert_no_password_shown(self):
        page = self.browser.evaluate("document.documentElement.outerHTML")
        for password in self.typed:
            self.assertNotIn(password, page)
        values = self.browser.evaluate("[...document.querySelectorAll('input[type=password]')].map(i => i.value)")
        self.assertEqual(values, [""] * len(values))

    def stand_in_runs(self):
        """How many times the stand-ins ran so far."""
        return len(self.site.calls())

    def test_checks_show_their_messages_and_change_nothing(self):
        before = self.site.configuration_bytes()
        cases = [
            # current, new, confirmation, the message, whether a stand-in ran
            ("abcdefgh", "n3wSecret99", "n3wSecret99", NOT_VALID, False),
            ("wr0ngPassword", "n3wSecret99", "n3wSecret99", "Current Password: The password is not correct.", True),
            (INITIAL, INITIAL, INITIAL, "New Password: The new password matches the current password.", True),
            (INITIAL, "n3wSecret99", "n3wSecret98", "New Password and Confirm New Password do not match.", True),
            (INITIAL, "abc", "abc", "New Password: The password must have a minimum of 8 characters.\n"
                                    "New Password: The password must contain at least one number.", True),
        ]
        for existing, new, confirmation, message, ran in cases:
            with self.subTest(existing=existing, new=new, confirmation=confirmation):
                runs = self.stand_in_runs()
                self.change(existing, new, confirmation)
                self.assertEqual(self.browser.url, self.site.url("editPassword.html?Action=Modify&Index=1"))
                self.assertEqual(self.message(), message)
                calls = self.site.calls()[runs:]
                # The cipher tool may compare; nothing stops KOVA MS.
                self.assertEqual([c[0] for c in calls], ["java"] if ran else [], calls)
        self.assertEqual(self.site.configuration_bytes(), before)
        self.assertIsNotNone(kova_site.kovams_password_file(self.site, INITIAL))

    def test_a_current_password_with_a_line_break_runs_no_tool(self):
        # A password input drops line breaks as they are typed: the form's own post carries one.
        self.open("editPassword.html?Action=Modify&Index=1")
        runs = self.stand_in_runs()
        reply = self.browser.evaluate(
            "(() => { const body = new URLSearchParams({Submit: 'Save',"
            "   FormToken: document.querySelector('input[name=FormToken]').value,"
            "   ExistingPassword: '%s\\r', NewPassword: 'n3wSecret99', NewPasswordConfirm: 'n3wSecret99'});"
            " const request = new XMLHttpRequest();"
            " request.open('POST', 'editPassword.html?Action=Modify&Index=1', false);"
            " request.send(body);"
            " return [request.status, request.responseText]; })()" % INITIAL)
        self.assertEqual(reply[0], 200)
        self.assertIn("<b>Current Password</b>: The password is not valid.", reply[1])
        self.assertNotIn(INITIAL, reply[1])
        self.assertEqual(self.site.calls()[runs:], [])

    def test_zz_a_change_re_enciphers_the_password_file_and_restarts_kova_ms(self):
        # Last (by name): KOVA MS's password is another one afterwards.
        old = self.kovams()
        passwords = kova_site.kovams_password_file(self.site, INITIAL)
        self.assertIsNotNone(passwords)
        runs = self.stand_in_runs()
        self.change(INITIAL, "n3w Secret&99", "n3w Secret&99")
        self.assertEqual(self.browser.url, self.site.url("kovams.html?tabMode=3"))
        self.assertEqual(self.message(), "")
        self.assertEqual(kova_site.kovams_password_file(self.site, "n3w Secret&99"), passwords)
        self.assertIsNone(kova_site.kovams_password_file(self.site, INITIAL))
        new = self.kovams()
        for name in ("ServiceKey", "ServiceSeed"):
            self.assertNotEqual(new.get(name), old.get(name), name)
            self.assertEqual(new.find("Sender").get(name), new.get(name), name)
            self.assertEqual(new.find("Receiver").get(name), new.get(name), name)
        commands = [c for c in self.site.calls()[runs:] if c[0] == "net"]
        self.assertEqual(commands, [["net", "stop", "KOVA MS Client"], ["net", "stop", "Jakarta Tomcat"],
                                    ["net", "start", "KOVA MS Client"], ["net", "start", "Jakarta Tomcat"]])
        self.assertFalse(os.path.exists(self.site.path("common/passwords.xml")))

        # The new password is the current one now; the old one is not correct.
        self.change(INITIAL, "an0therOne", "an0therOne")
        self.assertEqual(self.message(), "Current Password: The password is not correct.")
        # No page shows a password: not the KOVA MS page after the change either.
        self.open("kovams.html?tabMode=3")
        self.assert_no_password_shown()

    def test_a_screenshot_of_the_form_with_its_messages_shows_its_fields_and_no_password(self):
        self.change("short", "abc", "abd")
        self.assertEqual(self.message(), NOT_VALID + "\nNew Password and Confirm New Password do not match.\n"
                                         "New Password: The password must have a minimum of 8 characters.\n"
                                         "New Password: The password must contain at least one number.")
        self.assertEqual(self.form_fields("password"), [
            ["ExistingPassword", "ExistingPassword", "password", "Current Password"],
            ["NewPassword", "NewPassword", "password", "New Password"],
            ["NewPasswordConfirm", "NewPasswordConfirm", "password", "Confirm New Password"],
        ])
        self.assertEqual(self.password_values(), [["", ""]] * 3)
        self.keep_screenshot("editPassword")


if __name__ == "__main__":
    kova_site.main()
