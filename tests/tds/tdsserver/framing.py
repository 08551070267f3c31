# Packet framing: the 8-byte TDS packet header, reading one whole message (a
# sequence of packets ending with the end-of-message bit) and writing a
# message split into packets of the negotiated size. Knows nothing of tokens.
import struct

PT_SQL_BATCH = 1
PT_RPC = 3
PT_REPLY = 4
PT_ATTENTION = 6
PT_BULK = 7
PT_TRANSACTION = 14
PT_LOGIN7 = 16
PT_PRELOGIN = 18

STATUS_EOM = 0x01
STATUS_RESET = 0x08  # reset connection
STATUS_RESET_SKIPTRAN = 0x10

_HEADER = struct.Struct(">BBHHBB")


class ConnectionClosed(Exception):
    pass


def _recv_exact(sock, n):
    chunks = []
    while n:
        data = sock.recv(n)
        if not data:
            raise ConnectionClosed()
        chunks.append(data)
        n -= len(data)
    return b"".join(chunks)


class Message:
    __slots__ = ("type", "status", "payload")

    def __init__(self, ptype, status, payload):
        self.type = ptype
        self.status = status
        self.payload = payload


def read_message(sock):
    """Reads packets until end-of-message; returns the joined Message."""
    parts = []
    first_status = None
    ptype = None
    while True:
        header = _recv_exact(sock, 8)
        t, status, length, _spid, _pid, _win = _HEADER.unpack(header)
        if length < 8:
            raise ConnectionClosed()
        body = _recv_exact(sock, length - 8) if length > 8 else b""
        if ptype is None:
            ptype = t
            first_status = status
        parts.append(body)
        if status & STATUS_EOM:
            return Message(ptype, first_status, b"".join(parts))


def write_message(sock, ptype, payload, packet_size, spid=51):
    """Sends payload as one message, split into packets of packet_size."""
    room = max(packet_size, 512) - 8
    out = []
    pos = 0
    pid = 1
    n = len(payload)
    while True:
        chunk = payload[pos:pos + room]
        pos += len(chunk)
        last = pos >= n
        out.append(_HEADER.pack(ptype, STATUS_EOM if last else 0, len(chunk) + 8, spid, pid & 0xFF, 0))
        out.append(chunk)
        pid += 1
        if last:
            break
    sock.sendall(b"".join(out))
