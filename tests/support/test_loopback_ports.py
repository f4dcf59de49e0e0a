"""The ports that the python suites hand to servers which listen later."""

import os
import socket
import unittest

import loopback_ports


def next_in_slice(port):
    """The port that this process's next call tries first, after the given one."""
    slices = (loopback_ports._lower_end_of_outgoing_ports() - loopback_ports.FIRST) // loopback_ports.SLICE
    start = loopback_ports.FIRST + (os.getpid() % slices) * loopback_ports.SLICE
    return start + (port - start + 1) % loopback_ports.SLICE


class FreePortTest(unittest.TestCase):
    def test_ports_lie_below_the_outgoing_connections_ports_and_do_not_repeat_within_a_slice(self):
        lower = loopback_ports._lower_end_of_outgoing_ports()
        ports = [loopback_ports.free_port() for _ in range(200)]
        self.assertTrue(all(loopback_ports.FIRST <= port < lower for port in ports), ports)
        self.assertEqual(200, len(set(ports)))

    def test_a_port_that_a_server_holds_or_the_caller_names_is_passed_over(self):
        for address in ("127.0.0.1", "0.0.0.0", None):
            with self.subTest(address=address):
                skipped = next_in_slice(loopback_ports.free_port())
                with socket.socket() as server:
                    if address is None:  # named as taken by the caller
                        port = loopback_ports.free_port(taken=[skipped])
                    else:
                        server.bind((address, skipped))
                        server.listen()
                        port = loopback_ports.free_port()
                self.assertNotEqual(skipped, port)

    def test_a_forked_child_hands_out_ports_of_its_own_slice(self):
        loopback_ports.free_port()
        reader, writer = os.pipe()
        child = os.fork()
        if child == 0:
            os.close(reader)
            os.write(writer, str(loopback_ports.free_port()).encode())
            os._exit(0)
        os.close(writer)
        with os.fdopen(reader) as pipe:
            port = int(pipe.read())
        os.waitpid(child, 0)
        slices = (loopback_ports._lower_end_of_outgoing_ports() - loopback_ports.FIRST) // loopback_ports.SLICE
        start = loopback_ports.FIRST + (child % slices) * loopback_ports.SLICE
        self.assertTrue(start <= port < start + loopback_ports.SLICE, (child, port))


if __name__ == "__main__":
    unittest.main()
