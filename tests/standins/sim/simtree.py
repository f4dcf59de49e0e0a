"""A temporary installation tree with hand-written KOVA MS files, in the form the service writes
them, and the simulator run on it as a child process."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback_ports import free_port  # noqa: E402,F401  (the suites take it from here)

SIMULATOR = os.environ.get("KOVAMS_SIM") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "standins", "kovams", "sim", "kovams-sim"
)
NAMESPACES = (
    'xmlns:tp="http://www.ebxml.org/namespaces/tradePartner" '
    'xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" '
    'xsi:schemaLocation="http://www.ebxml.org/namespaces/tradePartner '
    'http://www.ebxml.org/project_teams/trade_partner/cpp-cpa-v1_0.xsd" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ds="http://www.w3.org/2000/09/xmldsig#" '
    'tp:cpaid="uri:yoursandmycpa" tp:version="1.2"'
)


def wait_for(condition, seconds=10.0):
    """Polls until condition() is true; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.002)


def cpa_text(first, second):
    """A CPA file as the service writes it; each party is (id, host, port)."""

    def party(values, transport, protocol, certificate):
        party_id, host, port = values
        return [
            "\t<tp:PartyInfo>",
            '\t\t<tp:PartyId tp:type="DUNS">%s</tp:PartyId>' % party_id,
            '\t\t<tp:PartyRef xlink:type="simple" xlink:href="" />',
            '\t\t<tp:Transport tp:transportId="%s">' % transport,
            '\t\t\t<tp:SendingProtocol tp:version="1.1">HTTP</tp:SendingProtocol>',
            '\t\t\t<tp:ReceivingProtocol tp:version="1.1">HTTP</tp:ReceivingProtocol>',
            '\t\t\t<tp:Endpoint tp:uri="%s:%d/kovams21/receivefile" tp:type="allPurpose" />' % (host, port),
            "\t\t\t<tp:TransportSecurity>",
            "\t\t\t\t" + protocol,
            "\t\t\t\t" + certificate,
            "\t\t\t\t<tp:authenticationType>none</tp:authenticationType>",
            "\t\t\t</tp:TransportSecurity>",
            "\t\t</tp:Transport>",
            "\t</tp:PartyInfo>",
        ]

    lines = ['<?xml version="1.0" ?>', "<tp:CollaborationProtocolAgreement %s>" % NAMESPACES,
             '\t<tp:Status tp:value="proposed" />', "\t<tp:Start>2001-05-20T07:21:00Z</tp:Start>",
             "\t<tp:End>2002-05-20T07:21:00Z</tp:End>",
             '\t<tp:ConversationConstraints tp:invocationLimit="100" tp:concurrentConversations="100" />']
    lines += party(first, "N05", '<tp:Protocol tp:version="3.0">HTTP</tp:Protocol>',
                   '<tp:CertificateRef tp:certId="N03" />')
    lines += party(second, "N35", "<tp:Protocol>HTTP</tp:Protocol>",
                   "<tp:CertificateRef></tp:CertificateRef>")
    lines.append("</tp:CollaborationProtocolAgreement>")
    return "\n".join(lines) + "\n"


def flat_file(root, members):
    """sender.xml or receiver.xml: the root, then one member a line one tab in."""
    return "<%s>\n%s</%s>\n" % (root, "".join("\t<%s>%s</%s>\n" % (n, v, n) for n, v in members), root)


def route_map(routes):
    text = "<RouteMap>\n"
    for name in routes:
        text += "\t<Route>\n\t\t<Name>%s</Name>\n\t\t<Cpa>%s</Cpa>\n\t</Route>\n" % (name, name)
    return text + "</RouteMap>\n"


def descriptor(payload_file, destination, route, acknowledgement=""):
    """A file descriptor in the service's form (32 members, one a line)."""
    values = dict(recordId="1", payloadFile=payload_file, destinationFilename=destination, routeInfo=route,
                  service="FileTransfer", action="test", encryption="no", signature="no",
                  processingStatus="queued", priority="1", acknowledgementFile=acknowledgement)
    names = ("recordId messageId payloadFile destinationFilename routeInfo service action arguments "
             "messageRecipient messageCreationTime encryption signature publicKeyLdapAddress "
             "publicKeyLdapBaseDN publicKeyLdapDN certificateURL processingStatus transportStatus "
             "transportErrorCode applicationStatus applicationErrorCode applicationResponse messageSentTime "
             "messageReceivedTime responseMessageId responseArguments responseLocalFile responseFilename "
             "responseMessageOrigin responseMessageSignature priority acknowledgementFile").split()
    body = "".join("\t<%s>%s</%s>\n" % (n, values.get(n, ""), n) for n in names)
    return "<fileDescriptor>\n%s</fileDescriptor>\n" % body


