"""KOVA MS's side of the run directory, as the inbound and delivery measures use it: the files that
pile up in its exchange directories, KOVA MS's sender stand-in paused for a load turn, and
Configuration.xml changed while the service is stopped."""

import os
import signal

from bench_context import wait_until
from kova_site import starter_entries_module

# Where the service and KOVA MS's stand-ins leave message files (the run directory's layout).
DIRECTORIES = [("sender", "outgoing"), ("sender", "filedescriptors"), ("sender", "processed"),
               ("sender", "filesend_acks"), ("sender", "incoming"), ("receiver", "incoming"),
               ("receiver", "incoming.receiving")]


def files(service, *where):
    """The names of the plain files in one directory of the run directory."""
    directory = service.path(*where)
    try:
        return [entry.name for entry in os.scandir(directory) if entry.is_file(follow_symlinks=False)]
    except FileNotFoundError:
        return []


def clear(service):
    """Removes every message file from the exchange directories; the service must be stopped, so
    that nothing it still owes is taken from it."""
    if service.running():
        raise RuntimeError("the exchange directories are cleared only while the service is stopped")
    for where in DIRECTORIES:
        for name in files(service, *where):
            os.unlink(service.path(*where, name))


class PausedSender:
    """KOVA MS's sender stand-in stopped (SIGSTOP) for a with block and continued after it: the
    descriptors a load turn writes stay where they are, to be counted, and the stand-in's own
    work (a Python process on the same cores) does not share the turn's time."""

    def __init__(self, service):
        def found():
            self.pids = [pid for pid, arguments in processes()
                         if "kovams-sim" in " ".join(arguments[:3]) and "sender" in arguments
                         and any(argument.startswith(service.run_dir + os.sep) for argument in arguments)]
            return self.pids
        # The service starts KOVA MS's services while it starts: they may still be on their way.
        if not wait_until(found, 60, step=0.2):
            raise RuntimeError("KOVA MS's sender stand-in is not running")

    def __enter__(self):
        for pid in self.pids:
            os.kill(pid, signal.SIGSTOP)
        return self

    def __exit__(self, *_):
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass


def processes():
    """(pid, argv) of every process this user can read."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/cmdline" % name, "rb") as text:
                    arguments = text.read().decode("utf-8", "replace").split("\0")
            except OSError:
                continue
            found.append((int(name), arguments))
    return found


def reconfigured(service, change):
    """Stops the service, clears the exchange directories, applies change(configuration element)
    to Configuration.xml, read and written as kova-starter-entries does, and starts the service.
    change=None writes nothing (a restart with clean directories)."""
    service.stop()
    clear(service)
    if change is not None:
        starter = starter_entries_module(service.run_dir)
        path = service.path("Configuration.xml")
        configuration = starter.read(path)
        change(configuration)
        starter.write(configuration, path)
    service.start()


def restored(service, saved):
    """Stops the service, clears the exchange directories, puts back Configuration.xml as saved
    (bytes) and starts the service."""
    service.stop()
    clear(service)
    with open(service.path("Configuration.xml"), "wb") as out:
        out.write(saved)
    service.start()
