"""KOVA MS's sender: takes the service's file descriptors in the order they were written, sends
their payloads to the receiver that the route's CPA names, acknowledges where the service waits,
and files the descriptors away as processed.

A transfer that fails (no connection, no answer, a 5xx, 408 or 429) leaves its descriptor where
it is: the route waits 1 s, then 2, 4 and so on up to 30 s between attempts, and the route's
later descriptors wait behind it, so they keep their order. Only a final refusal (a 4xx other
than 408 and 429, which is how the receiver turns away an unknown party) or a descriptor that
cannot be used is acknowledged as a failure and filed away."""

import collections
import os
import stat
import threading
import time

from . import cpa, exchange, linefile, transfer
from .control import Control
from .dailylog import DailyLog
from .errors import FormatError
from .paths import is_plain_name, resolve

_REQUIRED = ("installDir", "fileDescriptorDir", "processedDir", "cpaLocation", "logDir", "routeMap",
             "filePollInterval")


def _undouble(value, path, name):
    # sender.xml doubles every backslash; a single one means the file was written wrongly.
    result = []
    at = 0
    while at < len(value):
        if value[at] == "\\":
            if value[at + 1 : at + 2] != "\\":
                raise FormatError(path, "%s holds a backslash that is not doubled" % name)
            at += 1
        result.append(value[at])
        at += 1
    return "".join(result)


# The back-off of a route after a failed transfer: the first wait and the longest.
_FIRST_WAIT = 1.0
_LONGEST_WAIT = 30.0

# A route's state after a failed transfer: the current wait and when the next attempt may go.
_Waiting = collections.namedtuple("_Waiting", "seconds not_before")


def _record_number(name):
    """The record id that ends a descriptor's name ("Local.10.xml": 10), or None."""
    last = name[: -len(".xml")].rsplit(".", 1)[-1]
    return int(last) if last.isdigit() else None


def _written_order(entry):
    """The sort key of a (name, modification time in ns) pair: the time, then the record id as
    a number ("Local.3" before "Local.10"), then the name."""
    name, modified = entry
    number = _record_number(name)
    return (modified, number is None, number or 0, name)


def _number(values, name, default, path):
    text = values.get(name, "")
    if text == "" and default is not None:
        return default
    if not text.isdigit():
        raise FormatError(path, "%s is not a number: %r" % (name, text))
    return int(text)


