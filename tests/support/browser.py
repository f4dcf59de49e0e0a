"""A small driver of a headless chromium for the page tests: standard library only.

The browser is Debian's chromium, started with --remote-debugging-pipe: it reads DevTools
commands on its descriptor 3 and writes answers and events on its descriptor 4, each message
JSON ended by a zero byte. No port is opened, so no other process can attach to it. Each
browser gets a fresh profile directory, removed with the browser.

    with Browser() as browser:
        browser.open("http://127.0.0.1:8181/dashboard.html")
        browser.click("a.add")
        print(browser.url, browser.status, browser.text("h1"))

Every wait is bounded (WAIT_SECONDS) and fails with a BrowserError naming the page's URL.
"""

import base64
import fcntl
import json
import os
import select
import shutil
import signal
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
WAIT_SECONDS = 10
# A cold start on a machine busy building takes longer than a page does.
START_SECONDS = 30
WINDOW = (1280, 900)

FLAGS = [
    "--headless",
    "--disable-gpu",
    # Without these the browser keeps trying to reach Google's services, which on a closed
    # network floods its log and slows it down.
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-default-browser-check",
    "--hide-scrollbars",
    "--window-size=%d,%d" % WINDOW,
]


class BrowserError(Exception):
    """A command the browser refused, a wait that ran out, or a browser that went away."""


