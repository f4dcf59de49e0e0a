"""A minimal renderer of kova's dashboard.html, the reference of the dashboard measure: the same
HTML as kova's page for the same configuration, made for each request from the rows held in
memory, as kova makes its page from the records it holds.

    python3 dashboard_reference.py <Configuration.xml> <port, 0 for one the system chooses>

It reads the configuration's servers, clients and routes once, at its start, then serves every
GET with the page: each value escaped as kova escapes it, a fresh form token and the entry's name
in each row's Delete form, and a status call of KOVA MS's two exchange directories (the sender's
outgoing and the receiver's incoming one) to show, as a dashboard would, that they are there. It
prints "port <port>" once it listens. Standard library only (ThreadingHTTPServer).
tests/pages/bench/test_dashboard_reference.py holds its page to kova's.
"""

import http.server
import os
import secrets
import sys
from xml.parsers import expat

ESCAPES = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;"})

HEAD = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        '<title>KOVA Service: Dashboard</title>\n<link rel="stylesheet" href="kova.css">\n</head>\n<body>\n')
TABS = [("Dashboard", "dashboard.html"), ("About", "about.html"), ("Logs", "logs.html"), ("KOVA MS", "kovams.html")]
SPACE = "&nbsp;" * 4


def tabs_top():
    lines = ["", "", "<!-- TABBED FOLDER BEGINS HERE-->",
             '<table class="tabs" background="./images/button_bg.gif" cellpadding="0" cellspacing="0">',
             "<tr>", "   <td>", '   <table cellspacing="0">', "   <tr>", '      <td width="15">&nbsp;</td>']
    for position, (name, page) in enumerate(TABS):
        if position == 0:
            lines.append('      <th class="header">%s%s%s</th>' % (SPACE, name, SPACE))
        else:
            lines.append('      <td class="header" align="center"><B>%s<a href="%s?tabMode=%d">%s</a>%s</B></td>'
                         % (SPACE, page, position, name, SPACE))
        lines.append('      <td width="25">&nbsp;</td>')
    lines += ["      </tr>", "   </table>", '   <table cellspacing="0" width="100%">', "   <tr> ",
              '      <th class="main">', "         <center>", "         <BR>",
              '<table cellSpacing="5" cellPadding="0" width="95%">', "<tr>", '<th class="main"><center>', ""]
    return "".join(line + "\r\n" for line in lines)


TABS_TOP = tabs_top()
TABS_BOTTOM = "".join(line + "\r\n" for line in (
    "</center></th>", "</tr>", "</table>", "    </center>", "      </th>", "   </tr>", "   </table>", "   </td>",
    "</tr>")) + "</table>"

# Each table: its heading, where its rows come from, the columns of a row (a value, or a value
# shown as one of two texts; the first one names the entry, which its Delete button posts too),
# the page its row links to and the words of its "add" link.
TABLES = [
    ("LLP servers", "Each takes HL7 messages from its LLP peers and hands them to KOVA MS on its route.",
     "encryptors", ["Name", "Port", "Route", "Acknowledges", "Encryption", "Signature"], "Server",
     ["Name", "Port", "Route", ("WaitForAckFromKOVAMS", "after KOVA MS", "at once"), ("Encryption", "yes", "no"),
      ("Signature", "yes", "no")], "editEncryptor.html", "Add a server"),
    ("LLP clients", "Each delivers the messages that KOVA MS received to its LLP peer.",
     "decryptors", ["Name", "Host", "Port"], "Client", ["Name", "HostAddress", "HostPort"],
     "editDecryptor.html", "Add a client"),
    ("Sender routes", "The parties to which KOVA MS sends.",
     "senders", ["Name", "Receiver party id", "Receiver host", "Receiver port"], "SenderRoute",
     ["CpaName", "ReceiverPartyId", "ReceiverDomain", "ReceiverPort"], "editSenderRoute.html", "Add a sender route"),
    ("Receiver routes", "The parties from which KOVA MS receives, and the client that delivers their messages.",
     "receivers", ["Name", "Sender party id", "Sender host", "Sender port", "Client"], "ReceiverRoute",
     ["CpaName", "SenderPartyId", "SenderDomain", "SenderPort", "Client"], "editReceiverRoute.html",
     "Add a receiver route"),
]


def read_configuration(path):
    """The attributes of each Server, Client, SenderRoute and ReceiverRoute element, by tag, in
    document order, and KOVA MS's two exchange directories. Read without namespaces, as kova
    reads it (its attributes "TRE:..." are plain names)."""
    rows = {table[4]: [] for table in TABLES}
    directories = {}
    parser = expat.ParserCreate()

    def start(name, attributes):
        if name in rows:
            rows[name].append(attributes)
        elif name == "Sender":
            directories["outgoing"] = attributes.get("OutgoingDirectory", "")
        elif name == "Receiver":
            directories["incoming"] = attributes.get("IncomingDirectory", "")

    parser.StartElementHandler = start
    with open(path, "rb") as source:
        parser.ParseFile(source)
    base = os.path.dirname(os.path.abspath(path))
    return rows, [os.path.join(base, directories.get(name, "")) for name in ("outgoing", "incoming")]


def render(rows, directories):
    for directory in directories:
        os.stat(directory)
    token = secrets.token_hex(16)
    out = [HEAD, TABS_TOP, '\n<div id="message"></div>\n']
    for title, note, table_id, headings, tag, columns, page, add in TABLES:
        out.append('<div class="title">%s</div>\n<p class="note">%s</p>\n' % (title, note))
        out.append('<table id="%s" class="list">\n<tr>%s<th></th><th></th></tr>\n' % (
            table_id, "".join("<th>%s</th>" % heading for heading in headings)))
        for index, row in enumerate(rows[tag], 1):
            cells = []
            for column in columns:
                if isinstance(column, tuple):
                    name, yes, no = column
                    cells.append("\n<td>%s</td>" % (yes if row.get(name) == "true" else no))
                else:
                    cells.append("<td>%s</td>" % row.get(column, "").translate(ESCAPES))
            # The button posts the entry's name beside its place, so that a delete after the list
            # changed under it takes nothing else.
            out.append('<tr class="row">%s\n<td><a class="modify" href="%s?Action=Modify&amp;Index=%d">Modify</a></td>\n'
                       '<td><form class="delete" method="post" action="%s?Action=Delete&amp;Index=%d">'
                       '<input type="hidden" name="FormToken" value="%s">'
                       '<input type="hidden" name="EntryName" value="%s"><input type="submit" value="Delete">'
                       '</form></td>\n</tr>\n' % ("".join(cells), page, index, page, index, token,
                                                 row.get(columns[0], "").translate(ESCAPES)))
        out.append('</table>\n<p><a class="add" href="%s?Action=Add">%s</a></p>\n\n' % (page, add))
    out += [TABS_BOTTOM, "\n</body>\n</html>\n"]
    return "".join(out).encode()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):  # wrk closes its connections at its end
            super().handle_error(request, client_address)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = render(self.server.rows, self.server.directories)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def log_message(self, *_):
        pass


def main():
    configuration, port = sys.argv[1], int(sys.argv[2])
    server = Server(("127.0.0.1", port), Handler)
    server.rows, server.directories = read_configuration(configuration)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