class Tree:
    """A temporary installation tree: the sender's and receiver's files as the service writes
    them, the sender's party "sender" and the receiver's "receiver"."""

    def __init__(self):
        self.top = tempfile.mkdtemp(prefix="kovams-sim-")
        self.port = free_port()

    def remove(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.top, *relative.split("/"))

    def write(self, relative, text):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(text.encode("utf-8") if isinstance(text, str) else text)
        return path

    def write_whole(self, relative, text):
        """Writes the file under a hidden name beside it, then renames it: a poll never sees
        part of it."""
        directory, name = os.path.split(relative)
        os.rename(self.write(directory + "/." + name, text), self.path(relative))

    def read(self, relative):
        with open(self.path(relative), "rb") as file:
            return file.read().decode("utf-8")

    def listing(self, relative):
        try:
            return sorted(os.listdir(self.path(relative)))
        except FileNotFoundError:
            return []

    def write_sender(self, routes=("ToB",), poll_seconds=1, port=None):
        """sender.xml (backslashes doubled, directories relative), its route map and one CPA per
        route to the receiver's port; returns the path of sender.xml."""
        doubled = lambda value: value.replace("\\", "\\\\")  # noqa: E731
        members = [("installDir", self.top + "/"), ("filePoll", "true"),
                   ("fileDescriptorDir", doubled("sender\\filedescriptors\\")),
                   ("processedDir", doubled("sender\\processed\\")),
                   ("incomingDir", doubled("sender\\incoming\\")), ("cpaLocation", doubled("sender\\CPA\\")),
                   ("logDir", doubled("sender\\logs\\")), ("routeMap", doubled("sender\\routemap.xml")),
                   ("myPartyId", "sender"), ("myDomain", "localhost"),
                   ("filePollInterval", str(poll_seconds)),
                   ("dataReadTimeOut", "30"), ("connectionTimeOut", "30"), ("serviceKey", doubled("k7\\w4"))]
        self.write("sender/routemap.xml", route_map(routes))
        for route in routes:
            self.write("sender/CPA/%s.xml" % route,
                       cpa_text(("sender", "localhost", 8081), ("receiver", "localhost", port or self.port)))
        return self.write("sender/sender.xml", flat_file("Sender", members))

    def write_receiver(self, senders=(("FromA", "sender"),), patched=True, server_port=None):
        """Tomcat's server.xml and web.xml, receiver.xml (paths under the tree, as the installation
        writes them) and one receiver CPA per (route, sending party); returns Tomcat's directory."""
        server = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<Server port="8005" shutdown="SHUTDOWN">\n'
                  '  <Service name="Tomcat-Standalone">\n'
                  '    <Connector className="org.apache.catalina.connector.warp.WarpConnector"'
                  ' port="8008"/>\n'
                  '    <Connector className="org.apache.catalina.connector.http.HttpConnector" port="%d"\n'
                  '               minProcessors="5" maxProcessors="75"/>\n  </Service>\n</Server>\n'
                  % (server_port or self.port))
        self.write("tomcat4.0.4/conf/server.xml", server)
        value = self.top + "/receiver\\receiver.xml" if patched else "KOVA_SERVICE_FILE_PATH"
        self.write("tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml",
                   '<?xml version="1.0" encoding="ISO-8859-1"?>\n<web-app>\n  <context-param>\n'
                   "    <param-name>configurationFile</param-name>\n    <param-value>%s</param-value>\n"
                   "  </context-param>\n</web-app>\n" % value)
        short = self.top + "/"
        members = [("logDir", short + "receiver\\logs\\"), ("incomingDir", short + "receiver\\incoming\\"),
                   ("cpaLocation", short + "receiver\\CPA\\"), ("myPartyId", "receiver"),
                   ("maxLogSize", "10000000"), ("databasePool", "")]
        self.write("receiver/receiver.xml", flat_file("Receiver", members))
        for route, party in senders:
            self.write("receiver/CPA/%s.xml" % route,
                       cpa_text((party, "localhost", 8081), ("receiver", "localhost", self.port)))
        return self.path("tomcat4.0.4")

    def hand_over(self, name, route="ToB", message="MSH|^~\\&|A|B\r", wait=False):
        """Writes a payload and its descriptor as the service does; returns the acknowledgement's
        path (without ".txt") when the descriptor waits for one."""
        self.write("sender/outgoing/" + name, message)
        payload = self.top + "/sender\\outgoing\\" + name
        acknowledgement = self.top + "/sender\\ack\\" + name if wait else ""
        self.write_whole("sender/filedescriptors/%s.xml" % name,
                         descriptor(payload, name, route, acknowledgement))
        return self.path("sender/ack/" + name) if wait else None

    def log_lines(self, role):
        lines = []
        for name in self.listing(role + "/logs"):
            lines += self.read(role + "/logs/" + name).splitlines()
        return lines


class Simulator:
    """The simulator in one role, run as a child with its standard input open."""

    def __init__(self, role, target, environment=None):
        self.process = subprocess.Popen(["/usr/bin/python3", "-B", SIMULATOR, role, target],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=environment)

    def ready(self, seconds=10.0):
        """Whether the simulator printed "READY" in time."""
        readable, _, _ = select.select([self.process.stdout], [], [], seconds)
        return bool(readable) and self.process.stdout.readline() == b"READY\n"

    def stop(self):
        """Ends it with SIGTERM; returns its exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(10)
        finally:
            self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()
