"""The change pages of entries that do not exist, fetched with curl from a seeded kova: every list
form answers 500 with the exception page, which names the index as the query gave it, escaped;
nothing is saved."""

import subprocess
import tempfile
import urllib.parse

import kova_site

LIST_FORMS = ["editEncryptor.html", "editDecryptor.html", "editSenderRoute.html", "editReceiverRoute.html"]

# The index as given, and as the page shows it.
INDEXES = [("99", "99"), ("abc", "abc"), ("-1", "-1"), ("<b>&", "&lt;b&gt;&amp;")]


class MissingEntryPagesTest(kova_site.SiteTest):
    def fetch(self, path):
        """Status and body of a GET of the path."""
        with tempfile.NamedTemporaryFile() as body:
            done = subprocess.run(["curl", "-sS", "--max-time", "10", "-o", body.name, "-w", "%{http_code}",
                                   self.site.url(path)], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            return int(done.stdout), body.read().decode("utf-8", "replace")

    def saved(self):
        return self.site.configuration_bytes()

    def test_each_list_forms_change_page_without_its_entry_names_the_index(self):
        before = self.saved()
        for page in LIST_FORMS:
            for given, shown in INDEXES:
                with self.subTest(page=page, index=given):
                    status, body = self.fetch("%s?Action=Modify&Index=%s" % (page, urllib.parse.quote(given)))
                    self.assertEqual(status, 500)
                    self.assertIn("<h2>Page error</h2>", body)
                    self.assertIn("There is no entry at index %s." % shown, body)
                    self.assertNotIn("pType", body)
                    self.assertNotIn("<b>&", body)
        self.assertEqual(self.saved(), before)

    def test_the_entries_that_exist_still_show(self):
        for page in LIST_FORMS:
            with self.subTest(page=page):
                status, body = self.fetch(page + "?Action=Modify&Index=1")
                self.assertEqual(status, 200)
                self.assertNotIn("Page error", body)


if __name__ == "__main__":
    kova_site.main()
