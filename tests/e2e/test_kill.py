"""Check 4, kill -9 durability: while a sender streams to "Server 1" and the forms change a client
and a sender route in a loop, kova gets SIGKILL at a random moment and is started again with
scripts/run.sh, for --rounds rounds; the kills are spread over --seconds of streaming.

After each kill: no file under a final name in KOVA MS's directories is partial. After each
restart: Configuration.xml loads, holds for each changed field the value last saved (or the one
in flight at the kill), the forms show what it holds, and KOVA MS's route map and CPA files agree
with it. Over the whole run: no record id is placed twice (every name the service gives a
descriptor or a payload is watched with inotify, so none is missed however soon KOVA MS takes it
away), and every message that got its ACK reaches the receiving peer.
"""

import ctypes
import ctypes.util
import html.parser
import http.client
import http.cookiejar
import os
import random
import select
import signal
import struct
import sys
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import e2e_peers
import e2e_service
from e2e_service import Service, eventually, summary

sys.path.insert(0, os.path.join(e2e_service.SOURCE, "standins", "kovams", "sim"))
sys.path.insert(0, os.path.join(e2e_service.SOURCE, "tests", "pages", "browser"))
from kovamssim import cpa, exchange, linefile  # noqa: E402 (the stand-ins' own readers)
from kovamssim.errors import FormatError  # noqa: E402
from kova_site import starter_entries_module  # noqa: E402

DELIVERY_SECONDS = 180
IDLE_SECONDS = 60
# Sends go on over a restart, which a sanitizer build on a busy machine makes slow.
RECONNECT_SECONDS = e2e_service.START_SECONDS + 60

CLIENT_FORM = "editDecryptor.html?Action=Modify&Index=1"
ROUTE_FORM = "editSenderRoute.html?Action=Modify&Index=1"

# The directories where the service and KOVA MS hand each other files, and what each holds.
EXCHANGE = (("sender/outgoing", "payload"), ("sender/filedescriptors", "descriptor"),
            ("sender/processed", "descriptor"), ("sender/filesend_acks", "acknowledgement"),
            ("receiver/incoming", "payload"))
# Where each record id gets its names: "<route>.<id>" and "<route>.<id>.xml".
NAMED = ("sender/outgoing", "sender/filedescriptors")


class PatientSender(e2e_peers.Sender):
    def send(self, message, reconnect_seconds=RECONNECT_SECONDS):
        return super().send(message, reconnect_seconds)


class NameWatch(threading.Thread):
    """Counts every name moved into the watched directories (the service places its files by
    renaming them), from inotify; an overflowed queue is remembered, as names may then be lost."""

    IN_MOVED_TO = 0x80
    IN_CREATE = 0x100
    IN_Q_OVERFLOW = 0x4000
    HEADER = struct.Struct("iIII")

    def __init__(self, directories):
        super().__init__(daemon=True)
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.directories = {}
        for directory in directories:
            wd = libc.inotify_add_watch(self.fd, directory.encode(), self.IN_MOVED_TO | self.IN_CREATE)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + directory)
            self.directories[wd] = directory
        self.wake, self.woken = os.pipe()
        self.lock = threading.Lock()
        self.names = {}  # (directory, name): times placed
        self.overflowed = False

    def run(self):
        while True:
            ready, _, _ = select.select([self.fd, self.wake], [], [])
            if self.fd in ready:
                self._read()
            if self.wake in ready:
                return

    def _read(self):
        data = os.read(self.fd, 1 << 16)
        at = 0
        while at < len(data):
            wd, mask, _, length = self.HEADER.unpack_from(data, at)
            name = data[at + self.HEADER.size:at + self.HEADER.size + length].rstrip(b"\0").decode("utf-8", "replace")
            at += self.HEADER.size + length
            with self.lock:
                if mask & self.IN_Q_OVERFLOW:
                    self.overflowed = True
                elif wd in self.directories and not name.startswith("."):
                    key = (self.directories[wd], name)
                    self.names[key] = self.names.get(key, 0) + 1

    def stop(self):
        os.write(self.woken, b"x")
        self.join(30)
        for fd in (self.fd, self.wake, self.woken):
            os.close(fd)

    def placed_twice(self):
        with self.lock:
            return sorted(key for key, count in self.names.items() if count > 1)

    def count(self, directory):
        with self.lock:
            return sum(1 for (where, _) in self.names if where == directory)


