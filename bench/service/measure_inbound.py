"""Inbound road with files: LLP round trips per second of the C load client at 1 and 32
connections against "Server 1" (with AckEngineNoQsd, then with the engine library and
autoack.qsd as the starter configuration has it), against the C epoll ACK peer and against the C
peer that does the same file work before each ACK (write, fsync and rename both files, fsync both
directories) in a directory of the run directory's file system.

Each turn of ours starts with clean exchange directories and KOVA MS's sender stand-in paused (see
exchange.PausedSender); afterwards the descriptors and payloads the turn wrote are counted: every
ACK must stand for a message handed to KOVA MS. The service ends with its starter configuration."""

import os
import shutil
import time

import e2e_peers
import exchange
from bench_context import wait_until

CONNECTIONS = (1, 32)
ENGINES = ("AckEngineNoQsd", "AckEngineQsd")


def run(bench):
    service = bench.service
    saved = service.configuration()
    reference = {}
    file_reference = {}
    with bench.peer("ack-server") as peer:
        for connections in CONNECTIONS:
            reference[connections] = answered(bench, "the C ACK peer", peer.port, connections)
    work = os.path.join(service.directory, "file-peer")
    try:
        for connections in CONNECTIONS:
            for where in ("outgoing", "descriptors"):
                os.makedirs(os.path.join(work, where))
            with bench.peer("file-server", work) as peer:
                file_reference[connections] = answered(bench, "the C file peer", peer.port, connections)
            written = len(os.listdir(os.path.join(work, "descriptors")))
            bench.check("the C file peer wrote a descriptor per ACK (%d connections)" % connections,
                        written >= acknowledged(bench, file_reference[connections]), "%d descriptors" % written)
            shutil.rmtree(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    try:
        for engine in ENGINES:
            if engine == "AckEngineQsd":
                exchange.restored(service, saved)  # the starter configuration's engine
            else:
                exchange.reconfigured(service, lambda configuration: without_definition(configuration, engine))
            check_answer(bench, engine)
            for connections in CONNECTIONS:
                if connections != CONNECTIONS[0]:
                    exchange.reconfigured(service, None)
                with exchange.PausedSender(service):
                    ours = answered(bench, "Server 1 (%s)" % engine, service.server_port, connections)
                    check_handed_over(bench, engine, connections, ours)
                name = "inbound, %s, %d connection%s" % (engine, connections, "" if connections == 1 else "s")
                bench.rate(name + ", against the C file peer", ours, file_reference[connections])
                bench.rate(name + ", against the C ACK peer", ours, reference[connections])
    finally:
        if service.configuration() != saved or any(exchange.files(service, *where)
                                                   for where in exchange.DIRECTORIES):
            exchange.restored(service, saved)


def answered(bench, who, port, connections):
    """The load client's round trips per second; a turn without any is a failure, not a figure."""
    rate = bench.load(port, connections)
    if rate <= 0:
        raise RuntimeError("%s answered nothing in %.0f s at %d connections" % (who, bench.seconds, connections))
    return rate


def acknowledged(bench, rate):
    """The fewest ACKs the load client can have counted at that rate: it ends a turn once its
    time is over, so the turn lasted at least bench.seconds (the rate is printed to 0.1)."""
    return int(rate * bench.seconds) - 1


def without_definition(configuration, engine):
    """Server 1's AckGeneration as the service writes an engine that reads no definition file."""
    for server in configuration.find("ServerList").findall("Server"):
        if server.get("Name") == "Server 1":
            generation = server.find("AckGeneration")
            generation.set("TRE:PolymorphicType", engine)
            for name in ("GenerationQsdFileName", "VerificationQsdFileName"):
                generation.attrib.pop(name, None)
            return
    raise RuntimeError("the configuration has no Server 1")


def check_answer(bench, engine):
    """One message of the load client's kind must be answered with an ACK naming it: the load
    client counts any frame, a NACK too."""
    sender = e2e_peers.Sender(bench.service.server_port, timeout=30)
    try:
        code, answered_id = sender.send(e2e_peers.adt_message("BENCH-PROBE", sender="KOVA"), reconnect_seconds=30)
    finally:
        sender.close()
    bench.check("Server 1 (%s) answers with an ACK" % engine, (code, answered_id) == ("AA", "BENCH-PROBE"),
                "MSA-1 %s, MSA-2 %s" % (code, answered_id))


def check_handed_over(bench, engine, connections, rate):
    """Every ACK of the turn stands for a payload and its descriptor in KOVA MS's sender
    directories (KOVA MS's sender is paused: nothing has taken them yet). Messages the load
    client left in flight may still be written after the turn: their count settles first."""
    def handed():
        descriptors = exchange.files(bench.service, "sender", "filedescriptors")
        return sorted(descriptors), set(exchange.files(bench.service, "sender", "outgoing"))

    last = [None]

    def settled():
        now, last[0] = last[0], handed()
        return now == last[0]

    wait_until(settled, 10, step=0.2)
    descriptors, payloads = last[0]
    lacking = [name for name in descriptors if name[:-len(".xml")] not in payloads]
    least = acknowledged(bench, rate)
    bench.check("Server 1 (%s) handed a message to KOVA MS per ACK (%d connections)" % (engine, connections),
                len(descriptors) >= least and not lacking,
                "%d descriptors (at least %d ACKs), %d without their payload" % (len(descriptors), least, len(lacking)))
