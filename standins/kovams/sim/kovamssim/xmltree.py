"""A small, safe XML reader: elements with their attributes and direct text, by local name.

Documents with a document type declaration are refused, so no entity is ever expanded and
nothing outside the document is loaded.
"""

import xml.parsers.expat

from .errors import FormatError


class Element:
    """One element: its local name, attributes by local name, its own text, its children."""

    def __init__(self, name, attributes):
        self.name = name
        self.attributes = attributes
        self.text = ""
        self.children = []

    def find_all(self, name):
        """Every element below this one (in document order) with the local name."""
        found = []
        for child in self.children:
            if child.name == name:
                found.append(child)
            found.extend(child.find_all(name))
        return found

    def find(self, name):
        """The first element below this one with the local name, or None."""
        found = self.find_all(name)
        return found[0] if found else None


def _local(name):
    # With a namespace separator expat gives "uri name"; the name alone is what we match.
    return name.rsplit(" ", 1)[-1]


def parse(data, path):
    """The root element of the document in the bytes; FormatError naming path when it is not
    well-formed or holds a document type declaration."""
    parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")
    stack = []
    roots = []

    def start(name, attributes):
        element = Element(_local(name), {_local(key): value for key, value in attributes.items()})
        if stack:
            stack[-1].children.append(element)
        else:
            roots.append(element)
        stack.append(element)

    def end(_name):
        stack.pop()

    def text(data):
        if stack:
            stack[-1].text += data

    def doctype(*_arguments):
        raise FormatError(path, "a document type declaration is not allowed")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    parser.StartDoctypeDeclHandler = doctype
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as error:
        raise FormatError(path, "not well-formed XML: %s" % error) from None
    return roots[0]


def parse_file(path):
    """The root element of the file at path; FormatError when it cannot be read or parsed."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise FormatError(path, "cannot be read: %s" % error.strerror) from None
    return parse(data, path)
