# Decoding requests: the ALL_HEADERS block, SQL batch text, RPC requests (one
# or several procedure calls, by name or by procedure id, with typed
# parameters) and transaction manager requests.
import datetime
import decimal
import struct
import uuid

from .procedures import Param
from .sqltypes import EXACT, NStr, SqlType, MAX
from .temporal import Moment, TICKS_PER_SECOND, datetime_ticks
from .tokens import TDS72

PROC_IDS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
            5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch", 8: "sp_cursoroption",
            9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec",
            14: "sp_prepexecrpc", 15: "sp_unprepare"}

_DAY1 = datetime.date(1, 1, 1).toordinal()
_DAY1900 = datetime.date(1900, 1, 1).toordinal()


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        b = self.data[self.pos:self.pos + n]
        if len(b) < n:
            raise ValueError("request ends early")
        self.pos += n
        return b

    def u8(self):
        v = self.data[self.pos]
        self.pos += 1
        return v

    def u16(self):
        v = struct.unpack_from("<H", self.data, self.pos)[0]
        self.pos += 2
        return v

    def u32(self):
        v = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return v

    def i32(self):
        v = struct.unpack_from("<i", self.data, self.pos)[0]
        self.pos += 4
        return v

    def u64(self):
        v = struct.unpack_from("<Q", self.data, self.pos)[0]
        self.pos += 8
        return v

    def b_varchar(self):
        n = self.u8()
        return self.take(2 * n).decode("utf-16-le")

    def at_end(self):
        return self.pos >= len(self.data)


def skip_all_headers(payload, version):
    """Offset of the request body after ALL_HEADERS (TDS 7.2 and later)."""
    if version >= TDS72 and len(payload) >= 4:
        total = struct.unpack_from("<I", payload, 0)[0]
        if 4 <= total <= len(payload):
            return total
    return 0


def batch_text(payload, version):
    return payload[skip_all_headers(payload, version):].decode("utf-16-le", errors="replace")


class RpcCall:
    __slots__ = ("proc", "params", "options")

    def describe(self):
        parts = []
        for p in self.params:
            v = p.value
            text = "NULL" if v is None else (repr(v) if not isinstance(v, str) else "N'%s'" % v.replace("'", "''"))
            parts.append(("%s=" % p.name if p.name else "") + text + (" OUTPUT" if p.output else ""))
        return "%s %s" % (self.proc, ", ".join(parts))


def parse_rpc(payload, version):
    r = Reader(payload, skip_all_headers(payload, version))
    calls = []
    while not r.at_end():
        call = RpcCall()
        n = r.u16()
        if n == 0xFFFF:
            pid = r.u16()
            call.proc = PROC_IDS.get(pid, "proc#%d" % pid)
        else:
            call.proc = r.take(2 * n).decode("utf-16-le")
        call.options = r.u16()
        call.params = []
        while not r.at_end():
            b = r.data[r.pos]
            if b in (0x80, 0xFF, 0xFE):  # batch separators between calls
                r.pos += 1
                break
            name = r.b_varchar()
            status = r.u8()
            sqltype, value = read_typed_value(r)
            call.params.append(Param(name or None, value, sqltype, bool(status & 1)))
        calls.append(call)
    return calls


def _read_collation(r):
    return r.take(5)


def read_typed_value(r):
    """Reads TYPE_INFO and the value that follows it (an RPC parameter)."""
    return read_value(r, read_type_info(r))


_FIXED = {0x30: ("tinyint", 1), 0x32: ("bit", 1), 0x34: ("smallint", 2), 0x38: ("int", 4), 0x7F: ("bigint", 8),
          0x3B: ("real", 4), 0x3E: ("float", 8), 0x3C: ("money", 8), 0x7A: ("smallmoney", 4),
          0x3D: ("datetime", 8), 0x3A: ("smalldatetime", 4)}
