"""Delivery: files of a 2 KB ADT message waiting in KOVA MS's receiver incoming directory,
delivered by "Client 1" to the C ACK peer listening on the client's port, files per second from
the moment the client can see them until the peer has answered every one and the directory is
empty; against the C delivery loop (list once per batch, read, send one frame, wait for the ACK,
unlink) doing the same work on the same directory to the same peer. With 1,000 and with 100,000
files waiting.

The client takes a file once it was last written at least 1 s ago and looks again every PollTime
(100 ms) while there is nothing to take. So the files are written and aged in a directory beside
the incoming one, on the same file system, which is then renamed onto the empty incoming
directory: the client finds the whole backlog at once, every file old enough. The clock starts
when the client opens the directory to list it (inotify): as the C loop's, its time holds the
listing and the connection but not the idle wait before its next look, which would be up to
PollTime of a drain of 1,000 that the C loop does in well under that. Stopping and starting the
client or its peer instead would add the service's start, or the client's pause between
connection attempts (its ConnectionTimeOut), to the time.

The C ACK peer's answer ("MSH-9 ACK", "MSA-1 AA") is what the starter configuration's check
(AckEngineQsd, VerificationMode 1, ack_verify.qsd) takes as an acknowledgement: the configuration
stays as it is, and a file given up (renamed to ".Error") fails the measure."""

import ctypes
import os
import select
import stat
import time

import exchange
from bench_context import wait_until

BACKLOGS = (1000, 100000)
# Drains of each backlog, for ours and the reference; the best counts (short ones are noisier).
ROUNDS = {1000: 3, 100000: 1}
# "Client 1" takes the files whose name holds the CpaName of its receiver route.
ROUTE = "Local"
STALL_SECONDS = 60  # no file delivered for this long: the measure fails


def message():
    """A 2 KB ADT message, segments ending in CR."""
    text = ("MSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\r"
            "EVN|A01|20260101120000\r"
            "PID|1||12345^^^HOSP^MR||DOE^JOHN^Q||19700101|M|||1 MAIN ST^^TOWN^ST^12345\r"
            "PV1|1|I|WARD^1^1^HOSP||||1234^SMITH^JANE|||MED||||1|||1234^SMITH^JANE|IN|V1\r")
    note = 1
    while len(text) < 2048 - 80:
        text += "NTE|%d||Admitted for observation; vital signs recorded.\r" % note
        note += 1
    return (text[:2047].ljust(2047, "x") + "\r").encode("ascii")


def run(bench):
    service = bench.service
    incoming = service.path("receiver", "incoming")
    if os.listdir(incoming):
        exchange.reconfigured(service, None)  # what an earlier measure left is not ours to count
    reference = {}
    with bench.peer("ack-server", str(service.client_port)) as peer:
        # Stopped, so that the client does not take the reference's files too.
        service.stop()
        try:
            for files in BACKLOGS:
                for _ in range(ROUNDS[files]):
                    exchange.clear(service)  # what a failed round left
                    drop(incoming, files)
                    before = peer.count()
                    delivered, seconds = bench.deliver(incoming + "/", ROUTE, peer.port)
                    answered = peer.count() - before
                    left = os.listdir(incoming)
                    passed = delivered == files and answered == files and not left
                    if not passed:
                        break
                    reference[files] = max(reference.get(files, 0), files / seconds)
                bench.check("the C delivery loop delivered %d files" % files, passed,
                            "%d delivered, %d answered, %d left" % (delivered, answered, len(left)))
        finally:
            exchange.clear(service)
            service.start()

        staging = service.path("receiver", "incoming.bench")
        try:
            for files in BACKLOGS:
                best = None
                for _ in range(ROUNDS[files]):
                    os.mkdir(staging, stat.S_IMODE(os.stat(incoming).st_mode))
                    drop(staging, files)
                    before = peer.count()
                    with FirstOpen(staging) as looked:
                        os.rename(staging, incoming)  # replaces the empty directory
                        seconds, detail = drain(peer, before, files, incoming, looked)
                    if seconds is None:
                        break
                    best = max(best or 0, files / seconds)
                bench.check("Client 1 delivered %d files" % files, seconds is not None, detail)
                if seconds is None:
                    break  # the files left are the service log's to explain
                if files in reference:
                    bench.rate("delivery, %d files waiting" % files, best, reference[files])
        finally:
            if os.path.isdir(staging):
                for name in os.listdir(staging):
                    os.unlink(os.path.join(staging, name))
                os.rmdir(staging)
            if os.listdir(incoming):
                exchange.reconfigured(service, None)


def drop(directory, files):
    """Writes the files, then waits until the last one is old enough for the client. They are
    synced first, as KOVA MS's receiver syncs its files, so that no write-back falls into the time
    measured."""
    body = message()
    for number in range(files):
        with open(os.path.join(directory, "%s.%06d" % (ROUTE, number)), "wb") as out:
            out.write(body)
    os.sync()
    last = os.stat(os.path.join(directory, "%s.%06d" % (ROUTE, files - 1))).st_mtime
    time.sleep(max(0.0, last + 1.1 - time.time()))


class FirstOpen:
    """The moment a directory (or a file in it) is first opened, from an inotify watch: poll()
    waits up to its timeout for it, once seen it only sleeps."""

    IN_OPEN = 0x20

    def __init__(self, directory):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(directory), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify on %s" % directory)
        self.when = None

    def poll(self, timeout):
        if self.when is not None:
            time.sleep(timeout)
        elif select.select([self.fd], [], [], timeout)[0]:
            self.when = time.monotonic()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        os.close(self.fd)


def drain(peer, before, files, incoming, looked):
    """Seconds from the client's first look until the peer answered the files and the directory
    is empty (None when the delivery stalls or leaves files, ".Error" ones given up), and what
    was seen."""
    answered = 0
    progress = time.monotonic()
    while answered < files:
        looked.poll(0.002)
        now = peer.count() - before
        if now > answered:
            answered, progress = now, time.monotonic()
        elif time.monotonic() - progress > STALL_SECONDS:
            break
    emptied = answered >= files and wait_until(lambda: not os.listdir(incoming), STALL_SECONDS, step=0.002)
    delivered = emptied and answered == files and looked.when is not None
    seconds = time.monotonic() - looked.when if delivered else None
    left = os.listdir(incoming)
    given_up = [name for name in left if ".Error" in name]
    return seconds, "%d answered, %d left, %d given up (.Error)" % (answered, len(left), len(given_up))
