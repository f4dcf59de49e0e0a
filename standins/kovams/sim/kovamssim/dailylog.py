"""KOVA MS's daily log: "log.YYYYMMDD.txt" in the log directory, lines that begin "<I>" or "<E>".

The file is opened anew for every line, so a file that the service renamed away is started
again under today's name with the next line.
"""

import os
import threading
import time

# The log holds the messages' details: for the owner and its group only.
FILE_MODE = 0o640


class DailyLog:
    """The log of one KOVA MS process in its log directory."""

    def __init__(self, directory, label):
        self.directory = directory
        self.label = label
        self._lock = threading.Lock()

    def info(self, text):
        self._write("<I>", text)

    def error(self, text):
        self._write("<E>", text)

    def _write(self, mark, text):
        now = time.localtime()
        # A mark counts only at the start of a line: the text never breaks the line.
        text = text.replace("\r", "\\r").replace("\n", "\\n")
        line = "%s %s %s: %s\n" % (mark, time.strftime("%H:%M:%S", now), self.label, text)
        path = os.path.join(self.directory, time.strftime("log.%Y%m%d.txt", now))
        with self._lock:
            try:
                os.makedirs(self.directory, exist_ok=True)
                with os.fdopen(_open_for_append(path), "ab") as file:
                    file.write(line.encode("utf-8", "surrogateescape"))
            except OSError:
                # A log that cannot be written does not stop the exchange.
                pass


def _open_for_append(path):
    """A descriptor that appends to the file at path; a file it makes gets FILE_MODE whatever the
    umask, one that exists keeps its mode."""
    flags = os.O_WRONLY | os.O_APPEND | os.O_CLOEXEC
    try:
        descriptor = os.open(path, flags | os.O_CREAT | os.O_EXCL, FILE_MODE)
    except FileExistsError:
        return os.open(path, flags)
    try:
        os.fchmod(descriptor, FILE_MODE)
    except OSError:
        os.close(descriptor)
        raise
    return descriptor
