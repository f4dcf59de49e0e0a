"""A first start of the service on a port that another program took after the suite picked it:
the start is made again on new ports, and the service runs on them."""

import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import Service, answers, main  # noqa: E402


class TakenPortTest(unittest.TestCase):
    def test_a_start_on_a_port_taken_meanwhile_is_made_again_on_new_ports(self):
        # The web server's port ends the service's start; the LLP server's leaves it running.
        for name in ("web_port", "server_port"):
            with self.subTest(port=name):
                service = Service()
                taken = getattr(service, name)
                client_port = service.client_port
                with socket.socket() as other:
                    other.bind(("127.0.0.1", taken))
                    other.listen()
                    with service:
                        self.assertEqual(2, service.starts, service.tail())
                        self.assertNotEqual(taken, getattr(service, name))
                        # The peer's port, which a suite may listen on already, stays.
                        self.assertEqual(client_port, service.client_port)
                        self.assertEqual(200, service.get("")[0])
                        self.assertTrue(answers(service.server_port))


if __name__ == "__main__":
    main()
