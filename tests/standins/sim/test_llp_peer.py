"""The receiving LLP peer that a user starts beside the service: the reply it gives each message,
and what it prints of it."""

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


def message(control, facility="WARD", name="Doe^John", character_set=""):
    """An ADT message with the control id; MSH-18 names the character set when one is given."""
    header = "MSH|^~\\&|LAB|%s|KOVA|HOSP|20261215090000||ADT^A01|%s|P|2.3" % (facility, control)
    if character_set:
        header += "||||||" + character_set
    return "%s\rPID|1||4711||%s\r" % (header, name)


def framed(content):
    return b"\x0b" + content + b"\x1c\r"


def fields(reply, segment):
    """The fields of the reply's segment of that name, as bytes."""
    return next(s for s in reply.split(b"\r") if s.startswith(segment + b"|")).split(b"|")


class LLPpeerTest(unittest.TestCase):
    def start(self, arguments=()):
        """The peer, listening on a port of its own; its port and its standard output."""
        port = free_port()
        peer = subprocess.Popen(["/usr/bin/python3", "-X", "utf8", PEER, "--port", str(port)] + list(arguments),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")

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
        return port, peer.stdout

    def replies(self, port, sent):
        """Sends each of the byte strings over one connection, one at a time, each waiting for its
        reply; the replies' contents."""
        found = []
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
            buffer = b""
            for data in sent:
                connection.sendall(data)
                while b"\x1c\r" not in buffer:
                    chunk = connection.recv(4096)
                    self.assertTrue(chunk, "the peer closed the connection")
                    buffer += chunk
                reply, _, buffer = buffer.partition(b"\x1c\r")
                found.append(reply.lstrip(b"\x0b"))
        return found

    @staticmethod
    def printed(output, count):
        """The next count messages that the peer printed (it printed each before its reply), each
        as its lines; a blank line ends each."""
        blocks = []
        for _ in range(count):
            lines = []
            for line in iter(output.readline, ""):
                if line == "\n":
                    break
                lines.append(line.rstrip("\n"))
            blocks.append(lines)
        return blocks

    def test_each_message_is_answered_with_the_code_given_and_its_control_id(self):
        cases = [  # the peer's arguments, MSA-1 of its replies
            ([], "AA"),
            (["--code", "AE"], "AE"),
            (["--code", "AR"], "AR"),
        ]
        for arguments, code in cases:
            with self.subTest(arguments=arguments):
                port, _ = self.start(arguments)
                replies = self.replies(port, [framed(message(c).encode()) for c in ("FIRST-1", "SECOND-2")])
                self.assertEqual([fields(r, b"MSA")[:3] for r in replies],
                                 [[b"MSA", code.encode(), b"FIRST-1"], [b"MSA", code.encode(), b"SECOND-2"]])

    def test_messages_are_read_in_their_character_set_and_answered_in_it(self):
        cases = [  # MSH-18, the bytes' codec, the patient's name
            ("UNICODE UTF-8", "utf-8", "Müller^Zoë"),
            ("8859/1", "latin-1", "Müller^Zoë"),
            ("8859/15", "iso8859-15", "Müller^5 €"),  # 0xA4 is "¤" in 8859/1
            ("", "utf-8", "Müller^Zoë"),
            ("", "latin-1", "Müller^Zoë"),  # not UTF-8: read as ISO-8859-1
            ("UNICODE UTF-8", "latin-1", "Müller^Zoë"),  # the same when the name was wrong
            ("ISO IR87", "utf-8", "Müller^Zoë"),  # a set without a codec here reads as UTF-8
        ]
        port, output = self.start()
        sent = [message("CS-%d" % n, "Zürich", name, character_set).encode(codec)
                for n, (character_set, codec, name) in enumerate(cases)]
        replies = self.replies(port, [framed(m) for m in sent])
        printed = self.printed(output, len(cases))
        for n, (character_set, codec, name) in enumerate(cases):
            with self.subTest(character_set=character_set, codec=codec):
                self.assertEqual(fields(replies[n], b"MSA")[1:3], [b"AA", b"CS-%d" % n])
                # The sender's facility goes back in MSH-6 as the bytes it came as.
                self.assertEqual(fields(replies[n], b"MSH")[5], "Zürich".encode(codec))
                self.assertEqual(printed[n], ["Received:"] + sent[n].decode(codec).rstrip("\r").split("\r"))

    def test_a_frame_that_is_no_message_is_answered_AR_and_the_connection_serves_on(self):
        cases = [  # what is sent, MSA-2 of the AR
            (framed(b"PID|1||4711\r"), b""),
            (framed(b""), b""),
            (framed(b"MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261215090000||ADT^A01|SHORT-1\r"), b"SHORT-1"),
            (b"noise" + framed(message("NOISE-1").encode()), b""),
        ]
        port, output = self.start()
        for sent, control in cases:
            with self.subTest(sent=sent):
                replies = self.replies(port, [sent, framed(message("NEXT-1").encode())])
                self.assertEqual(fields(replies[0], b"MSA")[1:3], [b"AR", control])
                self.assertEqual(fields(replies[1], b"MSA")[1:3], [b"AA", b"NEXT-1"])
                rejected, accepted = self.printed(output, 2)
                self.assertTrue(rejected[0].startswith("Rejected ("), rejected)
                self.assertEqual(accepted[0], "Received:")


if __name__ == "__main__":
    unittest.main()
