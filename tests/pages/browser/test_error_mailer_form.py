"""The error mail form in a browser, over a seeded kova: its checks and messages, changes checked in
the saved Configuration.xml (the stored password above all), the test mail and the error mails as
Debian's aiosmtpd on 127.0.0.1 receives them."""

import email
import os
import threading
import time

import kova_site

WAIT_SECONDS = 60
FIELDS = ("OutgoingMailServerAddress", "OutgoingMailServerPort", "EmailUserName", "EmailPassword",
          "SenderEmailAddress", "NotifyErrorEmailAddressList", "MaximumEmailReportedError", "CountOfErrorEmail")


def eventually(condition):
    return kova_site.eventually(condition, WAIT_SECONDS)


class MailServer:
    """aiosmtpd on a free loopback port, keeping each mail it receives: (recipients, message)."""

    def __init__(self):
        from aiosmtpd.controller import Controller

        self.lock = threading.Lock()
        self.received = []
        server = self

        class Handler:
            async def handle_DATA(self, _server, _session, envelope):
                with server.lock:
                    server.received.append((list(envelope.rcpt_tos),
                                            email.message_from_bytes(envelope.original_content)))
                return "250 OK"

        self.port = kova_site.free_port()
        self.controller = Controller(Handler(), hostname="127.0.0.1", port=self.port)
        self.controller.start()

    def mails(self, subject):
        """The mails received so far with the subject, in order."""
        with self.lock:
            return [(to, message) for to, message in self.received if message["Subject"] == subject]

    def stop(self):
        self.controller.stop()


