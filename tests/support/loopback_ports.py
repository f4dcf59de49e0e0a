"""Ports for servers that a test starts and that listen later.

A port that the system picks for a bind to port 0 lies in the range it also hands to outgoing
connections as their own ports, so on a busy machine another program may hold it by the time
the server listens. The ports given here lie below that range instead, in a slice of their own
for each process (tests run side by side), and each is probed with a bind first.

Run as a program, it prints one such port (for shell scripts).
"""

import os
import socket

FIRST = 1024  # below it a server needs privileges
SLICE = 256  # ports a process hands out before it wraps round in its own slice


def _lower_end_of_outgoing_ports():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as text:
            return int(text.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768  # the kernel's default


class _Cursor:
    """Where this process goes on handing out ports; made again in a forked child."""

    def __init__(self):
        self.pid = os.getpid()
        end = _lower_end_of_outgoing_ports()
        slices = (end - FIRST) // SLICE
        if slices < 1:
            self.ports = None  # no room below the range: the system chooses
            return
        # Processes started one after another get slices next to each other; the offset inside
        # keeps two processes that share a slice apart for a while.
        start = FIRST + (self.pid % slices) * SLICE
        offset = (self.pid // slices) % SLICE
        own = [start + (offset + i) % SLICE for i in range(SLICE)]
        rest = [port for port in range(FIRST, FIRST + slices * SLICE) if not start <= port < start + SLICE]
        self.ports = own + rest
        self.next = 0


_cursor = None


def bindable(port):
    """Whether a server could listen on the port now, on any address or the loopback."""
    with socket.socket() as probe:
        # As the servers bind: a port whose old connections linger in TIME_WAIT is free to them.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


def free_port(taken=()):
    """A port that nothing is bound to just now on any address, not among taken; from this
    process's slice below the ports of outgoing connections while that slice has one free."""
    global _cursor
    if _cursor is None or _cursor.pid != os.getpid():
        _cursor = _Cursor()
    if _cursor.ports is None:
        while True:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            if port not in taken:
                return port
    # The slice first, from where the last call stopped, then the rest of the range.
    own = _cursor.ports[:SLICE]
    order = own[_cursor.next:] + own[:_cursor.next] + _cursor.ports[SLICE:]
    for index, port in enumerate(order):
        if port not in taken and bindable(port):
            if index < SLICE:
                _cursor.next = (_cursor.next + index + 1) % SLICE
            return port
    raise RuntimeError("no free port below %d" % _lower_end_of_outgoing_ports())


def taken_port_error(text):
    """Whether a server's output tells that it failed on a port in use."""
    return any(sign in text for sign in TAKEN_PORT_SIGNS)


# What the programs under test print when their port is in use.
TAKEN_PORT_SIGNS = ("Failed bind operation", "Address already in use", "unable to listen on the specified port")


if __name__ == "__main__":
    print(free_port())
