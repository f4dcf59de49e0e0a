"""The CPA files that the service writes: one route between two parties, the sending party first."""

from . import xmltree
from .errors import FormatError

RECEIVE_PATH = "/kovams21/receivefile"


class Party:
    """One party of a CPA: its id and the host and port of its endpoint."""

    def __init__(self, party_id, host, port):
        self.party_id = party_id
        self.host = host
        self.port = port


def _endpoint(uri, path):
    # Written as host ":" port "/kovams21/receivefile", with or without a scheme in front.
    rest = uri.split("://", 1)[-1]
    address, slash, tail = rest.partition("/")
    host, colon, port = address.rpartition(":")
    if not colon or not host or not port.isdigit() or "/" + tail != RECEIVE_PATH:
        raise FormatError(path, "the endpoint %r is not host:port%s" % (uri, RECEIVE_PATH))
    return host, int(port)


def read(path):
    """The two parties of the CPA file at path, the sending one first; FormatError when the file
    is not a CPA with two parties that each have an id and an endpoint."""
    root = xmltree.parse_file(path)
    if root.name != "CollaborationProtocolAgreement":
        raise FormatError(path, "the root is %s, not CollaborationProtocolAgreement" % root.name)
    infos = root.find_all("PartyInfo")
    if len(infos) != 2:
        raise FormatError(path, "a CPA names two parties, this one %d" % len(infos))
    parties = []
    for info in infos:
        party_id = info.find("PartyId")
        endpoint = info.find("Endpoint")
        if party_id is None or endpoint is None or "uri" not in endpoint.attributes:
            raise FormatError(path, "a party without PartyId or Endpoint")
        host, port = _endpoint(endpoint.attributes["uri"], path)
        parties.append(Party(party_id.text, host, port))
    return parties
