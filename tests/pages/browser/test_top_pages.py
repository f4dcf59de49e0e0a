"""The four top pages in a browser, over a seeded kova: their lists and values, the tab bar, the
escaping of what the configuration and the log hold, and the form token of a first visit."""

import json

import kova_site
from browser import Browser

TABS = [("Dashboard", "dashboard.html"), ("About", "about.html"), ("Logs", "logs.html"),
        ("KOVA MS", "kovams.html")]


class TopPagesTest(kova_site.BrowserSiteTest):

    def rows(self, table):
        """The rows of a list: name (the first cell's text), Modify link, Delete form's method,
        action, form token, count of buttons and the entry's name it posts, each as the page holds
        it."""
        return self.browser.evaluate(
            "[...document.querySelectorAll(%s)].map(r => {"
            " const form = r.querySelector('form.delete');"
            " const token = form && form.querySelector('input[type=hidden][name=FormToken]');"
            " const entry = form && form.querySelector('input[type=hidden][name=EntryName]');"
            " const modify = r.querySelector('a.modify');"
            " return [r.querySelector('td').innerText,"
            "   modify && modify.getAttribute('href'),"
            "   form && form.getAttribute('method').toLowerCase(),"
            "   form && form.getAttribute('action'),"
            "   token && token.value,"
            "   form && form.querySelectorAll('[type=submit], button').length,"
            "   entry && entry.value]; })"
            % json.dumps("table#%s tr.row" % table)
        )

    def test_the_dashboard_lists_the_servers_clients_and_routes_each_with_modify_delete_and_add(self):
        self.open("dashboard.html")
        b = self.browser
        tables = b.evaluate("[...document.querySelectorAll('table[id]')].map(t => t.id)")
        lists = [
            ("encryptors", "Encryptor", ["Server 1", "Server 2"]),
            ("decryptors", "Decryptor", ["Client 1", kova_site.ODD_CLIENT]),
            ("senders", "SenderRoute", ["Local", "Second"]),
            ("receivers", "ReceiverRoute", ["Local", "Second"]),
        ]
        self.assertEqual([t for t in tables if t in [name for name, _, _ in lists]], [n for n, _, _ in lists])
        for table, kind, names in lists:
            with self.subTest(table=table):
                rows = self.rows(table)
                self.assertEqual([row[0].strip() for row in rows], names)
                for position, (_, modify, method, action, token, buttons, entry) in enumerate(rows, 1):
                    self.assertEqual(modify, "edit%s.html?Action=Modify&Index=%d" % (kind, position))
                    self.assertEqual(method, "post")
                    self.assertEqual(action, "edit%s.html?Action=Delete&Index=%d" % (kind, position))
                    self.assertTrue(token)
                    self.assertEqual(buttons, 1)
                    # The button names the entry beside it, in a field of its own, not in its URL.
                    self.assertEqual(entry, names[position - 1])
                # The table's Add link follows it.
                add = b.evaluate(
                    "(() => { const t = document.getElementById(%s);"
                    " const links = [...document.querySelectorAll('a.add')]"
                    "   .filter(a => t.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING);"
                    " return links.length ? links[0].getAttribute('href') : null; })()" % json.dumps(table)
                )
                self.assertRegex(add or "", r"^edit%s\.html\?Action=Add(&|$)" % kind)

    def test_a_client_named_with_markup_is_shown_as_text(self):
        self.open("dashboard.html")
        b = self.browser
        self.assertEqual(b.count("i"), 0)
        self.assertIn(kova_site.ODD_CLIENT, b.text("table#decryptors"))
        self.assertIn("&lt;i&gt;x&lt;/i&gt;&amp;", b.html("table#decryptors"))

    def test_each_tab_link_loads_its_page_with_that_tab_active_and_the_others_as_links(self):
        b = self.browser
        self.open("dashboard.html")
        # Round the bar and back: each click leaves from the page the previous one loaded.
        for index in [1, 2, 3, 0]:
            label, page = TABS[index]
            with self.subTest(tab=label):
                link = "td.header a[href=%s]" % json.dumps("%s?tabMode=%d" % (page, index))
                self.assertEqual(b.click(link), 200)
                self.assertEqual(b.url, self.site.url("%s?tabMode=%d" % (page, index)))
                active = b.evaluate(
                    "[...document.querySelectorAll('th.header')].map(h => h.innerText.trim())"
                )
                self.assertEqual(set(active), {label})
                links = b.evaluate(
                    "[...document.querySelectorAll('td.header a')]"
                    ".map(a => [a.innerText.trim(), a.getAttribute('href')])"
                )
                expected = {
                    (other, "%s?tabMode=%d" % (file, j)) for j, (other, file) in enumerate(TABS) if j != index
                }
                self.assertEqual({tuple(pair) for pair in links}, expected)
                # The message item follows the tab bar and comes before the page's own content.
                self.assertEqual(b.count("#message"), 1)
                self.assertTrue(
                    b.evaluate(
                        "(() => { const m = document.getElementById('message');"
                        " const bar = document.querySelector('th.header');"
                        " const after = bar.compareDocumentPosition(m) & Node.DOCUMENT_POSITION_FOLLOWING;"
                        " const content = document.querySelector('h2, table[id], span#version');"
                        " return !!after && !!(m.compareDocumentPosition(content)"
                        "   & Node.DOCUMENT_POSITION_FOLLOWING); })()"
                    )
                )

    def test_about_shows_the_version(self):
        self.open("about.html")
        self.assertEqual(self.browser.text("span#version").strip(), "1.0.1")

    def test_logs_shows_the_log_as_text_and_the_mailer_without_its_password(self):
        self.open("logs.html")
        b = self.browser
        log = b.text("pre#serviceLog")
        self.assertIn("PID|1||4711||O'Brien & Sons^<Anna>||19700101|F", log)
        self.assertIn("MSH|^~\\&|LAB|WARD", log)
        self.assertEqual(b.count("pre#serviceLog *"), 0)
        mailer = b.text("table#errorMailer")
        for value in ("mail.example.org", "2525", "kova-mailer", "kova@example.org", "ops@example.org"):
            self.assertIn(value, mailer)
        self.assertNotIn(kova_site.MAIL_PASSWORD, b.evaluate("document.documentElement.outerHTML"))
        self.assertEqual(
            b.evaluate("document.querySelector('a.modify').getAttribute('href')"),
            "editErrorMailer.html?Action=Modify&Index=1",
        )
        form = b.evaluate(
            "(() => { const f = document.querySelector('form#testMail');"
            " const token = f.querySelector('input[type=hidden][name=FormToken]');"
            " const buttons = [...f.querySelectorAll('[type=submit], button')];"
            " return [f.getAttribute('method').toLowerCase(), f.getAttribute('action'), token && token.value,"
            "   buttons.map(e => [(e.value || e.innerText).trim(), e.getAttribute('name')]),"
            "   f.querySelectorAll('[name=Submit]').length]; })()"
        )
        method, action, token, buttons, submits = form
        self.assertEqual((method, action), ("post", "editErrorMailer.html?Action=Test"))
        self.assertTrue(token)
        self.assertEqual(buttons, [["Send test mail", None]])
        self.assertEqual(submits, 0)

    def test_kovams_shows_the_settings_with_their_edit_links(self):
        self.open("kovams.html")
        b = self.browser
        settings = b.text("table#kovams")
        for value in ("sender", "receiver", "localhost", str(self.site.kovams_port), "dummykeystore.pfx"):
            self.assertIn(value, settings)
        for name in ("editSettings", "editKeyStore", "editPassword"):
            with self.subTest(link=name):
                self.assertEqual(
                    b.evaluate("document.querySelector('a#%s').getAttribute('href')" % name),
                    "%s.html?Action=Modify&Index=1" % name,
                )

    def test_a_fresh_browsers_first_dashboard_carries_the_form_token_in_its_delete_forms(self):
        with Browser() as fresh:
            self.assertEqual(fresh.open(self.site.url("dashboard.html")), 200)
            tokens = fresh.evaluate(
                "[...document.querySelectorAll('form.delete')]"
                ".map(f => f.querySelector('input[type=hidden][name=FormToken]'))"
                ".map(t => t && t.value)"
            )
            self.assertEqual(len(tokens), 8)
            self.assertTrue(tokens[0])
            self.assertEqual(set(tokens), {tokens[0]})

    def test_a_screenshot_of_each_top_page_is_kept(self):
        self.require_screenshots()
        # Each as its tab's link reaches it: the tab bar shows the page's own tab active.
        for index, (label, page) in enumerate(TABS):
            with self.subTest(page=page):
                self.open("%s?tabMode=%d" % (page, index))
                self.assertEqual(self.browser.text("th.header").strip(), label)
                self.keep_screenshot(page.replace(".html", ""))


if __name__ == "__main__":
    kova_site.main()
