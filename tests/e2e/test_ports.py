"""A first start of the service on a port that another program took after the suite picked it:
the start is made again on new ports, and the service runs on them. When another web server holds
the configuration interface's port, scripts/run.sh ends with the service's exit code and does
not name the interface as this service's. It names the interface only once the service's start
is over, KOVA MS's services included: never for a start that fails in KOVA MS's step, however
long the pages have answered by then."""

import contextlib
import http.server
import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import SOURCE, START_SECONDS, Service, answers, eventually, main  # noqa: E402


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


class Answering(http.server.BaseHTTPRequestHandler):
    """Answers every page with 200, as any web server would."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_HEAD = do_GET

    def log_message(self, *_):
        pass


@contextlib.contextmanager
def web_server(port):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Answering)
    thread = threading.Thread(target=server.serve_forever)
    thread.start()
    try:
        yield
    finally:
        server.shutdown()
        thread.join()
        server.server_close()


class WebPortOfAnotherServerTest(unittest.TestCase):
    def test_run_sh_ends_with_the_services_code_and_names_no_interface(self):
        service = Service()
        self.addCleanup(service.remove)
        with web_server(service.web_port):
            run = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "run.sh")], cwd=SOURCE,
                                 env=service.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=START_SECONDS)
        said = run.stdout.decode(errors="replace") + run.stderr.decode(errors="replace")
        self.assertEqual(run.returncode, 1, said)
        self.assertIn("unable to listen on the specified port: %d" % service.web_port, said)
        self.assertNotIn("Configuration interface", said)


# KOVA MS's simulator in a run directory, with a receiver slow to start: it waits until the
# service's pages take connections, then PAUSE seconds more, before the simulator itself starts.
# A start that fails there fails long after the pages answer: an address named on the pages
# alone would be named every time.
SLOW_RECEIVER = """
import os, socket, sys, time
if sys.argv[1:2] == ["receiver"]:
    while True:
        try:
            socket.create_connection(("127.0.0.1", %(web_port)d), timeout=1).close()
            break
        except OSError:
            time.sleep(0.1)
    time.sleep(%(pause)d)
os.execv("/usr/bin/python3", ["/usr/bin/python3", "-B", %(simulator)r] + sys.argv[1:])
"""
PAUSE = 3


def bound(sock, port):
    """Whether the socket could be bound to the loopback port just now."""
    try:
        sock.bind(("127.0.0.1", port))
    except OSError:
        return False
    return True


class InterfaceAfterTheStartTest(unittest.TestCase):
    def test_run_sh_names_the_interface_only_after_kova_ms_started(self):
        service = Service()
        self.addCleanup(service.remove)
        # Free ports: the line comes (start() waits for it), and KOVA MS's receiver takes
        # messages by then.
        service.start()
        try:
            self.assertTrue(answers(service.kovams_port), service.tail())
        finally:
            self.assertEqual(0, service.stop())

        simulator = service.path("simulator", "kovams-sim")
        os.rename(simulator, simulator + "-real")
        with open(simulator, "w") as wrapper:
            wrapper.write(SLOW_RECEIVER % {"web_port": service.web_port, "pause": PAUSE,
                                           "simulator": simulator + "-real"})
        with socket.socket() as other:
            other.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            # The receiver of the first start may still be letting go of the port.
            eventually(lambda: bound(other, service.kovams_port), 30, "KOVA MS's port free again")
            other.listen()
            run = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "run.sh")], cwd=SOURCE,
                                 env=service.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=START_SECONDS)
        said = run.stdout.decode(errors="replace") + run.stderr.decode(errors="replace")
        self.assertEqual(run.returncode, 1, said)
        self.assertIn("KOVA MS Receiver could not start:", said)
        self.assertNotIn("Service: Running.", said)
        self.assertNotIn("Configuration interface", said)


if __name__ == "__main__":
    main()
