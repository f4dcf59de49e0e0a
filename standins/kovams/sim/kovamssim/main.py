"""The simulator's command line: "kovams-sim sender <sender.xml>" or "kovams-sim receiver
<catalina home>". It prints "READY" once it runs and ends on SIGTERM, SIGINT, or when its
standard input ends (whoever started it has gone)."""

import os
import signal
import sys
import threading

from .errors import FormatError
from .receiver import Receiver
from .sender import Sender

USAGE = "Usage: kovams-sim sender <sender.xml> | kovams-sim receiver <catalina home>\n"


def _watch_input(stop):
    # Reads the descriptor itself: a daemon thread blocked inside sys.stdin's buffered reader
    # would abort the interpreter's shutdown.
    try:
        while os.read(0, 4096):
            pass
    except OSError:
        pass
    stop.set()


def main(arguments):
    if len(arguments) != 2 or arguments[0] not in ("sender", "receiver"):
        sys.stderr.write(USAGE)
        return 1
    stop = threading.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: stop.set())
    try:
        role = Sender(arguments[1]) if arguments[0] == "sender" else Receiver(arguments[1])
        role.start(stop)
    except (FormatError, OSError) as error:
        sys.stderr.write("kovams-sim %s: %s\n" % (arguments[0], error))
        return 1
    sys.stdout.write("READY\n")
    sys.stdout.flush()
    threading.Thread(target=_watch_input, args=(stop,), name="input", daemon=True).start()
    while not stop.wait(0.5):
        pass
    role.join()
    return 0
