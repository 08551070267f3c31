# The connection handshake: the PRELOGIN exchange (encryption: see tls.py) and
# the decoding of the LOGIN7 record (user, password, database, packet size,
# TDS version). The checks and the reply tokens are in session.py.
import struct

PL_VERSION = 0
PL_ENCRYPTION = 1
PL_INSTOPT = 2
PL_THREADID = 3
PL_MARS = 4
PL_TERMINATOR = 0xFF

ENCRYPT_OFF = 0
ENCRYPT_ON = 1
ENCRYPT_NOT_SUP = 2
ENCRYPT_REQ = 3


def parse_prelogin(payload):
    options = {}
    pos = 0
    while pos < len(payload) and payload[pos] != PL_TERMINATOR:
        token, offset, length = struct.unpack_from(">BHH", payload, pos)
        options[token] = payload[offset:offset + length]
        pos += 5
    return options


def prelogin_reply(client_options, encryption=ENCRYPT_NOT_SUP):
    entries = [
        (PL_VERSION, bytes([16, 0, 0x10, 0x7A, 0, 0])),
        (PL_ENCRYPTION, bytes([encryption])),
        (PL_INSTOPT, b"\x00"),
        (PL_THREADID, b""),
        (PL_MARS, b"\x00"),
    ]
    header_len = 5 * len(entries) + 1
    head = bytearray()
    data = bytearray()
    for token, value in entries:
        head += struct.pack(">BHH", token, header_len + len(data), len(value))
        data += value
    head.append(PL_TERMINATOR)
    return bytes(head + data)


def client_wants_encryption(client_options):
    value = client_options.get(PL_ENCRYPTION, b"\x02")
    return bool(value) and value[0] in (ENCRYPT_ON, ENCRYPT_REQ)


def _unscramble(data):
    out = bytearray()
    for b in data:
        b ^= 0xA5
        out.append(((b & 0x0F) << 4) | (b >> 4))
    return bytes(out)


class LoginRecord:
    __slots__ = ("tds_version", "packet_size", "host", "user", "password", "app", "server",
                 "library", "language", "database", "option_flags2", "type_flags")


def parse_login7(payload):
    rec = LoginRecord()
    (_length, version, packet_size, _prog, _pid, _conn, _f1, f2, tflags, _f3, _tz, _lcid) = \
        struct.unpack_from("<IIIIIIBBBBiI", payload, 0)
    rec.tds_version = version
    rec.packet_size = packet_size
    rec.option_flags2 = f2
    rec.type_flags = tflags

    def field(index):
        off, count = struct.unpack_from("<HH", payload, 36 + 4 * index)
        return payload[off:off + 2 * count]

    text = lambda i: field(i).decode("utf-16-le", errors="replace")
    rec.host = text(0)
    rec.user = text(1)
    rec.password = _unscramble(field(2)).decode("utf-16-le", errors="replace")
    rec.app = text(3)
    rec.server = text(4)
    # index 5 is the extension block
    rec.library = text(6)
    rec.language = text(7)
    rec.database = text(8)
    return rec
