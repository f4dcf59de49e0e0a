"""The independent LLP peers of the end-to-end checks, on Debian's python3-hl7.

ReceivingPeer: the peer that "Client 1" (or another client) delivers to. It listens on a given
port of 127.0.0.1, keeps every message as the bytes that came between the frame's marks, and
answers each with python3-hl7's acknowledgement (AA). stop() closes the port and its
connections; start() opens it again.

Sender: one connection to an LLP server that sends messages one at a time, each waiting for its
answer, and keeps every message's control id with the answer's MSA-1 and MSA-2. A connection the
service closes is opened again before the next message (the message in flight is sent again).
"""

import asyncio
import socket
import threading
import time

import hl7
from hl7.mllp import start_hl7_server

START_BLOCK = b"\x0b"
END_BLOCK = b"\x1c\r"


def adt_message(control_id, sender="E2E", padding=0):
    """An ADT^A01 with the control id in MSH-10, segments ending in CR; padding adds a note
    segment of that many bytes."""
    segments = [
        "MSH|^~\\&|%s|SITE|KOVA|HOSP|20261215120000||ADT^A01|%s|P|2.3" % (sender, control_id),
        "EVN|A01|20261215120000",
        "PID|1||%s||Doe^Jane||19700101|F" % control_id,
        "PV1|1|I|WARD^1^1",
    ]
    if padding:
        segments.append("NTE|1||" + "x" * padding)
    return ("\r".join(segments) + "\r").encode("ascii")


def control_id(message):
    """MSH-10 of a message's bytes."""
    fields = message.split(b"\r", 1)[0].split(b"|")
    return fields[9].decode("ascii", "replace") if len(fields) > 9 else ""


class ReceivingPeer:
    def __init__(self, port, code="AA"):
        self.port = port
        self.code = code
        self.messages = []  # bytes, in the order they came
        self.lock = threading.Lock()
        self.loop = None
        self.thread = None
        self.server = None
        self.writers = set()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        ready = threading.Event()
        failure = []

        def run():
            self.loop = asyncio.new_event_loop()
            asyncio.set_event_loop(self.loop)
            try:
                self.server = self.loop.run_until_complete(
                    start_hl7_server(self._answer, host="127.0.0.1", port=self.port, reuse_address=True))
            except OSError as error:
                failure.append(error)
                ready.set()
                self.loop.close()
                return
            ready.set()
            self.loop.run_forever()
            self.loop.close()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        ready.wait(30)
        if failure:
            raise failure[0]

    def stop(self):
        if self.thread is None:
            return

        async def close():
            self.server.close()
            for writer in list(self.writers):
                writer.close()
            await self.server.wait_closed()

        asyncio.run_coroutine_threadsafe(close(), self.loop).result(30)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(30)
        self.thread = None

    async def _answer(self, reader, writer):
        self.writers.add(writer)
        try:
            while True:
                block = await reader.readblock()
                with self.lock:
                    self.messages.append(bytes(block))
                message = hl7.parse(block.decode("utf-8", "replace"))
                writer.writemessage(message.create_ack(ack_code=self.code))
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            self.writers.discard(writer)
            writer.close()

    def received(self):
        with self.lock:
            return list(self.messages)

    def ids(self):
        return [control_id(message) for message in self.received()]


class Sender:
    def __init__(self, port, timeout=60):
        self.port = port
        self.timeout = timeout
        self.socket = None
        self.answers = []  # (control id, MSA-1, MSA-2) in the order sent
        self.reconnects = 0
        self.resent = []  # control ids sent again after a connection was lost

    def close(self):
        if self.socket is not None:
            self.socket.close()
            self.socket = None

    def _connect(self, deadline):
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", self.port), timeout=self.timeout)
                return
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def _read_answer(self):
        data = b""
        while END_BLOCK not in data:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise ConnectionError("the service closed the connection")
            data += chunk
        start = data.find(START_BLOCK)
        return data[start + 1:data.find(END_BLOCK)]

    def send(self, message, reconnect_seconds=120):
        """Sends the message and waits for its answer; returns (MSA-1, MSA-2). A lost connection
        is opened again and the message sent again, for up to reconnect_seconds."""
        deadline = time.monotonic() + reconnect_seconds
        first = True
        while True:
            try:
                if self.socket is None:
                    self._connect(deadline)
                    if not first:
                        self.reconnects += 1
                if not first:
                    self.resent.append(control_id(message))
                first = False
                self.socket.sendall(START_BLOCK + message + END_BLOCK)
                answer = self._read_answer()
                break
            except OSError:
                self.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        msa = [segment for segment in answer.split(b"\r") if segment.startswith(b"MSA|")]
        fields = msa[0].split(b"|") if msa else []
        code = fields[1].decode("ascii", "replace") if len(fields) > 1 else ""
        answered = fields[2].decode("ascii", "replace") if len(fields) > 2 else ""
        self.answers.append((control_id(message), code, answered))
        return code, answered


class StreamingSender(threading.Thread):
    """A Sender on a thread of its own: a message every interval seconds (each waiting for its
    answer) until stop(); ids are prefix-1, prefix-2, ..."""

    def __init__(self, port, prefix, interval=0.02):
        super().__init__(daemon=True)
        self.sender = Sender(port)
        self.prefix = prefix
        self.interval = interval
        self.halt = threading.Event()
        self.sent = 0
        self.error = None

    def run(self):
        try:
            while not self.halt.is_set():
                self.sent += 1
                self.sender.send(adt_message("%s-%d" % (self.prefix, self.sent)))
                self.halt.wait(self.interval)
        except Exception as error:  # reported by stop()
            self.error = error
        finally:
            self.sender.close()

    def stop(self):
        self.halt.set()
        self.join(300)
        if self.error is not None:
            raise self.error
        return self.sender.answers