class Sender:
    """The sender, configured by its sender.xml."""

    def __init__(self, configuration):
        raw = linefile.read_flat(configuration, "Sender")
        values = {name: _undouble(value, configuration, name) for name, value in raw.items()}
        for name in _REQUIRED:
            if name not in values:
                raise FormatError(configuration, "%s is missing" % name)
        self.top = os.path.abspath(resolve(values["installDir"], os.getcwd()))
        self.descriptors = resolve(values["fileDescriptorDir"], self.top)
        self.processed = resolve(values["processedDir"], self.top)
        self.cpa_location = resolve(values["cpaLocation"], self.top)
        self.route_map = resolve(values["routeMap"], self.top)
        self.poll_seconds = _number(values, "filePollInterval", None, configuration)
        self.connect_timeout = _number(values, "connectionTimeOut", 30, configuration) or None
        self.read_timeout = _number(values, "dataReadTimeOut", 30, configuration) or None
        self.log = DailyLog(resolve(values["logDir"], self.top), "Sender")
        # The route map must be readable at the start; it is read again for every file, since
        # routes are added without a restart.
        linefile.read_route_map(self.route_map)
        self._stuck = set()
        # Per route, while its transfers fail; per descriptor name, its failed attempts.
        self._waiting = {}
        self._attempts = {}
        self._thread = None

    def start(self, stop):
        self._stop = stop
        self._thread = threading.Thread(target=self._run, name="sender", daemon=True)
        self._thread.start()

    def join(self):
        self._thread.join()

    def _run(self):
        self.log.info("Started; polling %s" % self.descriptors)
        while not self._stop.is_set():
            try:
                self.poll()
            except Exception as error:  # the sender goes on whatever one pass met
                self.log.error("Poll failed: %r" % error)
            self._stop.wait(self._interval(Control.read(self.top)))
        self.log.info("Stopped.")

    def _interval(self, control):
        seconds = float(self.poll_seconds)
        shorter = control.number("PollMs")
        if shorter is not None:
            seconds = min(seconds, shorter / 1000.0)
        # A route whose wait ends sooner is tried again then.
        now = time.monotonic()
        for waiting in self._waiting.values():
            if waiting.not_before > now:
                seconds = min(seconds, waiting.not_before - now)
        return max(seconds, 0.02)

    def _waiting_descriptors(self):
        """The names of the descriptors there are now, in the order they were written."""
        entries = []
        for name in os.listdir(self.descriptors):
            if name.startswith(".") or not name.lower().endswith(".xml") or name in self._stuck:
                continue
            try:
                status = os.stat(os.path.join(self.descriptors, name))
            except OSError:
                continue
            if stat.S_ISREG(status.st_mode):
                entries.append((name, status.st_mtime_ns))
        return [name for name, _ in sorted(entries, key=_written_order)]

    def poll(self):
        """Takes every descriptor there is now whose route does not wait, in the order they
        were written."""
        try:
            names = self._waiting_descriptors()
        except OSError:
            return
        # Attempts of descriptors that are gone (taken away by hand) are forgotten.
        self._attempts = {name: count for name, count in self._attempts.items() if name in names}
        # The routes that wait, judged once for the pass: a wait that ends while the pass goes
        # on must not let a later descriptor of the route overtake an earlier one passed over.
        now = time.monotonic()
        held = {route for route, waiting in self._waiting.items() if now < waiting.not_before}
        for name in names:
            if self._stop.is_set():
                return
            # Read for each file: what a test set before it wrote the descriptor holds for it.
            self._take(os.path.join(self.descriptors, name), name, Control.read(self.top), held)

    def _take(self, path, name, control, held):
        try:
            with open(path, "rb") as file:
                data = file.read()
        except OSError:
            return
        acknowledgement = None
        try:
            members = exchange.read_descriptor(data, path)
            if members.get("acknowledgementFile"):
                acknowledgement = resolve(members["acknowledgementFile"], self.top) + ".txt"
            if not members.get("payloadFile"):
                raise FormatError(path, "names no payloadFile")
            payload = resolve(members["payloadFile"], self.top)
            try:
                with open(payload, "rb") as file:
                    body = file.read()
            except OSError as error:
                raise FormatError(path, "its payload %s cannot be read: %s" % (payload, error.strerror))
        except FormatError as error:
            self.log.error("Descriptor set aside: %s" % error)
            self._acknowledge(acknowledgement, "failure", "InvalidDescriptor", control)
            self._set_aside(path, name)
            return
        route = members.get("routeInfo", "")
        if route in held:
            # Its turn comes when the route's wait ends, after the descriptors before it.
            return
        waiting = self._waiting.get(route)
        failure = self._send(members, body, control)
        if failure is None:
            self._waiting.pop(route, None)
            self._attempts.pop(name, None)
            self._acknowledge(acknowledgement, "success", "", control)
            self._set_aside(path, name)
            return
        code, final, text = failure
        if not final:
            attempts = self._attempts.get(name, 0) + 1
            self._attempts[name] = attempts
            seconds = self._wait_after_failure(route)
            held.add(route)
            give_up = control.number("GiveUpAfter")
            if give_up is None or attempts < give_up:
                if seconds == _LONGEST_WAIT and waiting is not None and waiting.seconds < _LONGEST_WAIT:
                    self.log.error("%s; route %s has failed for a while, still trying every %d s"
                                   % (text, route, seconds))
                else:
                    self.log.info("%s; trying again in %d s" % (text, seconds))
                return
            text = "%s; gave up after %d attempts" % (text, attempts)
        self._attempts.pop(name, None)
        self.log.error(text)
        self._acknowledge(acknowledgement, "failure", code, control)
        self._set_aside(path, name)

    def _wait_after_failure(self, route):
        """Starts or doubles the route's wait; returns it in seconds."""
        waiting = self._waiting.get(route)
        seconds = _FIRST_WAIT if waiting is None else min(waiting.seconds * 2, _LONGEST_WAIT)
        self._waiting[route] = _Waiting(seconds, time.monotonic() + seconds)
        return seconds

    def _send(self, members, body, control):
        """Sends the payload; None when the receiver took it, else (error code, whether the
        failure is final, the log text)."""
        route = members.get("routeInfo", "")
        file_name = members.get("destinationFilename", "")
        if control.text("Transport") == "fail":
            code = control.text("TransportError", "TransportFailed")
            return code, False, "Sending %s on route %s failed: %s" % (file_name, route, code)
        try:
            routes = linefile.read_route_map(self.route_map)
            if route not in routes or not is_plain_name(routes[route]):
                text = "Sending %s failed: no route %s in the route map" % (file_name, route)
                return "UnknownRoute", True, text
            sending, receiving = cpa.read(os.path.join(self.cpa_location, routes[route] + ".xml"))
        except FormatError as error:
            return "BadRoute", True, "Sending %s on route %s failed: %s" % (file_name, route, error)
        where = "%s to %s:%d" % (file_name, receiving.host, receiving.port)
        try:
            status = transfer.post(receiving.host, receiving.port, cpa.RECEIVE_PATH, sending.party_id,
                                   file_name, body, self.connect_timeout, self.read_timeout)
        except OSError as error:
            return "ConnectionFailed", False, "Sending %s failed: %s" % (where, error)
        if status != 200:
            # The receiver turned this file away for good; a time-out or too many requests pass.
            final = 400 <= status < 500 and status not in (408, 429)
            return "HttpStatus%d" % status, final, "Sending %s failed: HTTP status %d" % (where, status)
        self.log.info("Sent %s on route %s to %s:%d" % (file_name, route, receiving.host, receiving.port))
        return None

    def _acknowledge(self, path, status, code, control):
        if path is None:
            return
        mode = control.text("Ack")
        if mode == "none":
            return
        delay = control.milliseconds("AckDelayMs")
        if delay:
            self._stop.wait(delay / 1000.0)
        data = exchange.acknowledgement_text(status, code)
        try:
            if mode == "partial":
                exchange.write_in_two_steps(path, data)
            elif mode == "malformed":
                exchange.write_whole(path, data[: len(data) // 2])
            else:
                exchange.write_whole(path, data)
        except OSError as error:
            self.log.error("Writing the acknowledgement %s failed: %s" % (path, error.strerror))

    def _set_aside(self, path, name):
        try:
            os.makedirs(self.processed, exist_ok=True)
            os.replace(path, os.path.join(self.processed, name))
        except OSError as error:
            # Not taken again: sent once is enough.
            self._stuck.add(name)
            self.log.error("Moving %s to %s failed: %s" % (path, self.processed, error.strerror))