class ErrorMailerFormTest(kova_site.BrowserSiteTest):
    @classmethod
    def setUpClass(cls):
        cls.mail = MailServer()
        try:
            super().setUpClass()
        except BaseException:
            cls.mail.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.mail.stop()

    # -- helpers -----------------------------------------------------------------------------

    def saved(self):
        """The saved Configuration.xml's ErrorMailer attributes."""
        return dict(self.site.configuration().find("ErrorMailer").attrib)

    def value(self, name):
        return self.browser.evaluate("document.querySelector('form#errorMailer input[name=%s]').value" % name)

    def edit(self):
        """The form, reached from the logs page's link."""
        self.open("logs.html?tabMode=2")
        self.assertEqual(self.browser.click("a.modify[href^='editErrorMailer.html']"), 200)
        self.assertEqual(self.browser.url, self.site.url("editErrorMailer.html?Action=Modify&Index=1"))

    def submit(self, values, ticks=()):
        """Opens the form, fills the named fields, ticks the named boxes and clears the others,
        then saves; the status."""
        self.edit()
        self.fill_form("errorMailer", values, {name: name in ticks for name in ("SendEmailOnErrorFlag",
                                                                                "ClearEmailPassword")})
        return self.save_form("errorMailer")

    def save(self, values, ticks=("SendEmailOnErrorFlag",)):
        self.assertEqual(self.submit(values, ticks), 200)
        self.assertEqual(self.browser.url, self.site.url("logs.html?tabMode=2"), self.message())

    def mail_here(self, recipients, **more):
        """Saves settings that mail to the local server, without a password."""
        values = {"OutgoingMailServerAddress": "127.0.0.1", "OutgoingMailServerPort": str(self.mail.port),
                  "EmailUserName": "", "SenderEmailAddress": "kova@example.org",
                  "NotifyErrorEmailAddressList": recipients, "MaximumEmailReportedError": "0",
                  "CountOfErrorEmail": "0"}
        values.update(more)
        self.save(values, ticks=("SendEmailOnErrorFlag", "ClearEmailPassword"))

    def log_count(self, text):
        directory = self.site.path("ServiceLogs")
        count = 0
        for name in os.listdir(directory):
            with open(os.path.join(directory, name), errors="replace") as log:
                count += log.read().count(text)
        return count

    def quiet(self, text, seconds):
        """True when no new entry with the text is logged within the seconds."""
        before = self.log_count(text)
        time.sleep(seconds)
        return self.log_count(text) == before

    # -- tests -------------------------------------------------------------------------------

    def test_the_form_shows_the_settings_and_never_a_password(self):
        values = {"OutgoingMailServerAddress": "smtp.example.org", "OutgoingMailServerPort": "465",
                  "EmailUserName": "<b>mailer</b>", "EmailPassword": "Shown-Never-3",
                  "SenderEmailAddress": "kova@example.org", "NotifyErrorEmailAddressList": "a@example.org, b@x.org",
                  "MaximumEmailReportedError": "7", "CountOfErrorEmail": "0"}
        self.save(values)
        self.edit()
        b = self.browser
        for name, value in values.items():
            self.assertEqual(self.value(name), "" if name == "EmailPassword" else value, name)
        self.assertTrue(b.evaluate("document.querySelector('input[name=SendEmailOnErrorFlag]').checked"))
        self.assertFalse(b.evaluate("document.querySelector('input[name=ClearEmailPassword]').checked"))
        for secret in ("Shown-Never-3", kova_site.MAIL_PASSWORD):
            self.assertNotIn(secret, b.html("html"))
        self.assertEqual(b.evaluate("document.querySelector('input[name=SendEmailOnErrorFlag]').type"), "checkbox")
        # A failed submit shows the typed values, but not the typed password.
        b.fill("input[name=EmailPassword]", "Typed-Secret-1")
        b.fill("input[name=OutgoingMailServerPort]", "70000")
        b.tick("input[name=SendEmailOnErrorFlag]")
        self.assertEqual(b.click("form#errorMailer input[type=submit]"), 200)
        self.assertEqual(self.message(), "Outgoing Mail Server Port: The port must be from 1 to 65535.")
        self.assertEqual(self.value("OutgoingMailServerPort"), "70000")
        self.assertEqual(self.value("EmailPassword"), "")
        self.assertNotIn("Typed-Secret-1", b.html("html"))
        self.keep_screenshot("editErrorMailer")

    def test_with_mail_on_and_everything_empty_five_messages_come_in_order(self):
        before = self.saved()
        self.assertEqual(self.submit({name: "" for name in FIELDS}, ticks=("SendEmailOnErrorFlag",)), 200)
        self.assertEqual(self.message().split("\n"), [
            "Outgoing Mail Server: Required field has no value.",
            "Outgoing Mail Server Port: Required field has no value.",
            "Email Address List: Required field has no value.",
            "Maximum Email Errors: Required field has no value.",
            "Emails Sent: Required field has no value."])
        self.assertEqual(self.saved(), before)

    def test_with_mail_off_and_everything_empty_the_port_is_saved_as_0(self):
        self.save({name: "" for name in FIELDS}, ticks=())
        saved = self.saved()
        self.assertEqual([saved.get(n) for n in ("SendEmailOnErrorFlag", "OutgoingMailServerAddress",
                                                 "OutgoingMailServerPort", "NotifyErrorEmailAddressList",
                                                 "MaximumEmailReportedError", "CountOfErrorEmail")],
                         ["false", "", "0", "", "0", "0"])
        self.assertEqual(self.browser.text("table#errorMailer tr:nth-of-type(3) td"), "0")

    def test_an_empty_password_keeps_the_stored_one_and_the_tick_box_clears_it(self):
        values = {"OutgoingMailServerAddress": "mail.example.org", "OutgoingMailServerPort": "2525",
                  "EmailUserName": "kova-mailer", "SenderEmailAddress": "kova@example.org",
                  "NotifyErrorEmailAddressList": "ops@example.org", "MaximumEmailReportedError": "3",
                  "CountOfErrorEmail": "0"}
        self.save(dict(values, EmailPassword="Second-Secret-2"))
        stored = self.saved()["EmailPassword"]
        self.assertTrue(stored.startswith("AES:"), stored)
        with open(self.site.path("Configuration.xml"), encoding="utf-8") as saved:
            self.assertNotIn("Second-Secret-2", saved.read())

        self.save(dict(values, EmailUserName="other-user"))
        self.assertEqual(self.saved()["EmailUserName"], "other-user")
        self.assertEqual(self.saved()["EmailPassword"], stored)
        self.edit()
        self.assertEqual(self.value("EmailPassword"), "")

        self.save(values, ticks=("SendEmailOnErrorFlag", "ClearEmailPassword"))
        self.assertEqual(self.saved()["EmailPassword"], "")

    def test_a_sender_address_with_a_line_break_is_refused(self):
        before = self.saved()
        self.edit()
        b = self.browser
        # A text input drops line breaks: a text area of the same name carries them, as a
        # hand-made POST would.
        b.evaluate("(() => { const input = document.querySelector('input[name=SenderEmailAddress]');"
                   " const area = document.createElement('textarea'); area.name = input.name;"
                   " area.value = 'kova@example.org\\r\\nRCPT TO:<x@example.org>'; input.replaceWith(area);"
                   " return true; })()")
        b.tick("input[name=SendEmailOnErrorFlag]", False)
        self.assertEqual(b.click("form#errorMailer input[type=submit]"), 200)
        self.assertEqual(self.message(), "Sender Email Address: The value must not contain control characters.")
        self.assertEqual(self.saved(), before)

    def test_the_test_mail_goes_with_the_saved_settings_only_from_the_logs_page_button(self):
        subject = "Morvane KOVA Service Test"
        b = self.browser
        # Mail off: the button sends nothing and the logs page shows.
        self.mail_here("off@example.org")
        self.save({}, ticks=())
        self.assertEqual(b.click("form#testMail input[type=submit]"), 200)
        self.assertEqual(b.url, self.site.url("logs.html?tabMode=2"))
        self.assertEqual(b.count("table#errorMailer"), 1)

        # Mail on: a GET of the test's address sends nothing.
        self.mail_here("get@example.org")
        self.open("editErrorMailer.html?Action=Test")
        self.assertEqual(b.url, self.site.url("logs.html?tabMode=2"))

        # Values typed but not saved are not used.
        self.mail_here("saved@example.org")
        self.edit()
        b.fill("input[name=NotifyErrorEmailAddressList]", "typed@example.org")
        self.open("logs.html?tabMode=2")
        self.assertEqual(b.click("form#testMail input[type=submit]"), 200)
        self.assertEqual(b.url, self.site.url("logs.html?tabMode=2"))
        self.assertEqual(self.message(), "")
        self.assertTrue(eventually(lambda: self.mail.mails(subject)))
        # The queue sends in order: a mail of the requests before would have come first.
        to, message = self.mail.mails(subject)[0]
        self.assertEqual(to, ["saved@example.org"])
        self.assertEqual(message["From"], "kova@example.org")
        self.assertIn("This is a test email sent by Morvane KOVA Service.", message.get_payload())

    def test_emails_sent_set_to_0_after_the_limit_lets_the_next_error_be_mailed(self):
        subject = "Morvane KOVA Service Error"
        failure = 'Client "Client 1": Failed connecting'
        self.mail_here("errors@example.org", MaximumEmailReportedError="1")
        already = len(self.mail.mails(subject))
        incoming = os.path.join(self.site.tree, self.site.configuration().find("KovaMs/Receiver").get(
            "IncomingDirectory").replace("\\", "/"))
        dropped = []

        def drop(name, size=None):
            """A message in the incoming directory: for Client 1, whose peer does not listen, the
            first failed connect is an error; a file of the size (sparse) larger than a message may
            be is an error of its client at once."""
            path = os.path.join(incoming, name)
            with open(path, "wb") as message:
                message.write(b"MSH|^~\\&|SA|SF|RA|RF|20261215||ADT^A01|MAIL0001|P|2.4\rPID|1||4711\r")
                if size is not None:
                    message.truncate(size)
            past = time.time() - 5
            os.utime(path, (past, past))
            dropped.extend([path, path + ".Error"])

        too_large = "The message is larger than 256 MiB."
        try:
            drop("Local-mailer-1.hl7")
            self.assertTrue(eventually(lambda: len(self.mail.mails(subject)) == already + 1))
            self.assertIn(failure, self.mail.mails(subject)[-1][1].get_payload())
            # Another error, logged but not mailed: the limit is reached. (Client 1's later failed
            # connects are no errors: a client's peer that stays down is mailed once.)
            drop("Second-mailer-2.hl7", 257 << 20)
            self.assertTrue(eventually(lambda: self.log_count(too_large) >= 1))
            self.edit()
            self.assertEqual(self.value("CountOfErrorEmail"), "1")
            self.assertEqual(len(self.mail.mails(subject)), already + 1)

            self.save({"CountOfErrorEmail": "0"})
            drop("Second-mailer-3.hl7", 257 << 20)
            self.assertTrue(eventually(lambda: len(self.mail.mails(subject)) == already + 2))
            self.assertIn(too_large, self.mail.mails(subject)[-1][1].get_payload())
        finally:
            for path in dropped:
                if os.path.exists(path):
                    os.remove(path)
            # With its messages gone the client stops trying once its pause ends: no error is left
            # to be mailed in the tests that follow.
            self.assertTrue(eventually(lambda: self.quiet(failure, 4)))

if __name__ == "__main__":
    kova_site.main()
