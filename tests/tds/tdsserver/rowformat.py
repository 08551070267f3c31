# Result sets on the wire: the TYPE_INFO SQL Server sends for each column type
# in COLMETADATA, and the encoding of each value in a ROW. Types newer than the
# client's TDS version are sent as SQL Server sends them to old clients
# ((max) types as text/ntext/image before 7.2, date and time types as
# nvarchar before 7.3).
import datetime
import struct
from decimal import Decimal as _Decimal

from . import errors
from . import tokens
from .sqltypes import EXACT, MAX, SqlType, Variant, NStr, type_of, _text_of
from .temporal import Moment, TICKS_PER_DAY, TICKS_PER_SECOND
from .tokens import COLLATION, TDS72, TDS73

_DAY1 = datetime.date(1, 1, 1).toordinal()
_DAY1900 = datetime.date(1900, 1, 1).toordinal()
_PLP_NULL = b"\xff" * 8
_TEXTPTR = bytes([16]) + b"\x00" * 16 + b"\x00" * 8


class ResultColumn:
    __slots__ = ("name", "type", "nullable", "table", "updatable", "identity")

    def __init__(self, name, sqltype, nullable=True, table="", updatable=True, identity=False):
        self.name = name
        self.type = sqltype
        self.nullable = nullable
        self.table = table
        self.updatable = updatable
        self.identity = identity


def wire_type(sqltype, version):
    """The type actually sent to a client of this TDS version."""
    n = sqltype.name
    if version < TDS72:
        if sqltype.length == MAX:
            return SqlType({"varchar": "text", "nvarchar": "ntext", "varbinary": "image"}[n])
        if n == "xml":
            return SqlType("ntext")
    if version < TDS73:
        widths = {"date": 10, "time": 8, "datetime2": 19, "datetimeoffset": 26}
        if n in widths:
            w = widths[n] + (sqltype.scale + 1 if n != "date" and sqltype.scale else 0)
            if n == "datetimeoffset":
                w = 34 if sqltype.scale else 26
            return SqlType("nvarchar", w)
    return sqltype


def _table_name(out, table, version):
    if version >= TDS72:
        parts = ["dbo", table] if table else []
        out.append(len(parts))
        for p in parts:
            tokens.us_varchar(out, p)
    else:
        tokens.us_varchar(out, table)


def _time_len(scale):
    return 3 if scale <= 2 else (4 if scale <= 4 else 5)