class Browser:
    """One headless chromium with one page attached; ended by close() or the with block.

    url is the main frame's address and status the HTTP status of its last response (after
    the redirects, as the browser followed them); both follow every navigation."""

    def __init__(self, wait_seconds=WAIT_SECONDS):
        self.wait_seconds = wait_seconds
        self.url = "about:blank"
        self.status = None
        self._pid = None
        self._to_browser = None
        self._from_browser = None
        self._buffer = b""
        self._answers = []
        self._next_id = 0
        self._session = None
        self._main_frame = None
        self._navigated = False
        self._loaded = False
        self._profile = tempfile.mkdtemp(prefix="kova-browser-")
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # -- what a test does -------------------------------------------------------------------

    def open(self, url):
        """Loads the URL as if typed in the address bar and waits for its load event.

        Returns the status of the main frame's last response (after any redirects)."""
        self._expect_navigation()
        result = self._call("Page.navigate", {"url": url}, what="opening " + url)
        if result.get("errorText"):
            raise BrowserError("%s could not be opened: %s" % (url, result["errorText"]))
        self._wait_for_navigation("the load of " + url)
        return self.status

    def click(self, selector, navigates=True):
        """Clicks the element's centre with the mouse, as a user does.

        With navigates set, waits until the page that the click leads to has loaded."""
        x, y = self._centre(selector)
        if navigates:
            self._expect_navigation()
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            params = {"type": kind, "x": x, "y": y}
            if kind != "mouseMoved":
                params.update(button="left", buttons=1 if kind == "mousePressed" else 0, clickCount=1)
            self._call("Input.dispatchMouseEvent", params, what="clicking " + selector)
        if navigates:
            self._wait_for_navigation("the page after a click on " + selector)
        return self.status

    def fill(self, selector, value):
        """Sets a text, password or text area field's value as typing would leave it."""
        self._element_call(
            selector,
            "e => { if (!('value' in e)) return 'it takes no text';"
            " e.focus(); e.value = %s;"
            " e.dispatchEvent(new Event('input', {bubbles: true}));"
            " e.dispatchEvent(new Event('change', {bubbles: true})); return ''; }" % json.dumps(value),
        )

    def tick(self, selector, ticked=True):
        """Ticks (or clears) a check box."""
        self._element_call(
            selector,
            "e => { if (e.type !== 'checkbox') return 'it is no check box';"
            " if (e.checked !== %s) e.click(); return ''; }" % json.dumps(bool(ticked)),
        )

    def choose(self, selector, value):
        """Selects the option of that value (or, failing that, that label) in a select element,
        or chooses a radio button (the value is then ignored)."""
        self._element_call(
            selector,
            "e => { if (e.type === 'radio') { if (!e.checked) e.click(); return ''; }"
            " if (e.tagName !== 'SELECT') return 'it is neither a select nor a radio button';"
            " const wanted = %s;"
            " const option = [...e.options].find(o => o.value === wanted)"
            "     || [...e.options].find(o => o.text.trim() === wanted);"
            " if (!option) return 'it has no option ' + JSON.stringify(wanted);"
            " e.value = option.value;"
            " e.dispatchEvent(new Event('input', {bubbles: true}));"
            " e.dispatchEvent(new Event('change', {bubbles: true})); return ''; }" % json.dumps(value),
        )

    def text(self, selector):
        """The text of the first element that matches, as the page shows it."""
        return self._element_value(selector, "e => e.innerText")

    def html(self, selector):
        """The inner HTML of the first element that matches."""
        return self._element_value(selector, "e => e.innerHTML")

    def count(self, selector):
        """How many elements match."""
        return self.evaluate("document.querySelectorAll(%s).length" % json.dumps(selector))

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (JSON values only)."""
        result = self._call(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True},
            what="evaluating " + expression,
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            message = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError("%s: %s failed: %s" % (self.url, expression, message))
        return result["result"].get("value")

    def screenshot(self, path):
        """Writes a PNG of the whole page (beyond the window where it is longer)."""
        metrics = self._call("Page.getLayoutMetrics", what="measuring the page")
        size = metrics.get("cssContentSize") or metrics["contentSize"]
        clip = {
            "x": 0,
            "y": 0,
            "width": max(size["width"], 1),
            "height": max(size["height"], 1),
            "scale": 1,
        }
        shot = self._call(
            "Page.captureScreenshot",
            {"format": "png", "clip": clip, "captureBeyondViewport": True},
            what="taking a screenshot",
        )
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    def close(self):
        """Ends the browser (its whole process group) and removes its profile directory."""
        try:
            if self._pid is not None:
                self._end_process()
        finally:
            for descriptor in (self._to_browser, self._from_browser):
                if descriptor is not None:
                    os.close(descriptor)
            self._to_browser = self._from_browser = None
            if self._profile is not None:
                shutil.rmtree(self._profile, ignore_errors=True)
                self._profile = None

    # -- the process ------------------------------------------------------------------------

    def _start(self):
        commands_read, commands_write = os.pipe()
        answers_read, answers_write = os.pipe()
        # Above the child's 3 and 4, so that neither dup2 overwrites the other's source.
        child_commands = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_answers = fcntl.fcntl(answers_write, fcntl.F_DUPFD_CLOEXEC, 10)
        self._to_browser, self._from_browser = commands_write, answers_read
        arguments = [CHROMIUM] + FLAGS + ["--user-data-dir=" + self._profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        log = os.path.join(self._profile, "chromium.log")
        try:
            self._pid = os.posix_spawn(
                CHROMIUM,
                arguments + ["about:blank"],
                os.environ,
                file_actions=[
                    (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                    (os.POSIX_SPAWN_OPEN, 1, log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600),
                    (os.POSIX_SPAWN_DUP2, 1, 2),
                    (os.POSIX_SPAWN_DUP2, child_commands, 3),
                    (os.POSIX_SPAWN_DUP2, child_answers, 4),
                ],
                setsid=True,
            )
        finally:
            for descriptor in (commands_read, answers_write, child_commands, child_answers):
                os.close(descriptor)
        os.set_blocking(self._from_browser, False)
        target = self._call(
            "Target.createTarget",
            {"url": "about:blank"},
            browser=True,
            seconds=START_SECONDS,
            what="starting",
        )
        attached = self._call(
            "Target.attachToTarget",
            {"targetId": target["targetId"], "flatten": True},
            browser=True,
            seconds=START_SECONDS,
            what="starting",
        )
        self._session = attached["sessionId"]
        for domain in ("Page", "Network", "Runtime"):
            self._call(domain + ".enable", seconds=START_SECONDS, what="starting")
        tree = self._call("Page.getFrameTree", seconds=START_SECONDS, what="starting")
        self._main_frame = tree["frameTree"]["frame"]["id"]

    def _end_process(self):
        pid, self._pid = self._pid, None
        try:
            self._send({"id": self._take_id(), "method": "Browser.close"})
        except OSError:
            pass
        deadline = time.monotonic() + 5
        ended = False
        while not ended and time.monotonic() < deadline:
            ended = os.waitpid(pid, os.WNOHANG)[0] == pid
            if not ended:
                time.sleep(0.05)
        # Its helpers (renderer, zygote) share its process group.
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if not ended:
            os.waitpid(pid, 0)

    # -- the protocol -----------------------------------------------------------------------

    def _take_id(self):
        self._next_id += 1
        return self._next_id

    def _send(self, message):
        data = json.dumps(message).encode("utf-8") + b"\0"
        while data:
            written = os.write(self._to_browser, data)
            data = data[written:]

    def _call(self, method, params=None, browser=False, seconds=None, what=None):
        """Sends one command (to the page's session unless browser) and returns its result."""
        message = {"id": self._take_id(), "method": method, "params": params or {}}
        if not browser:
            message["sessionId"] = self._session
        what = what or "driving the page"
        try:
            self._send(message)
        except OSError as error:
            raise BrowserError(
                "%s: the browser is gone (%s) while %s%s" % (self.url, error, what, self._log())
            )
        seconds = seconds or self.wait_seconds
        deadline = time.monotonic() + seconds
        while True:
            for index, received in enumerate(self._answers):
                if received.get("id") == message["id"]:
                    del self._answers[index]
                    if "error" in received:
                        raise BrowserError(
                            "%s: %s refused while %s: %s"
                            % (self.url, method, what, received["error"].get("message"))
                        )
                    return received.get("result", {})
            self._receive(deadline, seconds, "the answer to %s while %s" % (method, what))

    def _receive(self, deadline, seconds, waiting_for):
        """Reads what the browser has written, waiting until the deadline for at least one
        message; events of the page update the page's state as they come."""
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise BrowserError("%s: waited %d s in vain for %s" % (self.url, seconds, waiting_for))
            readable, _, _ = select.select([self._from_browser], [], [], remaining)
            if not readable:
                continue
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError(
                    "%s: the browser ended while waiting for %s%s" % (self.url, waiting_for, self._log())
                )
            self._buffer += chunk
            if b"\0" not in self._buffer:
                continue
            *messages, self._buffer = self._buffer.split(b"\0")
            for text in messages:
                message = json.loads(text)
                if "method" in message:
                    self._on_event(message)
                else:
                    self._answers.append(message)
            return

    def _on_event(self, event):
        if event.get("sessionId") != self._session:
            return
        method, params = event["method"], event.get("params", {})
        if method == "Page.frameNavigated" and not params["frame"].get("parentId"):
            self.url = params["frame"]["url"]
            self._navigated = True
            self._loaded = False
        elif method == "Page.loadEventFired" and self._navigated:
            self._loaded = True
        elif method == "Network.responseReceived":
            if params.get("type") == "Document" and params.get("frameId") == self._main_frame:
                self.status = params["response"]["status"]

    def _log(self, lines=20):
        """The end of the browser's own output, for the message of a browser that went away."""
        try:
            with open(os.path.join(self._profile, "chromium.log"), errors="replace") as log:
                return "\n-- the browser's output:\n" + "".join(log.readlines()[-lines:])
        except (OSError, TypeError):
            return ""

    def _expect_navigation(self):
        self._navigated = False
        self._loaded = False
        self.status = None

    def _wait_for_navigation(self, waiting_for):
        deadline = time.monotonic() + self.wait_seconds
        while not self._loaded:
            self._receive(deadline, self.wait_seconds, waiting_for)

    # -- elements ---------------------------------------------------------------------------

    def _element_value(self, selector, function):
        """The function's value for the first element matching the selector; fails without one."""
        found = self.evaluate(
            "(() => { const e = document.querySelector(%s); return e ? [(%s)(e)] : null; })()"
            % (json.dumps(selector), function)
        )
        if found is None:
            raise BrowserError("%s: nothing matches %s" % (self.url, selector))
        return found[0]

    def _element_call(self, selector, function):
        """Runs the function on the element; a non-empty answer says why it cannot be done."""
        refusal = self._element_value(selector, function)
        if refusal:
            raise BrowserError("%s: %s cannot be set: %s" % (self.url, selector, refusal))

    def _centre(self, selector):
        """The element's centre in the window, after scrolling it into view; fails when another
        element lies on top of that point, as the user's click would reach that one."""
        centre = self._element_value(
            selector,
            "e => { e.scrollIntoView({block: 'center', inline: 'center'});"
            " const r = e.getBoundingClientRect();"
            " if (r.width === 0 || r.height === 0) return 'not shown';"
            " const x = r.left + r.width / 2, y = r.top + r.height / 2;"
            " const hit = document.elementFromPoint(x, y);"
            " if (hit !== e && !e.contains(hit))"
            "     return 'covered by ' + (hit ? hit.outerHTML.slice(0, 80) : 'nothing');"
            " return [x, y]; }",
        )
        if isinstance(centre, str):
            raise BrowserError("%s: %s cannot be clicked: %s" % (self.url, selector, centre))
        return centre

