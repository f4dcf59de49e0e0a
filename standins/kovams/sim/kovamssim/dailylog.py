"""KOVA MS's daily log: "log.YYYYMMDD.txt" in the log directory, lines that begin "<I>" or "<E>".

The file is opened anew for every line, so a file that the service renamed away is started
again under today's name with the next line.
"""

import os
import threading
import time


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
                with open(path, "ab") as file:
                    file.write(line.encode("utf-8", "surrogateescape"))
            except OSError:
                # A log that cannot be written does not stop the exchange.
                pass
