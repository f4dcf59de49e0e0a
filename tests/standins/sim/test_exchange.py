"""The simulator's sender and receiver together: descriptors in, acknowledgements and incoming
files out, as the service relies on them."""

import http.server
import os
import re
import threading
import time
import unittest
import urllib.parse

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
            # A failed transport is tried again; GiveUpAfter makes a failure final.
            ("Transport=fail\nTransportError=E042\nGiveUpAfter=2\n", "failure", "E042"),
            ("Transport=fail\nGiveUpAfter=1\n", "failure", "TransportFailed"),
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
        self.assertTrue(any("E042" in line and "gave up after 2 attempts" in line for line in errors), errors)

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

    def test_incoming_files_and_new_logs_are_private_to_owner_and_group_and_old_logs_keep_their_mode(self):
        self.control("")
        os.makedirs(self.tree.path("sender/logs"), exist_ok=True)
        old_log = self.tree.path("sender/logs/" + time.strftime("log.%Y%m%d.txt"))
        with open(old_log, "w"):
            pass
        os.chmod(old_log, 0o644)
        self.tree.hand_over("ToB.4")
        self.assertTrue(wait_for(lambda: "FromA.ToB.4" in self.tree.listing("receiver/incoming")))

        def mode(relative):
            return oct(os.stat(self.tree.path(relative)).st_mode & 0o777)
        self.assertEqual(oct(0o640), mode("receiver/incoming/FromA.ToB.4"))
        self.assertEqual(oct(0o640), mode("receiver/logs/" + self.tree.listing("receiver/logs")[0]))
        self.assertEqual(oct(0o644), mode("sender/logs/" + time.strftime("log.%Y%m%d.txt")))


class _Receiver(http.server.BaseHTTPRequestHandler):
    """A receiver that answers each file with the next status of its script (200 once the
    script is used up) and records the file names it got, in order."""

    def log_message(self, *_arguments):
        pass

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with self.server.lock:
            status = self.server.script.pop(0) if self.server.script else 200
            name = urllib.parse.unquote(self.headers.get("X-KOVA-MS-File-Name", ""))
            self.server.received.append((name, status))
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()


class SenderRetryTest(unittest.TestCase):
    """The sender against a scripted receiver, or none: failed transfers are tried again, in
    the order the descriptors were written."""

    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.remove)
        self.server = None

    def serve(self, script=()):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", self.tree.port), _Receiver)
        server.daemon_threads = True
        server.lock = threading.Lock()
        server.script = list(script)
        server.received = []
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.server = server

    def received(self):
        with self.server.lock:
            return list(self.server.received)

    def start_sender(self):
        self.tree.write_whole("kovams-sim.control", self.control_text)
        simulator = Simulator("sender", self.tree.write_sender(routes=["ToB"]))
        self.addCleanup(simulator.close)
        self.assertTrue(simulator.ready())
        return simulator

    control_text = "PollMs=20\n"

    def status(self, path):
        self.assertTrue(wait_for(lambda: os.path.exists(path + ".txt"), 20), path)
        time.sleep(0.05)
        text = self.tree.read(os.path.relpath(path + ".txt", self.tree.top))
        return re.search("<transportStatus>(.*)</transportStatus>", text).group(1), \
            re.search("<transportError>(.*)</transportError>", text).group(1)

    def test_a_descriptor_waits_for_its_receiver_to_come_up(self):
        # The sender starts before its receiver, as KOVA MS's services may: nothing is lost.
        path = self.tree.hand_over("ToB.1", wait=True)
        self.start_sender()
        self.assertTrue(wait_for(lambda: sum("ToB.1" in line for line in self.tree.log_lines("sender")) >= 2))
        self.assertEqual(["ToB.1.xml"], self.tree.listing("sender/filedescriptors"))
        self.assertFalse(os.path.exists(path + ".txt"))
        self.assertTrue(all(line.startswith("<I>") for line in self.tree.log_lines("sender")),
                        self.tree.log_lines("sender"))
        self.serve()
        self.assertEqual(("success", ""), self.status(path))
        self.assertEqual([("ToB.1", 200)], self.received())
        self.assertEqual(["ToB.1.xml"], self.tree.listing("sender/processed"))

    def test_the_answer_decides_between_another_attempt_and_a_final_failure(self):
        cases = [  # the receiver's answers, then the acknowledgement and how many attempts went
            ([500, 503], ("success", ""), 3),
            ([408], ("success", ""), 2),
            ([429], ("success", ""), 2),
            ([404], ("failure", "HttpStatus404"), 1),  # how the receiver turns an unknown party away
            ([400], ("failure", "HttpStatus400"), 1),
            ([413], ("failure", "HttpStatus413"), 1),
        ]
        self.serve()
        self.start_sender()
        for number, (script, acknowledgement, attempts) in enumerate(cases):
            with self.subTest(script=script):
                with self.server.lock:
                    self.server.script = list(script)
                    self.server.received = []
                path = self.tree.hand_over("ToB.%d" % number, wait=True)
                self.assertEqual(acknowledgement, self.status(path))
                self.assertEqual(attempts, len(self.received()), self.received())
                processed = "ToB.%d.xml" % number
                self.assertTrue(wait_for(lambda: processed in self.tree.listing("sender/processed")))

    def test_a_failing_transport_is_tried_until_it_passes(self):
        self.control_text = "PollMs=20\nTransport=fail\nTransportError=E7\n"
        self.serve()
        path = self.tree.hand_over("ToB.1", wait=True)
        self.start_sender()

        def failures():
            return [line for line in self.tree.log_lines("sender") if "failed: E7" in line]

        self.assertTrue(wait_for(lambda: len(failures()) >= 2))
        begin = time.monotonic()
        self.assertTrue(wait_for(lambda: len(failures()) >= 3))
        # The waits double: 1 s, then 2 s.
        self.assertGreaterEqual(time.monotonic() - begin, 1.0)
        self.assertIn("trying again in 1 s", failures()[0])
        self.assertIn("trying again in 2 s", failures()[1])
        self.assertEqual([], self.received())
        self.tree.write_whole("kovams-sim.control", "PollMs=20\n")
        self.assertEqual(("success", ""), self.status(path))
        self.assertEqual([("ToB.1", 200)], self.received())

    def test_descriptors_go_in_the_order_they_were_written(self):
        # Written in one burst (equal times go by record id as a number), then two whose times
        # say otherwise than their numbers.
        for number in range(1, 13):
            self.tree.hand_over("ToB.%d" % number)
        self.tree.hand_over("ToB.30")
        self.tree.hand_over("ToB.20")
        base = os.stat(self.tree.path("sender/filedescriptors/ToB.12.xml")).st_mtime_ns
        os.utime(self.tree.path("sender/filedescriptors/ToB.30.xml"), ns=(base + 10**9, base + 10**9))
        os.utime(self.tree.path("sender/filedescriptors/ToB.20.xml"), ns=(base + 2 * 10**9, base + 2 * 10**9))
        # The first transfer fails: the rest of the route waits behind it.
        self.serve([503])
        self.start_sender()
        self.assertTrue(wait_for(lambda: len(self.tree.listing("sender/processed")) == 14, 20),
                        self.received())
        names = [name for name, _ in self.received()]
        self.assertEqual(["ToB.1"] + ["ToB.%d" % n for n in range(1, 13)] + ["ToB.30", "ToB.20"], names)


if __name__ == "__main__":
    unittest.main()
