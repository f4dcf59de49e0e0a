"""The control file "kovams-sim.control" at the top of the tree: how tests steer the simulator.

"Name=Value" lines, read again for every descriptor and every poll; blank lines and lines
starting with "#" are skipped. Names the simulator knows:
  Transport=fail      every transfer fails without being sent, as when the receiver cannot be
                      reached: the descriptor waits and is tried again (so a test sees as many
                      failures as it leaves this set, then the success)
  TransportError=...  the error code of that failure
  GiveUpAfter=N       the Nth failed attempt of a descriptor is final: a "failure"
                      acknowledgement, and the descriptor is filed away
  AckDelayMs=N        the acknowledgement is written N ms after the transport
  Ack=partial         the acknowledgement is written in two steps 300 ms apart under its name
  Ack=malformed       the acknowledgement is not well-formed XML
  Ack=none            no acknowledgement is written
  PollMs=N            polls at least every N ms
"""

import os

FILE_NAME = "kovams-sim.control"


class Control:
    """The settings of one reading of the control file; a missing file sets nothing."""

    def __init__(self, values=None):
        self.values = values or {}

    @classmethod
    def read(cls, top):
        values = {}
        try:
            with open(os.path.join(top, FILE_NAME), "r", encoding="utf-8", errors="replace") as file:
                for line in file:
                    line = line.strip()
                    if line and not line.startswith("#") and "=" in line:
                        name, value = line.split("=", 1)
                        values[name.strip()] = value.strip()
        except OSError:
            pass
        return cls(values)

    def text(self, name, default=""):
        return self.values.get(name, default)

    def number(self, name):
        """The value as a whole number; None when absent, negative or not a whole number."""
        try:
            value = int(self.values[name])
        except (KeyError, ValueError):
            return None
        return value if value >= 0 else None

    def milliseconds(self, name):
        """The value as a number of milliseconds; None when absent or not a whole number."""
        return self.number(name)
