"""The four list forms opened by their page names alone, or with an action that is not theirs, in a
browser over a seeded kova: each says at once that it was not opened to add or change an entry,
with a link to the Dashboard, and shows no field and no Save button; nothing is saved. A form of
one setting opened by its page name still shows its fields."""

import kova_site

LIST_FORMS = ["editEncryptor.html", "editDecryptor.html", "editSenderRoute.html", "editReceiverRoute.html"]
QUERIES = ["", "?Action=Bogus"]
NOT_OPENED = ("Nothing can be saved here: this page was not opened to add or change an entry. Open it "
              "through its Add or Modify link on the Dashboard.")


class UnopenedListFormsTest(kova_site.BrowserSiteTest):
    def test_a_list_form_without_add_or_modify_says_so_with_a_link_and_shows_no_field(self):
        before = self.site.configuration_bytes()
        b = self.browser
        for page in LIST_FORMS:
            for query in QUERIES:
                with self.subTest(page=page, query=query):
                    self.open(page + query)
                    self.assertEqual(self.message(), NOT_OPENED)
                    self.assertEqual(b.evaluate(
                        "[...document.querySelectorAll('#message p.message a')].map(a => a.getAttribute('href'))"),
                        ["dashboard.html"])
                    self.assertEqual(b.count("input, select, textarea, button"), 0)
                    self.assertEqual(b.count("form"), 0)
        # The link leads to the Dashboard.
        self.open(LIST_FORMS[0])
        self.assertEqual(b.click("#message p.message a"), 200)
        self.assertEqual(b.url, self.site.url("dashboard.html"))
        self.assertEqual(self.site.configuration_bytes(), before)

    def test_a_form_of_one_setting_opened_by_its_page_name_shows_its_fields(self):
        self.open("editErrorMailer.html")
        self.assertEqual(self.message(), "")
        self.assertEqual(self.browser.count("input[type=submit][value=Save]"), 1)
        self.assertGreater(self.browser.count("input[type=text]"), 0)


if __name__ == "__main__":
    kova_site.main()
