"""The server's own pages, fetched with curl from a seeded kova: the exception page for a page
that fails, the 404 page, and the 400 page for a foreign Host or a path that leaves the
documents."""

import os
import subprocess
import tempfile

import kova_site

# A page whose item names a renderer that does not exist: the failure's description quotes the
# name, markup and all.
BROKEN_PAGE = '<html><body><?renderer="<b>bold</b>&amp"?></body></html>\r\n'


class ServerPagesTest(kova_site.SiteTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(cls.site.path("web/brokenItem.html"), "w") as page:
            page.write(BROKEN_PAGE)

    def fetch(self, path, host=None):
        """Status and body of a GET of the path, sent as it stands."""
        with tempfile.NamedTemporaryFile() as body:
            arguments = ["curl", "-sS", "--path-as-is", "--max-time", "10", "-o", body.name,
                         "-w", "%{http_code}"]
            if host:
                arguments += ["-H", "Host: " + host]
            done = subprocess.run(arguments + [self.site.url(path)], capture_output=True, text=True,
                                  timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            return int(done.stdout), body.read().decode("utf-8", "replace")

    def server_page(self, name):
        with open(self.site.path(os.path.join("web", "server", name)), encoding="utf-8") as page:
            return page.read()

    def test_a_failing_page_is_answered_500_by_the_exception_page_with_its_description_escaped(self):
        status, body = self.fetch("brokenItem.html")
        self.assertEqual(status, 500)
        self.assertIn("Unknown renderer requested from TEMrendererFactory", body)
        self.assertIn("&lt;b&gt;bold&lt;/b&gt;&amp;amp", body)
        self.assertNotIn("<b>bold", body)
        # The exception page's own template, not the fixed page that stands in when it fails.
        self.assertNotIn("Page Rendering Error", body)

    def test_refused_requests_get_the_server_pages(self):
        cases = [
            # path, Host, status, the page answered
            ("missing.html", None, 404, "404.html"),
            ("no/such/directory/", None, 404, "404.html"),
            ("dashboard.html", "evil.example", 400, "400.html"),
            ("dashboard.html", "evil.example:%d" % self.site.port, 400, "400.html"),
            ("../Configuration.xml", None, 400, "400.html"),
        ]
        for path, host, status, page in cases:
            with self.subTest(path=path, host=host):
                self.assertEqual(self.fetch(path, host), (status, self.server_page(page)))

    def test_the_hosts_of_this_machine_are_served(self):
        for host in (None, "localhost:%d" % self.site.port, "127.0.0.1"):
            with self.subTest(host=host):
                status, body = self.fetch("dashboard.html", host)
                self.assertEqual(status, 200)
                self.assertIn('id="encryptors"', body)


if __name__ == "__main__":
    kova_site.main()