_VAR_NAMES = {0xA7: "varchar", 0xAF: "char", 0xE7: "nvarchar", 0xEF: "nchar", 0xA5: "varbinary", 0xAD: "binary"}


def read_type_info(r):
    """TYPE_INFO (of a parameter or of a COLMETADATA column): (token, declared SqlType, extra)."""
    t = r.u8()
    if t in _FIXED:
        return t, SqlType(_FIXED[t][0]), None
    if t == 0x1F:  # NULL type
        return t, SqlType("int"), None
    if t in (0x26, 0x68, 0x6D, 0x6E, 0x6F):
        maxlen = r.u8()
        name = {0x26: {1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}.get(maxlen, "int"), 0x68: "bit",
                0x6D: "float" if maxlen == 8 else "real", 0x6E: "money" if maxlen == 8 else "smallmoney",
                0x6F: "datetime" if maxlen == 8 else "smalldatetime"}[t]
        return t, SqlType(name), maxlen
    if t in (0x6A, 0x6C, 0x37, 0x3F):
        r.u8()
        prec = r.u8()
        scale = r.u8()
        return t, SqlType("decimal" if t in (0x6A, 0x37) else "numeric", 0, prec, scale), None
    if t == 0x24:
        r.u8()
        return t, SqlType("uniqueidentifier"), None
    if t == 0x28:
        return t, SqlType("date"), None
    if t in (0x29, 0x2A, 0x2B):
        scale = r.u8()
        return t, SqlType({0x29: "time", 0x2A: "datetime2", 0x2B: "datetimeoffset"}[t], 0, 0, scale), None
    if t in _VAR_NAMES:
        maxlen = r.u16()
        if t in (0xA7, 0xAF, 0xE7, 0xEF):
            _read_collation(r)
        unicode = t in (0xE7, 0xEF)
        length = MAX if maxlen == 0xFFFF else (maxlen // 2 if unicode else maxlen)
        return t, SqlType(_VAR_NAMES[t], length), maxlen
    if t in (0x23, 0x63, 0x22):
        r.u32()
        if t != 0x22:
            _read_collation(r)
        return t, SqlType({0x23: "text", 0x63: "ntext", 0x22: "image"}[t]), None
    if t == 0xF1:
        present = r.u8()
        if present:
            r.b_varchar()
            r.b_varchar()
            n = r.u16()
            r.take(2 * n)
        return t, SqlType("xml"), None
    raise ValueError("unsupported parameter type 0x%02X" % t)


def read_value(r, info, in_row=False):
    """(SqlType, value) of one value of a type read by read_type_info.
    in_row: a text/ntext/image value of a bulk-load row, behind its text pointer."""
    t, st, extra = info
    if t in _FIXED:
        return st, _decode_fixed(st.name, r.take(_FIXED[t][1]))
    if t == 0x1F:
        return st, None
    if t in (0x26, 0x68, 0x6D, 0x6E, 0x6F):
        n = r.u8()
        if n == 0:
            return st, None
        data = r.take(n)
        name = st.name
        if t == 0x26:
            name = {1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}[n]
        elif t == 0x6D:
            name = "float" if n == 8 else "real"
        elif t == 0x6E:
            name = "money" if n == 8 else "smallmoney"
        elif t == 0x6F:
            name = "datetime" if n == 8 else "smalldatetime"
        return SqlType(name), _decode_fixed(name, data)
    if t in (0x6A, 0x6C, 0x37, 0x3F):
        n = r.u8()
        if n == 0:
            return st, None
        data = r.take(n)
        magnitude = int.from_bytes(data[1:], "little")
        v = decimal.Decimal(magnitude).scaleb(-st.scale, EXACT)
        return st, (v if data[0] == 1 else -v)
    if t == 0x24:
        n = r.u8()
        return st, (uuid.UUID(bytes_le=r.take(16)) if n == 16 else None)
    if t == 0x28:
        n = r.u8()
        if n == 0:
            return st, None
        days = int.from_bytes(r.take(3), "little")
        return st, Moment(datetime.date.fromordinal(days + _DAY1), 0)
    if t in (0x29, 0x2A, 0x2B):
        scale = st.scale
        n = r.u8()
        if n == 0:
            return st, None
        data = r.take(n)
        tlen = 3 if scale <= 2 else (4 if scale <= 4 else 5)
        ticks = int.from_bytes(data[:tlen], "little") * 10 ** (7 - scale)
        if t == 0x29:
            return st, Moment(None, ticks)
        days = int.from_bytes(data[tlen:tlen + 3], "little")
        d = datetime.date.fromordinal(days + _DAY1)
        if t == 0x2A:
            return st, Moment(d, ticks)
        offset = struct.unpack("<h", data[tlen + 3:tlen + 5])[0]
        ticks += offset * 60 * TICKS_PER_SECOND
        day = 86400 * TICKS_PER_SECOND
        while ticks < 0:
            ticks += day
            d -= datetime.timedelta(days=1)
        while ticks >= day:
            ticks -= day
            d += datetime.timedelta(days=1)
        return st, Moment(d, ticks, offset)
    if t in _VAR_NAMES:
        if extra == 0xFFFF:
            data = _read_plp(r)
        else:
            n = r.u16()
            data = None if n == 0xFFFF else r.take(n)
        if data is None:
            return st, None
        if t in (0xA5, 0xAD):
            return st, bytes(data)
        if t in (0xE7, 0xEF):
            return st, NStr(data.decode("utf-16-le", errors="replace"))
        return st, data.decode("cp1252", errors="replace")
    if t in (0x23, 0x63, 0x22):
        if in_row:
            pointer = r.u8()
            if pointer == 0:
                return st, None
            r.take(pointer + 8)  # text pointer and timestamp
        n = r.i32()
        if n < 0:
            return st, None
        data = r.take(n)
        if t == 0x22:
            return st, bytes(data)
        if t == 0x63:
            return st, NStr(data.decode("utf-16-le", errors="replace"))
        return st, data.decode("cp1252", errors="replace")
    if t == 0xF1:
        data = _read_plp(r)
        return st, (None if data is None else NStr(data.decode("utf-16-le", errors="replace")))
    raise ValueError("unsupported parameter type 0x%02X" % t)


def _read_plp(r):
    total = r.u64()
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    chunks = []
    while True:
        n = r.u32()
        if n == 0:
            break
        chunks.append(r.take(n))
    return b"".join(chunks)


def _decode_fixed(name, data):
    if name == "tinyint":
        return data[0]
    if name == "bit":
        return 1 if data[0] else 0
    if name == "smallint":
        return struct.unpack("<h", data)[0]
    if name == "int":
        return struct.unpack("<i", data)[0]
    if name == "bigint":
        return struct.unpack("<q", data)[0]
    if name == "real":
        return struct.unpack("<f", data)[0]
    if name == "float":
        return struct.unpack("<d", data)[0]
    if name == "money":
        hi, lo = struct.unpack("<iI", data)
        return decimal.Decimal((hi << 32) | lo).scaleb(-4, EXACT)
    if name == "smallmoney":
        return decimal.Decimal(struct.unpack("<i", data)[0]).scaleb(-4, EXACT)
    if name == "datetime":
        days, three = struct.unpack("<iI", data)
        return Moment(datetime.date.fromordinal(days + _DAY1900), datetime_ticks(three))
    if name == "smalldatetime":
        days, minutes = struct.unpack("<HH", data)
        return Moment(datetime.date.fromordinal(days + _DAY1900), minutes * 60 * TICKS_PER_SECOND)
    raise ValueError(name)


TM_BEGIN = 5
TM_COMMIT = 7
TM_ROLLBACK = 8
TM_SAVE = 9
TM_GET_DTC = 0
TM_PROPAGATE = 1


def parse_transaction_request(payload, version):
    r = Reader(payload, skip_all_headers(payload, version))
    kind = r.u16()
    return kind, r
