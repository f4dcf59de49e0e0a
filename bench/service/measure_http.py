"""HTTP: requests per second that wrk gets with "Connection: close" over 1 and 32 connections,
from kova's web server against Debian's nginx with one worker (bench/nginx.conf.in, as
bench/web_bench.sh runs it):
- a 1 KB static file, put into the run directory's web documents, against the same file;
- kova's dashboard.html over the starter configuration (four TSL items), against nginx serving
  a copy of that page fetched once from kova. The load carries the session cookie of that first
  answer, as a browser does: without it every request opens a session, and the rate would depend
  on how many sessions the table holds already.
Both must answer 200 with the expected body before the load starts.
"""

import http.client
import os
import re
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree

from bench_context import SOURCE, wait_until
from e2e_service import free_port

FILE = b"x" * 1024
TURNS = ((1, 1), (32, 4))  # connections, wrk threads (as bench/web_bench.sh)


def get(port, path, headers=None):
    """Status, body and headers of one GET on a connection of its own; None when nothing answers."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path, headers=dict(headers or {}, Connection="close"))
        reply = connection.getresponse()
        return reply.status, reply.read(), reply.headers
    except OSError:
        return None
    finally:
        connection.close()


def documents_directory(bench):
    """The run directory's web documents directory, as WebServerConfiguration.xml names it."""
    settings = ElementTree.parse(bench.service.path("WebServerConfiguration.xml")).getroot()
    return bench.service.path(settings.get("DocumentsDirectory") or "web")


class Nginx:
    """Debian's nginx serving root on a free port, in a directory of its own."""

    def __init__(self, root):
        self.work = tempfile.mkdtemp(prefix="kova-bench-nginx-")
        self.port = free_port()
        with open(os.path.join(SOURCE, "bench", "nginx.conf.in")) as template:
            text = template.read()
        for name, value in (("@WORK@", self.work), ("@PORT@", str(self.port)), ("@ROOT@", root)):
            text = text.replace(name, value)
        configuration = os.path.join(self.work, "nginx.conf")
        with open(configuration, "w") as out:
            out.write(text)
        program = shutil.which("nginx") or "/usr/sbin/nginx"
        self.process = subprocess.Popen([program, "-p", self.work, "-c", configuration],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if not wait_until(lambda: self.process.poll() is not None or get(self.port, "/") is not None, 10) \
                or self.process.poll() is not None:
            try:
                with open(os.path.join(self.work, "error.log"), errors="replace") as log:
                    detail = log.read()[-2000:]
            except OSError:
                detail = ""
            self.stop()
            raise RuntimeError("nginx does not answer on port %d: %s" % (self.port, detail))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def wrk(port, path, connections, threads, seconds, headers=()):
    """Requests per second, and what wrk counted as failed (non-2xx answers, socket errors)."""
    options = [option for header in ("Connection: close",) + tuple(headers) for option in ("-H", header)]
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds] + options +
                         ["http://127.0.0.1:%d%s" % (port, path)],
                         check=True, capture_output=True, text=True, timeout=seconds + 60).stdout
    rate = re.search(r"^Requests/sec:\s*([0-9.]+)", out, re.M)
    if not rate:
        raise RuntimeError("no rate from wrk: %s" % out)
    failed = "; ".join(line.strip() for line in out.splitlines() if re.match(r"\s*(Non-2xx|Socket errors)", line))
    return float(rate.group(1)), failed


def expect(what, answer, check):
    if answer is None or answer[0] != 200 or not check(answer[1]):
        raise RuntimeError("%s: not the expected answer: %r" % (what, answer if answer is None else
                                                                  (answer[0], answer[1][:200])))


def is_dashboard(body):
    return b"<title>KOVA Service: Dashboard</title>" in body and b"Server 1" in body


def compare(bench, what, path, ours, theirs, headers=()):
    seconds = max(1, round(bench.seconds))
    for connections, threads in TURNS:
        ours_rate, ours_failed = wrk(ours, path, connections, threads, seconds, headers)
        theirs_rate, theirs_failed = wrk(theirs, path, connections, threads, seconds, headers)
        failed = "; ".join("%s: %s" % (who, text) for who, text in (("kova", ours_failed), ("nginx", theirs_failed))
                           if text)
        if failed:
            print("  %s, %d connections: %s" % (what, connections, failed), flush=True)
        if ours_rate < 100:
            print("  %s, %d connections: %.1f/s from kova, tens per second: a stall between the pieces of an "
                  "answer (Nagle and delayed ACK)?" % (what, connections, ours_rate), flush=True)
        bench.rate("HTTP %s, %d connection%s (nginx)" % (what, connections, "" if connections == 1 else "s"),
                   ours_rate, theirs_rate, note=failed)


def run(bench):
    web = bench.service.web_port
    static = os.path.join(documents_directory(bench), "file.txt")
    with open(static, "wb") as out:
        out.write(FILE)
    served = tempfile.mkdtemp(prefix="kova-bench-web-")
    try:
        os.chmod(served, 0o755)  # nginx's worker reads as another user
        # Host is "127.0.0.1:<port>" here and from wrk: an address, which the service serves.
        dashboard = get(web, "/dashboard.html")
        expect("kova's dashboard.html", dashboard, is_dashboard)
        cookie = dashboard[2].get("Set-Cookie", "").split(";")[0]
        if not cookie.startswith("SessionID="):
            raise RuntimeError("kova's dashboard.html opened no session")
        for name, body in (("file.txt", FILE), ("dashboard.html", dashboard[1])):
            with open(os.path.join(served, name), "wb") as out:
                out.write(body)
            os.chmod(os.path.join(served, name), 0o644)
        with Nginx(served) as nginx:
            for port in (web, nginx.port):
                expect("file.txt on port %d" % port, get(port, "/file.txt"), lambda body: body == FILE)
            expect("kova's dashboard.html in its session", get(web, "/dashboard.html", {"Cookie": cookie}),
                   is_dashboard)
            expect("nginx's dashboard.html", get(nginx.port, "/dashboard.html"), lambda body: body == dashboard[1])
            compare(bench, "1 KB static file", "/file.txt", web, nginx.port)
            compare(bench, "dashboard.html", "/dashboard.html", web, nginx.port, ["Cookie: " + cookie])
    finally:
        shutil.rmtree(served, ignore_errors=True)
        os.unlink(static)
