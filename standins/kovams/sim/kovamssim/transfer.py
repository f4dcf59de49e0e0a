"""The HTTP exchange between the sender and a receiver: one HTTP/1.0 POST per file, with the
sending party and the file's name in headers (percent-encoded, so any byte passes)."""

import socket
import urllib.parse

PARTY_HEADER = "X-KOVA-MS-Party-Id"
FILE_HEADER = "X-KOVA-MS-File-Name"


def encode(value):
    return urllib.parse.quote(value.encode("utf-8", "surrogateescape"), safe="")


def decode(value):
    return urllib.parse.unquote_to_bytes(value).decode("utf-8", "surrogateescape")


def post(host, port, path, party_id, file_name, body, connect_timeout, read_timeout):
    """Sends the body and returns the status code of the answer; OSError when the receiver
    cannot be reached or answers nothing that HTTP would."""
    head = (
        "POST %s HTTP/1.0\r\n"
        "Host: %s:%d\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Length: %d\r\n"
        "%s: %s\r\n"
        "%s: %s\r\n"
        "\r\n" % (path, host, port, len(body), PARTY_HEADER, encode(party_id), FILE_HEADER, encode(file_name))
    )
    with socket.create_connection((host, port), timeout=connect_timeout) as connection:
        connection.settimeout(read_timeout)
        connection.sendall(head.encode("latin-1") + body)
        # The whole answer, up to the receiver's close: leaving early would cut its write short.
        answer = b""
        while len(answer) < 65536:
            chunk = connection.recv(4096)
            if not chunk:
                break
            answer += chunk
    words = answer.split(b"\r\n", 1)[0].split()
    if len(words) < 2 or not words[0].startswith(b"HTTP/") or not words[1].isdigit():
        raise OSError("the receiver's answer is not HTTP")
    return int(words[1])