class FormFields(html.parser.HTMLParser):
    """The values a form's page posts: its inputs and the selected option of each select."""

    def __init__(self, text):
        super().__init__()
        self.values = {}
        self.select = None
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "input" and attributes.get("name") and attributes.get("type") != "submit":
            self.values[attributes["name"]] = attributes.get("value") or ""
        elif tag == "select":
            self.select = attributes.get("name")
        elif tag == "option" and self.select and ("selected" in attributes or self.select not in self.values):
            self.values[self.select] = attributes.get("value") or ""

    def handle_endtag(self, tag):
        if tag == "select":
            self.select = None


class FormChanger(threading.Thread):
    """Saves, in turn, one field of the client form and one of the sender route form, each
    alternating between two values, as a browser posts them (the page's cookie and form token).
    pause() waits until no post is under way; resume() goes on with the values found saved."""

    def __init__(self, service, fields):
        super().__init__(daemon=True)
        self.service = service
        self.fields = fields  # {(page, field): (value, other value)}
        self.lock = threading.Lock()
        self.saved = {key: values[0] for key, values in fields.items()}  # last save answered
        self.in_flight = {}  # key: value posted, not yet answered
        self.running = threading.Event()
        self.running.set()
        self.idle = threading.Event()
        self.halt = threading.Event()
        self.saves = 0
        self.failures = 0
        self.error = None

    def run(self):
        opener = None
        keys = sorted(self.fields)
        turn = 0
        try:
            while not self.halt.is_set():
                if not self.running.is_set():
                    opener = None  # a new service knows no session
                    self.idle.set()
                    self.running.wait(1)
                    continue
                self.idle.clear()
                if opener is None:
                    opener = urllib.request.build_opener(
                        urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
                key = keys[turn % len(keys)]
                turn += 1
                if not self._save(opener, key):
                    opener = None
                    self.failures += 1
                    self.halt.wait(0.2)
        except Exception as error:  # reported by stop()
            self.error = error
        finally:
            self.idle.set()

    def _save(self, opener, key):
        page, field = key
        try:
            with opener.open(self.service.url(page), timeout=30) as reply:
                values = FormFields(reply.read().decode("utf-8", "replace")).values
            with self.lock:
                value = [v for v in self.fields[key] if v != self.saved[key]][0]
                self.in_flight[key] = value
            values[field] = value
            values["Submit"] = "Save"
            body = urllib.parse.urlencode(values).encode("utf-8")
            with opener.open(self.service.url(page), data=body, timeout=30) as reply:
                reply.read()
                done = "dashboard.html" in reply.url
        except (OSError, urllib.error.URLError, http.client.HTTPException):
            return False
        if done:
            with self.lock:
                self.saved[key] = value
                del self.in_flight[key]
                self.saves += 1
        return done

    def pause(self):
        self.running.clear()
        self.idle.clear()
        if not self.idle.wait(IDLE_SECONDS):
            raise AssertionError("a form post still under way %d s after the kill" % IDLE_SECONDS)

    def allowed(self, key):
        """The values the saved file may hold for key: the last one saved, and one in flight."""
        with self.lock:
            return {self.saved[key]} | ({self.in_flight[key]} if key in self.in_flight else set())

    def resume(self, found):
        with self.lock:
            self.saved = dict(found)
            self.in_flight = {}
        self.running.set()

    def stop(self):
        self.halt.set()
        self.running.set()
        self.join(120)
        if self.error is not None:
            raise self.error


def end_strays(run_dir):
    """Ends, by process id, whatever still runs from the run directory (KOVA MS's stand-ins
    outlive a killed kova)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as text:
                command = text.read()
        except OSError:
            continue
        if run_dir.encode() + b"/" in command:
            try:
                os.kill(int(entry), signal.SIGTERM)
            except OSError:
                pass


class KillTest(unittest.TestCase):
    def setUp(self):
        self.seed = int(os.environ.get("KOVA_E2E_SEED", time.time_ns() % 1000000))
        self.random = random.Random(self.seed)
        print("kill check: seed %d (KOVA_E2E_SEED repeats the moments)" % self.seed, flush=True)
        self.service = Service()
        self.addCleanup(self.service.remove)
        self.addCleanup(end_strays, self.service.run_dir)
        self.addCleanup(self.service.stop)
        self.service.start()
        self.peer = e2e_peers.ReceivingPeer(self.service.client_port)
        self.peer.start()
        self.addCleanup(self.peer.stop)
        self.watch = NameWatch([self.service.path(d) for d in NAMED])
        self.watch.start()
        self.addCleanup(self.watch.stop)

    # -- reading the run directory ----------------------------------------------------------

    def saved_configuration(self):
        starter = starter_entries_module(self.service.run_dir)
        return starter.read(self.service.path("Configuration.xml"))

    def saved_values(self, configuration, keys):
        client = configuration.find("ClientList/Client")
        route = configuration.find("KovaMs/Sender/SenderRoute")
        element = {CLIENT_FORM: client, ROUTE_FORM: route}
        return {(page, field): element[page].get(field) for page, field in keys}

    def form_values(self, page):
        return FormFields(self.service.get(page)[1].decode("utf-8", "replace")).values

    def check_exchange_files(self, round_):
        """No file under a final name in the exchange directories is partial; returns how many
        were looked at."""
        seen = 0
        for directory, kind in EXCHANGE:
            path = self.service.path(directory)
            for name in os.listdir(path):
                if name.startswith("."):
                    continue
                try:
                    with open(os.path.join(path, name), "rb") as file:
                        data = file.read()
                except FileNotFoundError:
                    continue  # taken away meanwhile by KOVA MS, which outlives the kill
                seen += 1
                where = "round %d: %s/%s" % (round_, directory, name)
                if kind == "payload":
                    self.assertTrue(data.startswith(b"MSH|"), "%s is not a message: %r" % (where, data[:80]))
                    self.assertEqual(data, e2e_peers.adt_message(e2e_peers.control_id(data)),
                                     "%s is not the message as sent" % where)
                elif kind == "descriptor":
                    members = exchange.read_descriptor(data, where)
                    self.assertTrue(members.get("payloadFile") and members.get("routeInfo"),
                                    "%s names no payload or route: %r" % (where, members))
                else:
                    self.assertIn(b"</acknowledgement>", data, "%s is partial" % where)
        return seen

    def check_kovams_files(self, configuration):
        """KOVA MS's route map and CPA files agree with the routes saved."""
        sender = configuration.find("KovaMs/Sender")
        routes = linefile.read_route_map(self.service.path("sender", "routemap.xml"))
        for route in sender.findall("SenderRoute"):
            name = route.get("CpaName")
            self.assertEqual(routes.get(name), name, "the route map's route %s" % name)
            sending, receiving = cpa.read(self.service.path("sender", "CPA", name + ".xml"))
            self.assertEqual((sending.party_id, receiving.party_id, receiving.host, receiving.port),
                             (sender.get("MyPartyId"), route.get("ReceiverPartyId"), route.get("ReceiverDomain"),
                              int(route.get("ReceiverPort"))), "the CPA of %s" % name)
        self.assertEqual(sorted(routes), sorted(r.get("CpaName") for r in sender.findall("SenderRoute")))
        receiver = configuration.find("KovaMs/Receiver")
        for route in receiver.findall("ReceiverRoute"):
            name = route.get("CpaName")
            sending, receiving = cpa.read(self.service.path("receiver", "CPA", name + ".xml"))
            self.assertEqual((sending.party_id, sending.host, sending.port, receiving.party_id),
                             (route.get("SenderPartyId"), route.get("SenderDomain"), int(route.get("SenderPort")),
                              receiver.get("MyPartyId")), "the receiver's CPA of %s" % name)

    # -- the check --------------------------------------------------------------------------

    def test_kills_lose_no_acknowledged_message_no_saved_change_and_reuse_no_record_id(self):
        try:
            self.check_kills()
        except BaseException:
            # Told before the clean-up removes the run directory.
            sys.stderr.write("\nseed %d; the service's logs at the failure:%s\n" % (self.seed, self.service.tail()))
            raise

    def check_kills(self):
        service = self.service
        start = self.saved_configuration()
        keys = [(CLIENT_FORM, "RetryCount"), (ROUTE_FORM, "ReceiverPartyId")]
        first = self.saved_values(start, keys)
        fields = {key: (first[key], str(int(first[key]) + 1) if first[key].isdigit() else first[key] + "-b")
                  for key in keys}
        streamer = e2e_peers.StreamingSender(service.server_port, "K")
        streamer.sender = PatientSender(service.server_port)
        changer = FormChanger(service, fields)
        streamer.start()
        changer.start()
        in_flight_at_kill = 0
        exchange_files = 0
        try:
            spacing = max(1.0, e2e_service.SECONDS / e2e_service.ROUNDS)
            for round_ in range(1, e2e_service.ROUNDS + 1):
                acknowledged = len(streamer.sender.answers)
                # Streaming and saving go on for a while before the kill, at least until a
                # message got through since the restart.
                time.sleep(self.random.uniform(0.3, spacing))
                eventually(lambda: len(streamer.sender.answers) > acknowledged, RECONNECT_SECONDS,
                           "an ACK in round %d" % round_, service.tail)
                service.kill()
                changer.pause()
                exchange_files += self.check_exchange_files(round_)
                allowed = {key: changer.allowed(key) for key in keys}
                in_flight_at_kill += sum(len(values) > 1 for values in allowed.values())

                service.start()
                configuration = self.saved_configuration()  # it loads
                found = self.saved_values(configuration, keys)
                for key in keys:
                    self.assertIn(found[key], allowed[key], "round %d: %s of %s" % (round_, key[1], key[0]))
                    self.assertEqual(self.form_values(key[0]).get(key[1]), found[key],
                                     "round %d: the form shows what was saved" % round_)
                eventually(lambda: self.kovams_files_agree(configuration), 60,
                           "round %d: KOVA MS's files agree with the saved routes" % round_,
                           lambda: self.kovams_files_disagreement(configuration))
                changer.resume(found)
        finally:
            changer.stop()
            answers = streamer.stop()

        acknowledged = {sent for sent, code, answered in answers if code == "AA" and answered == sent}
        naks = [answer for answer in answers if answer[1] != "AA"]

        def missing():
            return acknowledged - set(self.peer.ids())

        eventually(lambda: not missing(), DELIVERY_SECONDS, "every acknowledged message at the peer",
                   lambda: ": %d missing, e.g. %s%s" % (len(missing()), sorted(missing())[:10], service.tail()))
        received = self.peer.ids()
        self.assertFalse(self.watch.overflowed, "inotify lost names: record ids not all seen")
        self.assertEqual(self.watch.placed_twice(), [], "record ids placed twice")
        self.assertEqual(naks, [], "negative acknowledgements")
        self.assertGreater(changer.saves, 0, "no change was saved")
        summary("kill", rounds=e2e_service.ROUNDS, sent=streamer.sent, acknowledged=len(acknowledged),
                delivered=len(acknowledged & set(received)), duplicates=len(received) - len(set(received)),
                lost=len(missing()), record_ids=self.watch.count(self.service.path("sender/filedescriptors")),
                resent=len(streamer.sender.resent), saves=changer.saves, changes_in_flight=in_flight_at_kill,
                exchange_files_checked=exchange_files, seed=self.seed)

    def kovams_files_agree(self, configuration):
        return self.kovams_files_disagreement(configuration) == ""

    def kovams_files_disagreement(self, configuration):
        try:
            self.check_kovams_files(configuration)
        except (AssertionError, FormatError, OSError) as error:
            return ": %s" % error
        return ""


if __name__ == "__main__":
    e2e_service.main(default_rounds=3, default_seconds=9)
