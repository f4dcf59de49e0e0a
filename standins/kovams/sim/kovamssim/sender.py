"""KOVA MS's sender: takes the service's file descriptors, sends their payloads to the receiver
that the route's CPA names, acknowledges where the service waits, and files the descriptors
away as processed."""

import os
import threading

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
        shorter = control.milliseconds("PollMs")
        if shorter is not None:
            seconds = min(seconds, shorter / 1000.0)
        return max(seconds, 0.02)

    def poll(self):
        """Takes every descriptor there is now, in name order."""
        try:
            names = sorted(os.listdir(self.descriptors))
        except OSError:
            return
        for name in names:
            if self._stop.is_set():
                return
            path = os.path.join(self.descriptors, name)
            if name.startswith(".") or not name.lower().endswith(".xml") or name in self._stuck:
                continue
            if os.path.isfile(path):
                # Read for each file: what a test set before it wrote the descriptor holds for it.
                self._take(path, name, Control.read(self.top))

    def _take(self, path, name, control):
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
        status, code = self._send(members, body, control)
        self._acknowledge(acknowledgement, status, code, control)
        self._set_aside(path, name)

    def _send(self, members, body, control):
        route = members.get("routeInfo", "")
        file_name = members.get("destinationFilename", "")
        if control.text("Transport") == "fail":
            code = control.text("TransportError", "TransportFailed")
            self.log.error("Sending %s on route %s failed: %s" % (file_name, route, code))
            return "failure", code
        try:
            routes = linefile.read_route_map(self.route_map)
            if route not in routes or not is_plain_name(routes[route]):
                self.log.error("Sending %s failed: no route %s in the route map" % (file_name, route))
                return "failure", "UnknownRoute"
            sending, receiving = cpa.read(os.path.join(self.cpa_location, routes[route] + ".xml"))
        except FormatError as error:
            self.log.error("Sending %s on route %s failed: %s" % (file_name, route, error))
            return "failure", "BadRoute"
        try:
            status = transfer.post(receiving.host, receiving.port, cpa.RECEIVE_PATH, sending.party_id,
                                   file_name, body, self.connect_timeout, self.read_timeout)
        except OSError as error:
            self.log.error(
                "Sending %s to %s:%d failed: %s" % (file_name, receiving.host, receiving.port, error))
            return "failure", "ConnectionFailed"
        if status != 200:
            self.log.error("Sending %s to %s:%d failed: HTTP status %d" % (file_name, receiving.host,
                                                                          receiving.port, status))
            return "failure", "HttpStatus%d" % status
        self.log.info("Sent %s on route %s to %s:%d" % (file_name, route, receiving.host, receiving.port))
        return "success", ""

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
