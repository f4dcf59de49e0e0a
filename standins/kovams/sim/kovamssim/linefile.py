"""The line form of KOVA MS's own configuration files (sender.xml, receiver.xml, the route map).

The service writes them one element per line: tabs for the depth, then a start tag, or an end
tag, or a start tag, the value and the end tag. Values are not escaped, so these files are read
line by line, not as XML. Every line ends with LF alone.
"""

import re

from .errors import FormatError

_VALUE = re.compile(r"^(\t*)<([A-Za-z_][\w.-]*)>(.*)</\2>$", re.DOTALL)
_START = re.compile(r"^(\t*)<([A-Za-z_][\w.-]*)>$")
_END = re.compile(r"^(\t*)</([A-Za-z_][\w.-]*)>$")


class Line:
    """One line: its kind ("start", "end" or "value"), depth, element name and value."""

    def __init__(self, number, kind, depth, name, value=None):
        self.number = number
        self.kind = kind
        self.depth = depth
        self.name = name
        self.value = value


def read_lines(path):
    """The lines of the file; FormatError for a line in no form above, a CR or a missing last LF."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise FormatError(path, "cannot be read: %s" % error.strerror) from None
    text = data.decode("utf-8", "surrogateescape")
    if not text.endswith("\n"):
        raise FormatError(path, "the last line does not end with LF")
    lines = []
    for number, line in enumerate(text[:-1].split("\n"), 1):
        if "\r" in line:
            raise FormatError(path, "a line holds CR", number)
        for kind, form in (("value", _VALUE), ("start", _START), ("end", _END)):
            match = form.match(line)
            if match:
                value = match.group(3) if kind == "value" else None
                lines.append(Line(number, kind, len(match.group(1)), match.group(2), value))
                break
        else:
            raise FormatError(path, "not one element on its line: %r" % line, number)
    return lines


def read_flat(path, root):
    """The values of a file made of the root's start tag, one value line per member one tab in,
    and the root's end tag, by member name; FormatError for anything else or a repeated member."""
    lines = read_lines(path)
    if len(lines) < 2 or not _is(lines[0], "start", 0, root) or not _is(lines[-1], "end", 0, root):
        raise FormatError(path, "the file must begin with <%s> and end with </%s>" % (root, root))
    values = {}
    for line in lines[1:-1]:
        if line.kind != "value" or line.depth != 1:
            raise FormatError(path, "expected one member one tab in", line.number)
        if line.name in values:
            raise FormatError(path, "%s is given twice" % line.name, line.number)
        values[line.name] = line.value
    return values


def read_route_map(path):
    """The route map as a dictionary from route name to CPA name; FormatError when the file is
    not the service's route map form."""
    lines = read_lines(path)
    if len(lines) < 2 or not (_is(lines[0], "start", 0, "RouteMap") and _is(lines[-1], "end", 0, "RouteMap")):
        raise FormatError(path, "the file must begin with <RouteMap> and end with </RouteMap>")
    body = lines[1:-1]
    if len(body) % 4 != 0:
        raise FormatError(path, "a route is not four lines")
    routes = {}
    for at in range(0, len(body), 4):
        start, name, cpa, end = body[at : at + 4]
        if not (
            _is(start, "start", 1, "Route")
            and _is(name, "value", 2, "Name")
            and _is(cpa, "value", 2, "Cpa")
            and _is(end, "end", 1, "Route")
        ):
            raise FormatError(path, "a route must be <Route>, <Name>, <Cpa>, </Route>", start.number)
        # Two routes of one name: the first one counts, as a lookup in order finds it.
        routes.setdefault(name.value, cpa.value)
    return routes


def _is(line, kind, depth, name):
    return line.kind == kind and line.depth == depth and line.name == name
