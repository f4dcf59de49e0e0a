"""The simulator's receiver alone, spoken to over HTTP as KOVA MS's sender speaks to it."""

import http.client
import os
import socket
import unittest

from simtree import Simulator, Tree, free_port, wait_for


class ReceiverTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.remove)

    def start(self, **files):
        simulator = Simulator("receiver", self.tree.write_receiver(**files))
        self.addCleanup(simulator.close)
        self.assertTrue(simulator.ready())
        return simulator

    def request(self, method, path, body=None, headers=None, port=None):
        connection = http.client.HTTPConnection("127.0.0.1", port or self.tree.port, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            return connection.getresponse().status
        finally:
            connection.close()

    def post(self, party, name, body=b"MSH|x\r"):
        return self.request("POST", "/kovams21/receivefile", body,
                            {"X-KOVA-MS-Party-Id": party, "X-KOVA-MS-File-Name": name})

    def test_the_port_of_the_http_connector_is_served_with_the_handlers(self):
        port = free_port()
        self.start(server_port=port)
        for path, status in [("/messagehandler/messagehandler", 200), ("/ldaphandler/ldaphandler", 200),
                             ("/kovams21/other", 404)]:
            with self.subTest(path=path):
                self.assertEqual(status, self.request("GET", path, port=port))

    def test_a_file_is_named_after_the_cpa_of_its_sender_and_never_replaces_one(self):
        self.start(senders=[("FromA", "partyA"), ("FromB", "partyB")])
        self.assertEqual(200, self.post("partyB", "Out.5", b"first"))
        self.assertEqual(200, self.post("partyB", "Out.5", b"second"))
        self.assertEqual(200, self.post("partyA", "Out.5", b"third"))
        self.assertEqual(["FromA.Out.5", "FromB.Out.5", "FromB.Out.5.1"],
                         self.tree.listing("receiver/incoming"))
        self.assertEqual("first", self.tree.read("receiver/incoming/FromB.Out.5"))
        self.assertEqual("second", self.tree.read("receiver/incoming/FromB.Out.5.1"))
        info = [line for line in self.tree.log_lines("receiver") if line.startswith("<I>")]
        self.assertTrue(any("FromB.Out.5.1" in line for line in info), info)

    def test_refused_posts_leave_no_file_and_log_an_error(self):
        self.start()
        cases = [  # party, file name, status
            ("stranger", "Out.1", 404),
            ("sender", "../escape", 400),
            ("sender", "..", 400),
            ("sender", "", 400),
            ("sender", "a%5Cb", 400),  # a backslash, percent-encoded
        ]
        for party, name, status in cases:
            with self.subTest(party=party, name=name):
                self.assertEqual(status, self.post(party, name))
        self.assertEqual([], self.tree.listing("receiver/incoming"))
        self.assertFalse(os.path.exists(self.tree.path("escape")))
        errors = [line for line in self.tree.log_lines("receiver") if line.startswith("<E>")]
        self.assertEqual(len(cases), len(errors), errors)
        self.assertIn("stranger", errors[0])

    def test_a_post_cut_short_leaves_no_file_and_the_receiver_goes_on(self):
        self.start()
        with socket.create_connection(("127.0.0.1", self.tree.port), timeout=10) as connection:
            connection.sendall(b"POST /kovams21/receivefile HTTP/1.0\r\nContent-Length: 100\r\n"
                               b"X-KOVA-MS-Party-Id: sender\r\nX-KOVA-MS-File-Name: Out.1\r\n\r\nMSH|")
        self.assertTrue(wait_for(lambda: any(line.startswith("<E>") and "ended early" in line
                                             for line in self.tree.log_lines("receiver"))))
        self.assertEqual(200, self.post("sender", "Out.2"))
        self.assertEqual(["FromA.Out.2"], self.tree.listing("receiver/incoming"))

    def test_an_unpatched_web_xml_fails_the_start(self):
        simulator = Simulator("receiver", self.tree.write_receiver(patched=False))
        self.addCleanup(simulator.close)
        self.assertFalse(simulator.ready())
        self.assertEqual(1, simulator.process.wait(10))
        self.assertIn(b"KOVA_SERVICE_FILE_PATH", simulator.process.stderr.read())


class LifeTest(unittest.TestCase):
    """Both roles end when told, and refuse to start on files that break their form."""

    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.remove)

    def test_each_role_ends_on_sigterm_and_when_its_input_ends(self):
        targets = {"sender": self.tree.write_sender(), "receiver": self.tree.write_receiver()}
        for role, target in targets.items():
            with self.subTest(role=role, by="SIGTERM"):
                simulator = Simulator(role, target)
                self.assertTrue(simulator.ready())
                self.assertEqual(0, simulator.stop())
            with self.subTest(role=role, by="input"):
                simulator = Simulator(role, target)
                self.assertTrue(simulator.ready())
                simulator.process.stdin.close()
                self.assertEqual(0, simulator.process.wait(10))
                simulator.close()

    def test_files_out_of_form_fail_the_start(self):
        sender = self.tree.write_sender()
        good = self.tree.read("sender/sender.xml")
        cases = [  # what breaks the sender's files, and the text the failure names
            ("sender/sender.xml", good.replace("sender\\\\logs", "sender\\logs"), "not doubled"),
            ("sender/sender.xml", good.replace("\n", "\r\n"), "CR"),
            ("sender/sender.xml", good.replace("\t<routeMap>", "<routeMap>"), "one tab in"),
            ("sender/sender.xml", good.replace("\t<filePollInterval>1<", "\t<filePollInterval>x<"),
             "filePollInterval"),
            ("sender/routemap.xml", "<RouteMap>\n\t<Route>\n</RouteMap>\n", "route"),
        ]
        for relative, text, named in cases:
            with self.subTest(relative=relative, named=named):
                self.tree.write_sender()
                self.tree.write(relative, text)
                simulator = Simulator("sender", sender)
                self.assertFalse(simulator.ready())
                self.assertEqual(1, simulator.process.wait(10))
                self.assertIn(named, simulator.process.stderr.read().decode())
                simulator.close()

    def test_a_port_in_use_fails_the_start(self):
        with socket.socket() as busy:
            busy.bind(("127.0.0.1", 0))
            busy.listen()
            simulator = Simulator("receiver", self.tree.write_receiver(server_port=busy.getsockname()[1]))
            self.addCleanup(simulator.close)
            self.assertFalse(simulator.ready())
            self.assertEqual(1, simulator.process.wait(10))


if __name__ == "__main__":
    unittest.main()
