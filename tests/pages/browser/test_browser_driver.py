"""The browser driver on its own, against a small page server of this suite on 127.0.0.1."""

import http.server
import os
import signal
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

from browser import Browser, BrowserError  # noqa: E402

FORM = b"""<html><body>
<h1 id="title">Fish &amp; &lt;chips&gt;</h1>
<form method="post" action="/posted">
<input id="name" name="name"> <input id="secret" name="secret" type="password">
<input id="ticked" name="ticked" type="checkbox" value="yes">
<select id="size" name="size"><option value="s">Small</option><option value="l">Large</option></select>
<input id="red" name="colour" type="radio" value="red" checked>
<input id="blue" name="colour" type="radio" value="blue">
<button id="send">Send</button>
</form>
<a id="next" href="/next.html">next</a>
<div style="position: relative">
<a id="hidden" href="/next.html">under</a>
<div style="position: absolute; top: 0; left: 0; width: 200px; height: 50px; background: white"></div>
</div>
</body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/form.html":
            self.answer(200, FORM)
        elif path == "/next.html":
            self.answer(200, b'<p id="here">next page</p>')
        elif path == "/moved":
            self.answer(301, headers=[("Location", "/moved-again")])
        elif path == "/moved-again":
            self.answer(302, headers=[("Location", "/gone")])
        elif path == "/never":
            # A load that never ends: the answer waits until the suite is done.
            self.server.release.wait(60)
        else:
            self.answer(404, b"<p>not here</p>")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.server.posted.append(urllib.parse.parse_qs(self.rfile.read(length).decode()))
        self.answer(302, headers=[("Location", "/next.html?after=post")])


class BrowserDriverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        cls.server.daemon_threads = True
        cls.server.posted = []
        cls.server.release = threading.Event()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever)
        cls.thread.start()
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.release.set()
        cls.server.shutdown()
        cls.thread.join()
        cls.server.server_close()

    def test_a_form_filled_in_and_sent_by_a_click_ends_on_the_page_it_redirects_to(self):
        b = self.browser
        self.assertEqual(b.open(self.base + "/form.html"), 200)
        b.fill("#name", "x & <y>")
        b.fill("#secret", "s3")
        b.tick("#ticked")
        b.choose("#size", "Large")
        b.choose("#blue", None)
        self.server.posted.clear()
        self.assertEqual(b.click("#send"), 200)
        self.assertEqual(b.url, self.base + "/next.html?after=post")
        self.assertEqual(
            self.server.posted,
            [{"name": ["x & <y>"], "secret": ["s3"], "ticked": ["yes"], "size": ["l"], "colour": ["blue"]}],
        )

    def test_ticking_twice_and_clearing_leave_the_box_as_asked(self):
        b = self.browser
        b.open(self.base + "/form.html")
        for ticked in (True, True, False, False):
            b.tick("#ticked", ticked)
            self.assertEqual(b.evaluate("document.getElementById('ticked').checked"), ticked)

    def test_a_link_clicked_loads_its_page(self):
        b = self.browser
        b.open(self.base + "/form.html")
        self.assertEqual(b.click("#next"), 200)
        self.assertEqual((b.url, b.text("#here")), (self.base + "/next.html", "next page"))

    def test_the_status_is_the_last_response_after_the_redirects(self):
        b = self.browser
        self.assertEqual(b.open(self.base + "/moved"), 404)
        self.assertEqual(b.url, self.base + "/gone")

    def test_text_is_what_the_page_shows_and_html_its_markup(self):
        b = self.browser
        b.open(self.base + "/form.html")
        self.assertEqual(b.text("#title"), "Fish & <chips>")
        self.assertEqual(b.html("#title"), "Fish &amp; &lt;chips&gt;")
        self.assertEqual(b.count("input"), 5)

    def test_what_cannot_be_done_fails_naming_the_page(self):
        b = self.browser
        b.open(self.base + "/form.html")
        cases = [
            (lambda: b.text("#absent"), "nothing matches #absent"),
            (lambda: b.click("#hidden"), "covered by"),
            (lambda: b.tick("#name"), "no check box"),
            (lambda: b.choose("#size", "Huge"), "no option"),
            (lambda: b.fill("h1", "x"), "takes no text"),
            (lambda: b.evaluate("undefinedName.x"), "undefinedName"),
        ]
        for action, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(BrowserError) as raised:
                    action()
                self.assertIn(self.base + "/form.html", str(raised.exception))
                self.assertIn(message, str(raised.exception))

    def test_a_screenshot_is_a_png_file(self):
        b = self.browser
        b.open(self.base + "/form.html")
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "form.png")
            b.screenshot(path)
            with open(path, "rb") as shot:
                self.assertEqual(shot.read(8), b"\x89PNG\r\n\x1a\n")


def running_in_group(group):
    """The processes of the process group that have not ended (zombies have)."""
    running = []
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % name) as stat:
                # The command may hold blanks: the fields after its closing parenthesis count.
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            running.append(int(name))
    return running


class BrowserLifeTest(unittest.TestCase):
    def test_a_load_that_never_ends_fails_within_the_bound_and_the_browser_is_ended(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.release = threading.Event()
        thread = threading.Thread(target=server.serve_forever)
        thread.start()
        url = "http://127.0.0.1:%d/never" % server.server_address[1]
        try:
            with self.assertRaises(BrowserError) as raised:
                with Browser(wait_seconds=2) as b:
                    pid, profile = b._pid, b._profile
                    b.open(url)
            self.assertIn(url, str(raised.exception))
            self.assertIn("waited 2 s in vain", str(raised.exception))
            # Nothing of the whole process group runs any more, and the profile is gone.
            self.assertEqual(running_in_group(pid), [])
            self.assertFalse(os.path.exists(profile))
        finally:
            server.release.set()
            server.shutdown()
            thread.join()
            server.server_close()

    def test_a_browser_that_went_away_fails_naming_the_page_and_closes(self):
        with Browser() as b:
            os.kill(b._pid, signal.SIGKILL)
            with self.assertRaises(BrowserError) as raised:
                b.open("http://127.0.0.1:1/gone")
            self.assertIn("http://127.0.0.1:1/gone", str(raised.exception))
            self.assertRegex(str(raised.exception), "the browser (ended|is gone)")

    def test_an_address_nobody_answers_fails_naming_it(self):
        with Browser() as b:
            with self.assertRaises(BrowserError) as raised:
                b.open("http://127.0.0.1:1/")
            self.assertIn("http://127.0.0.1:1/", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
