"""KOVA MS's receiver as Tomcat runs it: an HTTP server on the connector's port that drops every
file it receives into the incoming directory, named after the CPA of the sending party."""

import http.server
import os
import sys
import tempfile
import threading

from . import cpa, linefile, transfer, xmltree
from .dailylog import DailyLog
from .errors import FormatError
from .paths import is_plain_name, link_new, resolve, sync_directory

# A received message is for the owner and its group only, as the service's own message files.
INCOMING_FILE_MODE = 0o640

CONNECTOR_CLASS = "org.apache.catalina.connector.http.HttpConnector"
PLACEHOLDER = "KOVA_SERVICE_FILE_PATH"
HANDLER_PATHS = ("/messagehandler/messagehandler", "/ldaphandler/ldaphandler")
MAX_BODY = 64 * 1024 * 1024
_REQUIRED = ("incomingDir", "cpaLocation", "logDir", "myPartyId")


def connector_port(home):
    """The port of the HTTP connector in Tomcat's server.xml."""
    path = os.path.join(home, "conf", "server.xml")
    for connector in xmltree.parse_file(path).find_all("Connector"):
        if connector.attributes.get("className") == CONNECTOR_CLASS:
            port = connector.attributes.get("port", "")
            if not port.isdigit() or not 0 < int(port) < 65536:
                raise FormatError(path, "the HTTP connector's port %r is not a port" % port)
            return int(port)
    raise FormatError(path, "no HTTP connector")


def configuration_path(home):
    """The path of receiver.xml that the installation wrote into the receiver's web.xml."""
    path = os.path.join(home, "webapps", "kovams21", "WEB-INF", "web.xml")
    values = [element.text.strip() for element in xmltree.parse_file(path).find_all("param-value")]
    if not values or not values[0]:
        raise FormatError(path, "names no configuration file")
    if PLACEHOLDER in values[0]:
        raise FormatError(path, "still holds %s: the installation has not patched it" % PLACEHOLDER)
    return values[0]


class Receiver:
    """The receiver of the Tomcat directory home."""

    def __init__(self, home):
        home = os.path.abspath(home)
        top = os.path.dirname(home)
        self.port = connector_port(home)
        configuration = resolve(configuration_path(home), top)
        values = linefile.read_flat(configuration, "Receiver")
        for name in _REQUIRED:
            if name not in values:
                raise FormatError(configuration, "%s is missing" % name)
        self.incoming = resolve(values["incomingDir"], top)
        self.staging = self.incoming.rstrip("/") + ".receiving"
        self.cpa_location = resolve(values["cpaLocation"], top)
        self.party_id = values["myPartyId"]
        self.log = DailyLog(resolve(values["logDir"], top), "Receiver")
        self._server = _Server(("127.0.0.1", self.port), _Handler)
        self._server.daemon_threads = True
        self._server.receiver = self
        self._thread = None

    def start(self, _stop):
        self._thread = threading.Thread(target=self._server.serve_forever, name="receiver", daemon=True)
        self._thread.start()
        self.log.info("Started on port %d as party %s" % (self.port, self.party_id))

    def join(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self.log.info("Stopped.")

    def cpa_of(self, party_id):
        """The name of the first CPA (in name order) whose sending party is party_id, or None."""
        try:
            names = sorted(os.listdir(self.cpa_location))
        except OSError:
            names = []
        for name in names:
            if not name.lower().endswith(".xml"):
                continue
            try:
                parties = cpa.read(os.path.join(self.cpa_location, name))
            except FormatError as error:
                self.log.error("CPA skipped: %s" % error)
                continue
            if parties[0].party_id == party_id:
                return name[: -len(".xml")]
        return None

    def store(self, cpa_name, file_name, body):
        """Writes the file beside the incoming directory and gives it its name there, never
        replacing a file; returns the path."""
        os.makedirs(self.staging, exist_ok=True)
        os.makedirs(self.incoming, exist_ok=True)
        descriptor, temporary = tempfile.mkstemp(dir=self.staging, prefix=".")
        try:
            os.fchmod(descriptor, INCOMING_FILE_MODE)
            with os.fdopen(descriptor, "wb") as file:
                file.write(body)
                file.flush()
                os.fsync(file.fileno())
            path = link_new(temporary, self.incoming, "%s.%s" % (cpa_name, file_name))
        except BaseException:
            if os.path.exists(temporary):
                os.unlink(temporary)
            raise
        sync_directory(self.incoming)
        return path


class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, _request, client_address):
        # A connection that failed goes to the log, not to standard error (the service's output).
        self.receiver.log.error("A request from %s failed: %r" % (client_address[0], sys.exc_info()[1]))


class _Handler(http.server.BaseHTTPRequestHandler):
    server_version = "KOVA-MS-receiver"
    timeout = 30

    def log_message(self, *_arguments):
        pass

    def _answer(self, status, text):
        body = (text + "\n").encode("utf-8", "surrogateescape")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.split("?", 1)[0] in HANDLER_PATHS:
            self._answer(200, "OK")
        else:
            self._answer(404, "Not found")

    def do_POST(self):
        receiver = self.server.receiver
        if self.path.split("?", 1)[0] != cpa.RECEIVE_PATH:
            self._answer(404, "Not found")
            return
        length = self.headers.get("Content-Length", "")
        if not length.isdigit():
            self._answer(411, "Content-Length required")
            return
        if int(length) > MAX_BODY:
            self.close_connection = True
            self._answer(413, "Too large")
            return
        party = transfer.decode(self.headers.get(transfer.PARTY_HEADER, ""))
        file_name = transfer.decode(self.headers.get(transfer.FILE_HEADER, ""))
        body = self.rfile.read(int(length))
        if len(body) != int(length):
            receiver.log.error("A file from %s ended early; dropped" % party[:200])
            return
        if not is_plain_name(file_name):
            receiver.log.error(
                "Refused a file from %s: %r is not a file name" % (party[:200], file_name[:200]))
            self._answer(400, "Bad file name")
            return
        cpa_name = receiver.cpa_of(party)
        if cpa_name is None:
            receiver.log.error(
                "Refused %s: no CPA names the sending party %s" % (file_name[:200], party[:200]))
            self._answer(404, "Unknown party")
            return
        try:
            path = receiver.store(cpa_name, file_name, body)
        except OSError as error:
            receiver.log.error("Storing %s failed: %s" % (file_name, error))
            self._answer(500, "Cannot store the file")
            return
        receiver.log.info("Received %s from %s as %s" % (file_name, party, os.path.basename(path)))
        self._answer(200, "OK")
