"""The simulator's sender and receiver together: descriptors in, acknowledgements and incoming
files out, as the service relies on them."""

import os
import re
import time
import unittest

from simtree import Simulator, Tree, wait_for


def read(path):
    with open(path) as file:
        return file.read()


class ExchangeTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.remove)
        self.receiver = self.start("receiver", self.tree.write_receiver(senders=[("FromA", "sender")]))
        self.sender = self.start("sender", self.tree.write_sender(routes=["ToB"]))

    def start(self, role, target):
        simulator = Simulator(role, target)
        self.addCleanup(simulator.close)
        self.assertTrue(simulator.ready())
        return simulator

    def control(self, text):
        self.tree.write_whole("kovams-sim.control", text + "PollMs=20\n")

    def acknowledgement(self, path):
        self.assertTrue(wait_for(lambda: os.path.exists(path + ".txt")), path)
        time.sleep(0.05)
        return self.tree.read(os.path.relpath(path + ".txt", self.tree.top))

    def test_a_descriptor_is_processed_and_its_payload_arrives_under_the_routes_name(self):
        self.control("")
        self.tree.hand_over("ToB.7", message="MSH|one\r")
        self.assertTrue(wait_for(lambda: self.tree.listing("sender/processed") == ["ToB.7.xml"]))
        self.assertEqual([], self.tree.listing("sender/filedescriptors"))
        self.assertEqual(["FromA.ToB.7"], self.tree.listing("receiver/incoming"))
        self.assertEqual("MSH|one\r", self.tree.read("receiver/incoming/FromA.ToB.7"))
        # The payload stays for the service's clean-up; the staging directory is left empty.
        self.assertEqual(["ToB.7"], self.tree.listing("sender/outgoing"))
        self.assertEqual([], self.tree.listing("receiver/incoming.receiving"))
        self.assertEqual(0, self.sender.stop())
        self.assertEqual(0, self.receiver.stop())

    def test_a_waiting_descriptor_gets_its_acknowledgement(self):
        cases = [  # control file, transportStatus, transportError
            ("", "success", ""),
            ("Transport=fail\nTransportError=E042\n", "failure", "E042"),
            ("Transport=fail\n", "failure", "TransportFailed"),
        ]
        for number, (control, status, error) in enumerate(cases):
            with self.subTest(control=control):
                self.control(control)
                path = self.tree.hand_over("ToB.%d" % number, wait=True)
                text = self.acknowledgement(path)
                self.assertIn("<transportStatus>%s</transportStatus>" % status, text)
                self.assertIn("<transportError>%s</transportError>" % error, text)
                self.assertTrue(text.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<acknowledgement>'))
                processed = "ToB.%d.xml" % number
                self.assertTrue(wait_for(lambda: processed in self.tree.listing("sender/processed")))
        # Only the message that was sent arrived; the failures were logged as errors.
        self.assertEqual(["FromA.ToB.0"], self.tree.listing("receiver/incoming"))
        errors = [line for line in self.tree.log_lines("sender") if line.startswith("<E>")]
        self.assertTrue(any("E042" in line for line in errors), errors)

    def test_a_partial_acknowledgement_is_written_in_two_steps_under_its_name(self):
        self.control("Ack=partial\n")
        path = self.tree.hand_over("ToB.1", wait=True) + ".txt"
        self.assertTrue(wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0))
        first = read(path)
        self.assertNotIn("</acknowledgement>", first)
        self.assertTrue(wait_for(lambda: read(path).endswith("</acknowledgement>\n")))
        self.assertTrue(read(path).startswith(first))

    def test_acknowledgement_modes_of_the_control_file(self):
        self.control("Ack=none\n")
        self.tree.hand_over("ToB.1", wait=True)
        self.assertTrue(wait_for(lambda: "ToB.1.xml" in self.tree.listing("sender/processed")))
        self.assertEqual([], [n for n in self.tree.listing("sender/ack") if not n.startswith(".")])

        self.control("Ack=malformed\n")
        text = self.acknowledgement(self.tree.hand_over("ToB.2", wait=True))
        self.assertNotIn("</acknowledgement>", text)

        # Long enough that a busy machine still sees the payload arrive before the acknowledgement.
        self.control("AckDelayMs=2000\n")
        begin = time.monotonic()
        path = self.tree.hand_over("ToB.3", wait=True)
        self.assertTrue(wait_for(lambda: "FromA.ToB.3" in self.tree.listing("receiver/incoming")))
        self.assertFalse(os.path.exists(path + ".txt"))
        self.assertIn("success", self.acknowledgement(path))
        self.assertGreaterEqual(time.monotonic() - begin, 2.0)

    def test_descriptors_that_cannot_be_sent_are_set_aside_with_an_error(self):
        self.control("")
        self.tree.write_whole("sender/filedescriptors/A.xml", "<fileDescriptor><payloadFile>x</payload")
        self.tree.write_whole("sender/filedescriptors/B.xml", "<fileDescriptor><acknowledgementFile>"
                        + self.tree.top + "/sender/ack/B</acknowledgementFile></fileDescriptor>")
        self.tree.write_whole("sender/filedescriptors/C.xml", "<acknowledgement/>")
        self.tree.write_whole("sender/filedescriptors/D.xml",
                              "<fileDescriptor payloadFile='sender/outgoing/none'/>")
        self.tree.hand_over("ToNowhere.1", route="ToNowhere", wait=True)
        done = ["A.xml", "B.xml", "C.xml", "D.xml", "ToNowhere.1.xml"]
        self.assertTrue(wait_for(lambda: self.tree.listing("sender/processed") == done),
                        self.tree.listing("sender/processed"))
        self.assertIn("<transportError>InvalidDescriptor</transportError>",
                      self.acknowledgement(self.tree.path("sender/ack/B")))
        self.assertIn("<transportError>UnknownRoute</transportError>",
                      self.acknowledgement(self.tree.path("sender/ack/ToNowhere.1")))
        errors = [line for line in self.tree.log_lines("sender") if line.startswith("<E>")]
        for name in ("A.xml", "B.xml", "C.xml", "D.xml", "ToNowhere"):
            self.assertTrue(any(name in line for line in errors), (name, errors))
        self.assertEqual([], self.tree.listing("receiver/incoming"))

    def test_log_lines_start_with_their_mark_and_a_renamed_log_is_started_again(self):
        self.control("")
        self.tree.hand_over("ToB.1")
        self.assertTrue(wait_for(lambda: "FromA.ToB.1" in self.tree.listing("receiver/incoming")))
        for role in ("sender", "receiver"):
            names = self.tree.listing(role + "/logs")
            self.assertEqual(1, len(names))
            self.assertRegex(names[0], r"^log\.\d{8}\.txt$")
            self.assertEqual(time.strftime("log.%Y%m%d.txt"), names[0])
            lines = self.tree.log_lines(role)
            self.assertTrue(lines)
            self.assertTrue(all(re.match(r"^<[IE]> ", line) for line in lines), lines)
        log = self.tree.path("sender/logs/" + self.tree.listing("sender/logs")[0])
        os.rename(log, log + ".taken")
        self.tree.hand_over("ToB.2")
        self.assertTrue(wait_for(lambda: os.path.exists(log)))
        self.assertTrue(wait_for(lambda: "ToB.2" in self.tree.read(os.path.relpath(log, self.tree.top))))
        self.assertNotIn("ToB.2", read(log + ".taken"))


if __name__ == "__main__":
    unittest.main()