def _time_bytes(ticks, scale):
    return (ticks // 10 ** (7 - scale)).to_bytes(_time_len(scale), "little")


def _utc(m):
    ticks = m.ticks - (m.offset or 0) * 60 * TICKS_PER_SECOND
    d = m.date.toordinal()
    if ticks < 0:
        ticks += TICKS_PER_DAY
        d -= 1
    elif ticks >= TICKS_PER_DAY:
        ticks -= TICKS_PER_DAY
        d += 1
    return d, ticks


_LIMITS = [10 ** p for p in range(39)]


def _decimal_bytes(value, precision, scale):
    if not isinstance(value, _Decimal):
        value = _Decimal(value)
    size = 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17
    unscaled = int(value.scaleb(scale, EXACT))
    if not -_LIMITS[precision] < unscaled < _LIMITS[precision]:
        # a computed value wider than its result type (SUM, +, * of wide numerics)
        raise errors.SqlError(8115, "Arithmetic overflow error converting expression to data type numeric.", 16, 1)
    sign = 1 if unscaled >= 0 else 0
    return size, bytes([size, sign]) + abs(unscaled).to_bytes(size - 1, "little")


def _plp(out, data):
    if not data:
        out += b"\x00" * 8 + b"\x00\x00\x00\x00"
        return
    out += struct.pack("<Q", len(data))
    out += struct.pack("<I", len(data))
    out += data
    out += b"\x00\x00\x00\x00"


def column_codec(col, version):
    """(TYPE_INFO bytes with user type and flags, encoder(value, out))."""
    t = wire_type(col.type, version)
    n = t.name
    user_type = 80 if n == "timestamp" else 0
    flags = (0x01 if col.nullable else 0) | (0x08 if col.updatable and n != "timestamp" and not col.identity else 0) | \
        (0x10 if col.identity else 0)
    head = bytearray(struct.pack("<I", user_type) if version >= TDS72 else struct.pack("<H", user_type))
    head += struct.pack("<H", flags)
    info = bytearray()

    if n in ("tinyint", "smallint", "int", "bigint"):
        size = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}[n]
        fmt = {1: "<B", 2: "<h", 4: "<i", 8: "<q"}[size]
        info += bytes([0x26, size])
        pack = struct.Struct(fmt).pack
        prefix = bytes([size])

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out += prefix
                out += pack(v if type(v) is int else int(v))
    elif n == "bit":
        info += bytes([0x68, 1])

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out += b"\x01\x01" if v else b"\x01\x00"
    elif n in ("decimal", "numeric"):
        size, _ = _decimal_bytes(__import__("decimal").Decimal(0), t.precision, t.scale)
        info += bytes([0x6A if n == "decimal" else 0x6C, size, t.precision, t.scale])
        p, s = t.precision, t.scale

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out += _decimal_bytes(v, p, s)[1]
    elif n in ("money", "smallmoney"):
        size = 8 if n == "money" else 4
        info += bytes([0x6E, size])

        def enc(v, out):
            if v is None:
                out.append(0)
                return
            units = int(_Decimal(v).scaleb(4, EXACT))
            if size == 8:
                out += b"\x08" + struct.pack("<iI", units >> 32, units & 0xFFFFFFFF)
            else:
                out += b"\x04" + struct.pack("<i", units)
    elif n in ("float", "real"):
        size = 8 if n == "float" else 4
        info += bytes([0x6D, size])
        pack = struct.Struct("<d" if size == 8 else "<f").pack
        prefix = bytes([size])

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out += prefix
                out += pack(v if type(v) is float else float(v))
    elif n in ("datetime", "smalldatetime"):
        size = 8 if n == "datetime" else 4
        info += bytes([0x6F, size])

        def enc(v, out):
            if v is None:
                out.append(0)
                return
            days = v.date.toordinal() - _DAY1900
            if size == 8:
                three = (v.ticks * 3 + 50000) // 100000
                out += b"\x08" + struct.pack("<iI", days, three)
            else:
                out += b"\x04" + struct.pack("<HH", days, v.ticks // (60 * TICKS_PER_SECOND))
    elif n == "date":
        info.append(0x28)

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out.append(3)
                out += (v.date.toordinal() - _DAY1).to_bytes(3, "little")
    elif n == "time":
        info += bytes([0x29, t.scale])
        scale = t.scale

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                b = _time_bytes(v.ticks, scale)
                out.append(len(b))
                out += b
    elif n == "datetime2":
        info += bytes([0x2A, t.scale])
        scale = t.scale

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                b = _time_bytes(v.ticks, scale) + (v.date.toordinal() - _DAY1).to_bytes(3, "little")
                out.append(len(b))
                out += b
    elif n == "datetimeoffset":
        info += bytes([0x2B, t.scale])
        scale = t.scale

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                d, ticks = _utc(v)
                b = _time_bytes(ticks, scale) + (d - _DAY1).to_bytes(3, "little") + struct.pack("<h", v.offset or 0)
                out.append(len(b))
                out += b
    elif n in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary", "timestamp"):
        unicode = n in ("nchar", "nvarchar")
        binary = n in ("binary", "varbinary", "timestamp")
        code = {"char": 0xAF, "varchar": 0xA7, "nchar": 0xEF, "nvarchar": 0xE7,
                "binary": 0xAD, "varbinary": 0xA5, "timestamp": 0xAD}[n]
        if t.length == MAX:
            maxlen = 0xFFFF
        else:
            maxlen = t.length * (2 if unicode else 1)
        info.append(code)
        info += struct.pack("<H", maxlen)
        if not binary:
            info += COLLATION
        src_type = col.type

        def to_bytes(v):
            if binary:
                return bytes(v)
            if src_type.name in ("date", "time", "datetime2", "datetimeoffset"):
                v = _temporal_text(v, src_type)
            elif not isinstance(v, str):
                v = _text_of(v)
            return v.encode("utf-16-le") if unicode else v.encode("cp1252", errors="replace")

        if maxlen == 0xFFFF:
            def enc(v, out):
                if v is None:
                    out += _PLP_NULL
                else:
                    _plp(out, to_bytes(v))
        else:
            def enc(v, out):
                if v is None:
                    out += b"\xff\xff"
                else:
                    b = to_bytes(v)
                    out += struct.pack("<H", len(b))
                    out += b
    elif n in ("text", "ntext", "image"):
        code = {"text": 0x23, "ntext": 0x63, "image": 0x22}[n]
        info.append(code)
        info += struct.pack("<i", 0x7FFFFFFE if n == "ntext" else 0x7FFFFFFF)
        if n != "image":
            info += COLLATION
        _table_name(info, col.table, version)

        def enc(v, out):
            if v is None:
                out.append(0)
                return
            if n == "image":
                b = bytes(v)
            elif n == "ntext":
                b = v.encode("utf-16-le")
            else:
                b = v.encode("cp1252", errors="replace")
            out += _TEXTPTR
            out += struct.pack("<i", len(b))
            out += b
    elif n == "uniqueidentifier":
        info += bytes([0x24, 16])

        def enc(v, out):
            if v is None:
                out.append(0)
            else:
                out.append(16)
                out += v.bytes_le
    elif n == "xml":
        info += bytes([0xF1, 0])

        def enc(v, out):
            if v is None:
                out += _PLP_NULL
            else:
                _plp(out, v.encode("utf-16-le"))
    elif n == "sql_variant":
        info.append(0x62)
        info += struct.pack("<i", 8016)

        def enc(v, out):
            if v is None:
                out += b"\x00\x00\x00\x00"
                return
            body = variant_bytes(v if isinstance(v, Variant) else Variant(type_of(v), v))
            out += struct.pack("<i", len(body))
            out += body
    else:
        raise ValueError("no wire form for type %s" % n)

    meta = bytes(head + info)
    name = bytearray()
    tokens.b_varchar(name, col.name)
    return meta + bytes(name), enc


def _temporal_text(v, t):
    if t.name == "date":
        return v.text(0, with_time=False)
    if t.name == "time":
        return v.text(t.scale, with_date=False)
    return v.text(t.scale)


def variant_bytes(var):
    t, v = var.type, var.value
    n = t.name
    if n in ("int", "bigint", "smallint", "tinyint"):
        code, fmt = {"int": (0x38, "<i"), "bigint": (0x7F, "<q"), "smallint": (0x34, "<h"), "tinyint": (0x30, "<B")}[n]
        return bytes([code, 0]) + struct.pack(fmt, v)
    if n == "bit":
        return bytes([0x32, 0, 1 if v else 0])
    if n == "float":
        return bytes([0x3E, 0]) + struct.pack("<d", v)
    if n == "real":
        return bytes([0x3B, 0]) + struct.pack("<f", v)
    if n in ("decimal", "numeric"):
        _, b = _decimal_bytes(v, t.precision, t.scale)
        return bytes([0x6C if n == "numeric" else 0x6A, 2, t.precision, t.scale]) + b[1:]
    if n in ("money", "smallmoney"):
        units = int(v.scaleb(4, EXACT))
        if n == "money":
            return bytes([0x3C, 0]) + struct.pack("<iI", units >> 32, units & 0xFFFFFFFF)
        return bytes([0x7A, 0]) + struct.pack("<i", units)
    if n == "datetime":
        return bytes([0x3D, 0]) + struct.pack("<iI", v.date.toordinal() - _DAY1900, (v.ticks * 3 + 50000) // 100000)
    if n == "smalldatetime":
        return bytes([0x3A, 0]) + struct.pack("<HH", v.date.toordinal() - _DAY1900, v.ticks // (60 * TICKS_PER_SECOND))
    if n == "date":
        return bytes([0x28, 0]) + (v.date.toordinal() - _DAY1).to_bytes(3, "little")
    if n == "datetime2":
        return bytes([0x2A, 1, t.scale]) + _time_bytes(v.ticks, t.scale) + (v.date.toordinal() - _DAY1).to_bytes(3, "little")
    if n == "time":
        return bytes([0x29, 1, t.scale]) + _time_bytes(v.ticks, t.scale)
    if n == "uniqueidentifier":
        return bytes([0x24, 0]) + v.bytes_le
    if n in ("varbinary", "binary"):
        return bytes([0xA5 if n == "varbinary" else 0xAD, 2]) + struct.pack("<H", 8000) + bytes(v)
    if n in ("nvarchar", "nchar"):
        return bytes([0xE7 if n == "nvarchar" else 0xEF, 7]) + struct.pack("<H", 8000) + COLLATION + v.encode("utf-16-le")
    # varchar, char and anything else as varchar text
    text = v if isinstance(v, str) else str(v)
    return bytes([0xA7, 7]) + struct.pack("<H", 8000) + COLLATION + text.encode("cp1252", errors="replace")


def colmetadata(out, columns, version):
    """Appends COLMETADATA and returns the per-column encoders for ROW tokens."""
    out.append(tokens.TOKEN_COLMETADATA)
    out += struct.pack("<H", len(columns))
    encoders = []
    for c in columns:
        meta, enc = column_codec(c, version)
        out += meta
        encoders.append(enc)
    return encoders


def rows(out, encoders, rowlist):
    token = tokens.TOKEN_ROW
    for row in rowlist:
        out.append(token)
        for enc, v in zip(encoders, row):
            enc(v, out)
