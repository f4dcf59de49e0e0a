"""Idle floods: a host that opens more connections than an LLP server holds, and never sends a
byte, must not lock other peers out. About 2,100 idle connections from 127.0.0.2 against
"Server 1", which holds 2,048; then a peer at 127.0.0.1 is answered on its first connection, and
an idle connection that 127.0.0.3 opened before the flood still answers. The connections the
server closes are the flood's longest idle ones.

Both this process and the service need a descriptor for each connection: the soft limit is
raised to the hard one (the service inherits it), and where that is too small the service's
servers are told to hold fewer (KOVA_SERVER_MAX_CONNECTIONS) and the flood shrinks with them.
"""

import os
import resource
import select
import socket
import sys
import unittest

import e2e_peers
import e2e_service
from e2e_service import Service, eventually, summary

MOST = 2048  # the connections a server holds
PAST = 52  # the flood's connections beyond what the server holds
SPARE = 512  # the descriptors either process needs besides the flood
FEWEST = 64  # below this many, the check shows nothing
FLOOD_SECONDS = 60


def connection_limit():
    """Raises the soft descriptor limit as far as allowed; returns the most connections the
    service's servers may hold here."""
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = MOST + PAST + SPARE
    soft = wanted if hard == resource.RLIM_INFINITY else hard
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    return min(MOST, soft - PAST - SPARE)


def connect_from(address, port):
    connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    connection.settimeout(30)
    connection.bind((address, 0))
    connection.connect(("127.0.0.1", port))
    return connection


def closed_by_server(connections):
    """The indexes of the connections whose peer (the service) has closed them."""
    poller = select.poll()
    for connection in connections:
        poller.register(connection.fileno(), select.POLLIN | select.POLLHUP)
    ready = {fd for fd, _ in poller.poll(0)}
    closed = set()
    for index, connection in enumerate(connections):
        if connection.fileno() in ready:
            try:
                if connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    closed.add(index)
            except ConnectionError:
                closed.add(index)
    return closed


class FromAddress(e2e_peers.Sender):
    """A Sender whose connection comes from another loopback address."""

    def __init__(self, port, address):
        super().__init__(port, timeout=30)
        self.address = address

    def _connect(self, deadline):
        self.socket = connect_from(self.address, self.port)


class IdleFloodTest(unittest.TestCase):

    def test_an_idle_flood_gives_up_its_own_longest_idle_connections(self):
        most = connection_limit()
        if most < FEWEST:
            self.skipTest("the descriptor limit allows too few connections")
        if most < MOST:
            os.environ["KOVA_SERVER_MAX_CONNECTIONS"] = str(most)
        flood_count = most + PAST
        with Service() as service:
            try:
                self.check(service, most, flood_count)
            except BaseException:
                sys.stderr.write("\nthe service at the failure:%s\n" % service.tail())
                raise

    def check(self, service, most, flood_count):
        port = service.server_port
        early = FromAddress(port, "127.0.0.3")
        early._connect(None)
        flood = []
        try:
            flood = [connect_from("127.0.0.2", port) for _ in range(flood_count)]
            # The early connection counts: the server makes room for the flood's last ones.
            past = flood_count + 1 - most
            eventually(lambda: len(closed_by_server(flood)) >= past, FLOOD_SECONDS, "the flood's accept",
                       lambda: " (%d closed)" % len(closed_by_server(flood)))
            self.assertEqual(closed_by_server(flood), set(range(past)), "the longest idle go first")

            peer = e2e_peers.Sender(port, timeout=30)
            try:
                code, _ = peer.send(e2e_peers.adt_message("FLOOD-PEER"), reconnect_seconds=5)
                self.assertEqual((code, peer.resent), ("AA", []))
            finally:
                peer.close()
            # Its own connection made room too: the flood's next longest idle.
            eventually(lambda: closed_by_server(flood) == set(range(past + 1)), 10, "the room for the peer",
                       lambda: " (closed: %s)" % sorted(closed_by_server(flood))[-5:])

            code, _ = early.send(e2e_peers.adt_message("FLOOD-EARLY"), reconnect_seconds=5)
            self.assertEqual((code, early.resent), ("AA", []))
            self.assertIn('Server "Server 1": Closed 1 idle connection(s) of 127.0.0.2 to make room.',
                          service.log())
            summary("idle_flood", most=most, flood=flood_count, closed=len(closed_by_server(flood)))
        finally:
            early.close()
            for connection in flood:
                connection.close()


if __name__ == "__main__":
    e2e_service.main()
