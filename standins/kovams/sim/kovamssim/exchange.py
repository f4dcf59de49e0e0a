"""The two XML files of the sender's exchange with the service: the file descriptor it reads
and the acknowledgement it writes."""

import os
import time
from xml.sax.saxutils import escape

from . import xmltree
from .errors import FormatError


def read_descriptor(data, path):
    """The members of a file descriptor by name: child elements of the root "fileDescriptor"
    with their text, or attributes of the root; FormatError when it is not one."""
    root = xmltree.parse(data, path)
    if root.name != "fileDescriptor":
        raise FormatError(path, "the root is %s, not fileDescriptor" % root.name)
    members = dict(root.attributes)
    for child in root.children:
        members[child.name] = child.text
    return members


def acknowledgement_text(status, error):
    """The acknowledgement of a transport: its status ("success" or "failure") and error code."""
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        "<acknowledgement>\n"
        "\t<transportStatus>%s</transportStatus>\n"
        "\t<transportError>%s</transportError>\n"
        "\t<applicationStatus></applicationStatus>\n"
        "</acknowledgement>\n" % (escape(status), escape(error))
    ).encode("utf-8", "surrogateescape")


def write_whole(path, data):
    """Writes the file under another name in its directory, then renames it to path, so that
    whoever waits for path finds it complete."""
    directory, name = os.path.split(path)
    os.makedirs(directory or ".", exist_ok=True)
    temporary = os.path.join(directory, ".%s.%d.writing" % (name, os.getpid()))
    with open(temporary, "wb") as file:
        file.write(data)
        file.flush()
        os.fsync(file.fileno())
    os.rename(temporary, path)


def write_in_two_steps(path, data, pause_seconds=0.3):
    """Writes the first half of the file under its own name, then the rest after the pause: what
    a reader that does not wait for completeness may catch half-written."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    half = len(data) // 2
    with open(path, "wb") as file:
        file.write(data[:half])
        file.flush()
        time.sleep(pause_seconds)
        file.write(data[half:])
