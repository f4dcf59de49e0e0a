"""Check: acknowledgements that KOVA MS loses hold up only the connection whose messages wait for
them. "Server 1" waits for KOVA MS (WaitForAckFromKOVAMS), and the KOVA MS stand-in writes no
acknowledgement ("Ack=none" in its control file). One connection pipelines 3,000 messages: the
service takes 64 of them and pauses that connection. With the control file removed, a message on
another connection is answered AA; then the first sender goes (a reset, as its system sends once it
has dropped the connection: a plain close only ends its stream, and the service keeps the connection
for the answers still owed), and the Message Threads of its messages end within seconds. --rounds
repeats this on the same service.
"""

import os
import re
import socket
import struct
import threading
import time
import unittest

import e2e_peers
import e2e_service
from e2e_service import Service, eventually, summary

PIPELINED = 3000
PLACES = 64
ANSWER_SECONDS = 30
GONE_SECONDS = 5
# How long the paused connection is watched taking nothing more.
QUIET_SECONDS = 2
CONTROL = "kovams-sim.control"
TAKEN = 'Server "Server 1": Sent the message to KOVA MS.'
THREAD = re.compile(r'^Server "Server 1" Message Thread \d+ (started|stopped)\.\r?$', re.M)


class PipelinedSender(threading.Thread):
    """One connection that sends every message at once, without reading an answer, until the
    service takes no more; close() ends it."""

    def __init__(self, port, prefix, count):
        super().__init__(daemon=True)
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
        # Short messages, so that all of them reach the service.
        frames = [b"\x0bMSH|^~\\&|S|F|R|F|2024||ADT^A01|%s-%d|P|2.3\rPID|1\r\x1c\r" % (prefix.encode(), index)
                  for index in range(count)]
        self.data = b"".join(frames)
        self.sent = threading.Event()

    def run(self):
        try:
            self.socket.sendall(self.data)
            self.sent.set()
        except OSError:
            pass  # closed while the service held the rest back

    def close(self):
        """Goes, with a reset: a plain close would only end the stream, and the service would keep
        the connection for the answers it owes until its probes find the sender's system gone."""
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.socket.close()
        self.join(30)


class LostAcknowledgementsTest(unittest.TestCase):
    def test_lost_acknowledgements_hold_up_only_their_own_connection(self):
        with Service() as service:
            # The server waits for KOVA MS from its next start.
            service.stop()
            path = service.path("Configuration.xml")
            with open(path, "rb") as text:
                configuration = text.read()
            changed = re.sub(rb'(<[^>]*Name="Server 1"[^>]*WaitForAckFromKOVAMS=")false(")', rb"\1true\2",
                             configuration)
            self.assertNotEqual(configuration, changed, "no Server 1 with WaitForAckFromKOVAMS in the configuration")
            with open(path, "wb") as text:
                text.write(changed)
            service.start()

            figures = {"answer_seconds": [], "gone_seconds": []}
            for round_ in range(e2e_service.ROUNDS):
                answer, gone = self.round(service, round_)
                figures["answer_seconds"].append(round(answer, 2))
                figures["gone_seconds"].append(round(gone, 2))
            summary("lost_acks", rounds=e2e_service.ROUNDS, **figures)

    def round(self, service, round_):
        control = service.path(CONTROL)
        log = service.log
        taken_before = log().count(TAKEN)

        def live_threads():
            kinds = THREAD.findall(log())
            return kinds.count("started") - kinds.count("stopped")

        with open(control, "w") as text:
            text.write("Ack=none\n")
        stuck = PipelinedSender(service.server_port, "STUCK%d" % round_, PIPELINED)
        stuck.start()
        try:
            eventually(lambda: log().count(TAKEN) - taken_before >= PLACES, 60,
                       "the first %d messages taken" % PLACES, service.tail)
            eventually(lambda: live_threads() >= PLACES, 30, "their Message Threads", service.tail)
            time.sleep(QUIET_SECONDS)
            self.assertEqual(PLACES, log().count(TAKEN) - taken_before, "the connection did not pause at its places")
            self.assertEqual(PLACES, live_threads())
            self.assertTrue(stuck.sent.wait(30), "the pipelined messages did not all leave the sender")

            os.remove(control)
            other = e2e_peers.Sender(service.server_port, timeout=ANSWER_SECONDS)
            try:
                start = time.monotonic()
                code, answered = other.send(e2e_peers.adt_message("OTHER%d" % round_), reconnect_seconds=0)
                answer = time.monotonic() - start
            finally:
                other.close()
            self.assertEqual(("AA", "OTHER%d" % round_), (code, answered))
            self.assertLess(answer, ANSWER_SECONDS)
        finally:
            if os.path.exists(control):
                os.remove(control)
            start = time.monotonic()
            stuck.close()
        eventually(lambda: live_threads() == 0, GONE_SECONDS, "the closed connection's Message Threads gone",
                   service.tail)
        return answer, time.monotonic() - start


if __name__ == "__main__":
    e2e_service.main(default_rounds=1)
