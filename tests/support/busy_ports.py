"""A busy neighbour for scripts/port_stress.sh: holds many listening ports that the system chose
(so they lie in the range it hands to outgoing connections) and keeps opening and closing
connections to them, so that ports of that range come and go all the time. All on 127.0.0.1.

    python3 busy_ports.py [listeners (500)] [connections held (1500)]

Prints "ready" once it holds them all, then runs until it is ended (SIGTERM or SIGINT).
"""

import resource
import signal
import socket
import sys
import time


def main():
    listeners_wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    held_wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 1500
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    listeners = []
    for _ in range(listeners_wanted):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4096)
        listener.setblocking(False)
        listeners.append(listener)
    held = []  # (outgoing, accepted)
    turns = 0
    printed = False
    while True:
        # Replaces some connections each turn (a few hundred a second): new outgoing ports all
        # the time, without using the whole range up in TIME_WAIT.
        for _ in range(20 if len(held) >= held_wanted else 200):
            if len(held) >= held_wanted:
                for end in held.pop(0):
                    end.close()
            listener = listeners[turns % len(listeners)]
            turns += 1
            try:
                outgoing = socket.create_connection(listener.getsockname(), timeout=5)
            except OSError:
                continue
            try:
                accepted, _ = listener.accept()
            except OSError:
                outgoing.close()
                continue
            held.append((outgoing, accepted))
        if not printed and len(held) >= held_wanted:
            print("ready: %d listening ports, %d connections" % (len(listeners), len(held)), flush=True)
            printed = True
        time.sleep(0.05)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
