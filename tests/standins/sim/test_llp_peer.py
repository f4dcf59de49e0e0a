"""The receiving LLP peer that a user starts beside the service: the reply it gives each message."""

import os
import select
import socket
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "..", "..", "standins", "kovams", "sim", "kova-llp-peer")
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from loopback_ports import free_port  # noqa: E402

WAIT_SECONDS = 30


def message(control):
    return "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261215090000||ADT^A01|%s|P|2.3\rPID|1||4711\r" % control


class LLPpeerTest(unittest.TestCase):
    def start(self, arguments):
        """The peer, listening on a port of its own; its port."""
        port = free_port()
        peer = subprocess.Popen(["/usr/bin/python3", PEER, "--port", str(port)] + arguments,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def stop():
            peer.terminate()
            peer.wait(WAIT_SECONDS)
            peer.stdout.close()
            peer.stderr.close()

        self.addCleanup(stop)
        ready, _, _ = select.select([peer.stdout], [], [], WAIT_SECONDS)
        line = peer.stdout.readline() if ready else ""
        failure = peer.poll() is not None and peer.stderr.read()
        self.assertEqual(line.strip(), "Listening on 127.0.0.1:%d" % port, failure)
        return port

    def replies(self, port, controls):
        """Sends a message for each control id over one connection; the MSA segment of each reply."""
        found = []
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
            buffer = b""
            for control in controls:
                connection.sendall(b"\x0b" + message(control).encode() + b"\x1c\r")
                while b"\x1c\r" not in buffer:
                    chunk = connection.recv(4096)
                    self.assertTrue(chunk, "the peer closed the connection")
                    buffer += chunk
                reply, _, buffer = buffer.partition(b"\x1c\r")
                segments = reply.lstrip(b"\x0b").decode().split("\r")
                found.append([s for s in segments if s.startswith("MSA|")])
        return found

    def test_each_message_is_answered_with_the_code_given_and_its_control_id(self):
        cases = [  # the peer's arguments, MSA-1 of its replies
            ([], "AA"),
            (["--code", "AE"], "AE"),
            (["--code", "AR"], "AR"),
        ]
        for arguments, code in cases:
            with self.subTest(arguments=arguments):
                port = self.start(arguments)
                self.assertEqual(self.replies(port, ["FIRST-1", "SECOND-2"]),
                                 [["MSA|%s|FIRST-1" % code], ["MSA|%s|SECOND-2" % code]])


if __name__ == "__main__":
    unittest.main()
