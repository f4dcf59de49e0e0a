"""Configured paths, and names that come from outside."""

import os
import re

_SEPARATORS = re.compile(r"[\\/]+")


def resolve(value, base):
    """The path that a configured value names: "\\" and "/" both separate, repeated separators
    count as one, a leading separator makes it rooted, anything else lies under base."""
    parts = [part for part in _SEPARATORS.split(value) if part]
    if value[:1] in ("/", "\\"):
        return "/" + "/".join(parts)
    return os.path.join(base, *parts)


def is_plain_name(name):
    """Whether the name from outside is one file name: not empty, no separator or zero byte,
    not "." or ".."."""
    return bool(name) and name not in (".", "..") and not any(c in name for c in "/\\\0")


def link_new(source, directory, name):
    """Gives the file at source the name in directory without replacing a file there: when the
    name is taken, ".1", ".2" and so on are appended. Removes source; returns the new path."""
    candidate = name
    number = 0
    while True:
        target = os.path.join(directory, candidate)
        try:
            os.link(source, target)
            break
        except FileExistsError:
            number += 1
            candidate = "%s.%d" % (name, number)
    os.unlink(source)
    return target


def sync_directory(directory):
    """Makes a rename or link in the directory durable."""
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
