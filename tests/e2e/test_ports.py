"""A first start of the service on a port that another program took after the suite picked it:
the start is made again on new ports, and the service runs on them. When another web server holds
the configuration interface's port, scripts/run.sh ends with the service's exit code and does
not name the interface as this service's."""

import contextlib
import http.server
import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_service import SOURCE, START_SECONDS, Service, answers, main  # noqa: E402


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


if __name__ == "__main__":
    main()
