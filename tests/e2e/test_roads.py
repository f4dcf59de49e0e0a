"""Both roads with independent peers: Debian's mllp_send sends ADT messages to "Server 1"; each
gets an ACK naming it; KOVA MS's stand-ins carry each to the receiver, and "Client 1" delivers
each, bytes exact and once, to a python3-hl7 receiving peer; the clean-up then leaves no payload,
descriptor or incoming file behind."""

import os
import subprocess
import sys
import unittest

import e2e_peers
import e2e_service
from e2e_service import Service, eventually, main, summary
from hl7.client import read_loose

MESSAGES_PER_ROUND = 200
SEND_SECONDS_PER_MESSAGE = 1  # a bound for a loaded sanitizer build, not an expected time
CLEAN_UP_SECONDS = 120
LEFT_BEHIND = [("sender", "outgoing"), ("sender", "filedescriptors"), ("receiver", "incoming")]


def message_file(path, ids):
    """The messages as a user would type them: segments ending in LF, one message after another."""
    with open(path, "wb") as out:
        for control_id in ids:
            out.write(e2e_peers.adt_message(control_id).replace(b"\r", b"\n"))


def answers(output):
    """(MSA-1, MSA-2) of each answer mllp_send printed, in order. It prints each answer as read
    from the socket followed by LF; the answers' own segments end in CR."""
    data = output.replace(b"\n", b"")
    found = []
    while True:
        start = data.find(e2e_peers.START_BLOCK)
        end = data.find(e2e_peers.END_BLOCK, start + 1)
        if start < 0 or end < 0:
            return found
        answer, data = data[start + 1:end], data[end + len(e2e_peers.END_BLOCK):]
        msa = [s for s in answer.split(b"\r") if s.startswith(b"MSA|")]
        fields = (msa[0].decode("ascii", "replace").split("|") if msa else []) + ["", "", ""]
        found.append((fields[1], fields[2]))


class RoadsTest(unittest.TestCase):

    def test_every_message_is_acknowledged_delivered_exactly_once_and_cleaned_up(self):
        count = e2e_service.ROUNDS * MESSAGES_PER_ROUND
        ids = ["ROAD-%05d" % n for n in range(1, count + 1)]
        service = Service()
        with e2e_peers.ReceivingPeer(service.client_port) as peer, service:
            try:
                self.check(service, peer, ids)
            except BaseException:
                sys.stderr.write("\nthe service at the failure:%s\n" % service.tail())
                raise

    def check(self, service, peer, ids):
        count = len(ids)
        path = os.path.join(service.directory, "messages.hl7")
        message_file(path, ids)
        # What mllp_send makes of the file is what must arrive.
        with open(path, "rb") as typed:
            sent = {e2e_peers.control_id(m): m for m in read_loose(typed)}
        self.assertEqual(sorted(sent), ids)

        got = []
        try:
            done = subprocess.run(["mllp_send", "--loose", "-f", path, "-p", str(service.server_port), "127.0.0.1"],
                                  capture_output=True, timeout=60 + count * SEND_SECONDS_PER_MESSAGE)
            self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
            got = answers(done.stdout)
            self.assertEqual([code for code, _ in got], ["AA"] * count)
            self.assertEqual([answered for _, answered in got], ids)

            eventually(lambda: set(peer.ids()) >= set(ids), 60 + count * SEND_SECONDS_PER_MESSAGE,
                       "every message at the receiving peer",
                       lambda: " (%d of %d)" % (len(set(peer.ids()) & set(ids)), count))

            def left():
                return {os.path.join(*where): sorted(os.listdir(service.path(*where))) for where in LEFT_BEHIND
                        if os.listdir(service.path(*where))}

            eventually(lambda: not left(), CLEAN_UP_SECONDS, "the clean-up", lambda: ": left %s" % left())
        finally:
            received = peer.received()
            delivered = {e2e_peers.control_id(m) for m in received}
            summary("roads", messages=count, acknowledged=sum(1 for code, _ in got if code == "AA"),
                    delivered=len(delivered & set(ids)), duplicates=len(received) - len(delivered))

        self.assertEqual(len(received), count, "duplicates or strangers")
        for message in received:
            self.assertEqual(message, sent[e2e_peers.control_id(message)])


if __name__ == "__main__":
    main(default_rounds=1)
