# SQL Server's data types: what a declared type is (name, length, precision,
# scale), how a type name with its arguments is resolved, and how a value is
# converted to a type (on assignment and in CAST/CONVERT), with SQL Server's
# rounding, ranges and error messages.
import datetime
import decimal
import struct
import uuid

from . import errors
from . import temporal
from .temporal import Moment

MAX = -1  # length of (max) types


class NStr(str):
    """A Unicode text value (nvarchar/nchar/ntext); plain str is varchar."""
    __slots__ = ()


class Variant:
    """A sql_variant value: the value and the type it was stored with."""
    __slots__ = ("type", "value")

    def __init__(self, sqltype, value):
        self.type = sqltype
        self.value = value

    def __eq__(self, other):
        return isinstance(other, Variant) and self.value == other.value

    def __hash__(self):
        return hash(self.value)


class SqlType:
    __slots__ = ("name", "length", "precision", "scale")

    def __init__(self, name, length=0, precision=0, scale=0):
        self.name = name
        self.length = length
        self.precision = precision
        self.scale = scale

    def __eq__(self, other):
        return isinstance(other, SqlType) and (self.name, self.length, self.precision, self.scale) == (other.name, other.length, other.precision, other.scale)

    def __hash__(self):
        return hash((self.name, self.length, self.precision, self.scale))

    def __repr__(self):
        return "SqlType(%s)" % self.declaration()

    def declaration(self):
        n = self.name
        if n in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary"):
            return "%s(%s)" % (n, "max" if self.length == MAX else self.length)
        if n in ("decimal", "numeric"):
            return "%s(%d,%d)" % (n, self.precision, self.scale)
        if n in ("time", "datetime2", "datetimeoffset"):
            return "%s(%d)" % (n, self.scale)
        return n

    @property
    def is_text(self):
        return self.name in TEXT_TYPES

    @property
    def is_unicode(self):
        return self.name in ("nchar", "nvarchar", "ntext", "xml")


TEXT_TYPES = {"char", "varchar", "text", "nchar", "nvarchar", "ntext", "xml"}
INT_RANGES = {"tinyint": (0, 255), "smallint": (-32768, 32767), "int": (-2**31, 2**31 - 1), "bigint": (-2**63, 2**63 - 1)}
# Two's-complement 8- and 4-byte counts of ten-thousandths: the negative end
# reaches one unit further than the positive one.
MONEY_RANGES = {"money": (decimal.Decimal("-922337203685477.5808"), decimal.Decimal("922337203685477.5807")),
                "smallmoney": (decimal.Decimal("-214748.3648"), decimal.Decimal("214748.3647"))}
FIXED = {"int", "bigint", "smallint", "tinyint", "bit", "money", "smallmoney", "real", "date",
         "datetime", "smalldatetime", "text", "ntext", "image", "uniqueidentifier", "xml",
         "sql_variant", "timestamp"}
ALIASES = {"integer": "int", "rowversion": "timestamp", "dec": "decimal", "double precision": "float",
           "character": "char", "national character": "nchar", "national char": "nchar",
           "char varying": "varchar", "character varying": "varchar", "national character varying": "nvarchar",
           "national char varying": "nvarchar", "national text": "ntext", "binary varying": "varbinary"}
KNOWN = FIXED | {"decimal", "numeric", "float", "time", "datetime2", "datetimeoffset", "char", "varchar",
                 "nchar", "nvarchar", "binary", "varbinary", "sysname"}


def resolve(name, args, ordinal=1):
    """Type from its name and argument texts ('max' or digits). Raises SqlError."""
    n = ALIASES.get(name.lower(), name.lower())
    if n not in KNOWN:
        raise errors.SqlError(2715, "Column, parameter, or variable #%d: Cannot find data type %s." % (ordinal, name), 16, 6)
    if n == "sysname":
        return SqlType("nvarchar", 128)
    if n in FIXED:
        if args:
            raise errors.SqlError(2716, "Column, parameter, or variable #%d: Cannot specify a column width on data type %s." % (ordinal, n), 16, 1)
        if n == "timestamp":
            return SqlType("timestamp", 8)
        return SqlType(n)
    if n in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary"):
        if not args:
            return SqlType(n, 1)
        if args[0].lower() == "max":
            if n in ("char", "nchar", "binary"):
                raise errors.syntax_near("max")
            return SqlType(n, MAX)
        length = int(args[0])
        limit = 4000 if n.startswith("n") else 8000
        if length < 1:
            raise errors.SqlError(1001, "Line 1: Length or precision " + "s" + "pecification 0 is invalid.", 15, 1, True)
        if length > limit:
            raise errors.SqlError(131, "The size (%d) given to the type '%s' exceeds the maximum allowed for any data type (%d)." % (length, n, limit), 15, 2, True)
        return SqlType(n, length)
    if n in ("decimal", "numeric"):
        p = int(args[0]) if args else 18
        s = int(args[1]) if len(args) > 1 else 0
        if p < 1 or p > 38:
            raise errors.SqlError(2750, "Column or parameter #1: Specified column precision %d is greater than the maximum precision of 38." % p, 16, 1)
        if s > p:
            raise errors.SqlError(2751, "Column or parameter #1: Specified column scale %d is greater than the specified precision of %d." % (s, p), 16, 1)
        return SqlType(n, 0, p, s)
    if n == "float":
        bits = int(args[0]) if args else 53
        if bits < 1 or bits > 53:
            raise errors.SqlError(2750, "Column or parameter #1: Specified column precision %d is greater than the maximum precision of 53." % bits, 16, 1)
        return SqlType("real") if bits <= 24 else SqlType("float")
    if n in ("time", "datetime2", "datetimeoffset"):
        s = int(args[0]) if args else 7
        if s > 7:
            raise errors.SqlError(1002, "Line 1: Specified scale %d is invalid." % s, 15, 1, True)
        return SqlType(n, 0, 0, s)
    raise errors.SqlError(2715, "Column, parameter, or variable #%d: Cannot find data type %s." % (ordinal, name), 16, 6)


# --- what a value is -------------------------------------------------------

def type_of(value):
    """The SQL type a runtime value carries (for messages and sql_variant)."""
    if value is None:
        return SqlType("int")
    if isinstance(value, bool):
        return SqlType("bit")
    if isinstance(value, int):
        if -2**31 <= value < 2**31:
            return SqlType("int")
        return SqlType("bigint")
    if isinstance(value, decimal.Decimal):
        t = value.as_tuple()
        scale = max(0, -t.exponent) if isinstance(t.exponent, int) else 0
        digits = max(len(t.digits), scale + 1)
        return SqlType("numeric", 0, min(38, max(digits, 1)), scale)
    if isinstance(value, float):
        return SqlType("float")
    if isinstance(value, NStr):
        return SqlType("nvarchar", max(1, len(value)) if len(value) <= 4000 else MAX)
    if isinstance(value, str):
        return SqlType("varchar", max(1, len(value)) if len(value) <= 8000 else MAX)
    if isinstance(value, (bytes, bytearray)):
        return SqlType("varbinary", max(1, len(value)) if len(value) <= 8000 else MAX)
    if isinstance(value, uuid.UUID):
        return SqlType("uniqueidentifier")
    if isinstance(value, Moment):
        if value.offset is not None:
            return SqlType("datetimeoffset", 0, 0, 7)
        if value.date is None:
            return SqlType("time", 0, 0, 7)
        return SqlType("datetime2", 0, 0, 7)
    if isinstance(value, Variant):
        return SqlType("sql_variant")
    return SqlType("sql_variant")


def type_word(value):
    return type_of(value).name


# --- conversion ------------------------------------------------------------

_D = decimal.Decimal
# numeric holds up to 38 digits, more than Python's default context keeps (28):
# every sum, product, scaling and rounding of numerics runs in this context,
# wide enough for the intermediate results of 38-digit operands.
EXACT = decimal.Context(prec=100, rounding=decimal.ROUND_HALF_UP, Emax=999999, Emin=-999999)
_CTX = EXACT


def _round_decimal(value, scale):
    return _CTX.quantize(value, _CTX.scaleb(_D(1), -scale))


def _text_of(value):
    """The character form of a value, as CAST(... AS varchar) gives it."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, decimal.Decimal):
        return format(value, "f")
    if isinstance(value, float):
        return _float_text(value)
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode("cp1252", errors="replace")
    if isinstance(value, uuid.UUID):
        return str(value).upper()
    if isinstance(value, Moment):
        return value.text()
    if isinstance(value, Variant):
        return _text_of(value.value)
    return str(value)


def _float_text(value):
    if value == int(value) and abs(value) < 1e15:
        return str(int(value))
    return repr(value)


def _cp1252(text):
    return text.encode("cp1252", errors="replace").decode("cp1252")


def _parse_number(text):
    s = text.strip()
    try:
        return _D(s)
    except decimal.InvalidOperation:
        return None


class _LazyTypeWord:
    """The source type's name, worked out only when a message needs it."""
    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value

    def __str__(self):
        return type_word(self.value)

    def __eq__(self, other):
        return str(self) == other

    def __hash__(self):
        return hash(str(self))


def convert(value, target, explicit=False):
    """Converts value to target. explicit: CAST/CONVERT rules (strings cut
    silently); otherwise assignment rules (a longer string fails with 8152)."""
    if value is None:
        return None
    n = target.name
    # Fast paths for the common exact matches of bulk inserts.
    vt = type(value)
    if vt is int:
        if n in INT_RANGES:
            lo, hi = INT_RANGES[n]
            if lo <= value <= hi:
                return value
        elif n == "float":
            return float(value)
    elif vt is NStr or vt is str:
        if n == "nvarchar" or (n == "varchar" and value.isascii()):
            if target.length == MAX or len(value) <= target.length:
                return value if (vt is NStr) == (n == "nvarchar") else (NStr(value) if n == "nvarchar" else str(value))
    elif vt is float and n == "float":
        return value
    elif vt is decimal.Decimal and n == "float":
        return float(value)
    src = _LazyTypeWord(value)
    if isinstance(value, Variant) and n != "sql_variant":
        value = value.value
        src = _LazyTypeWord(value)
    if n in INT_RANGES:
        if isinstance(value, bool):
            v = int(value)
        elif isinstance(value, int):
            v = value
        elif isinstance(value, (decimal.Decimal, float)):
            if isinstance(value, float) and (value != value or value in (float("inf"), float("-inf"))):
                raise errors.overflow(src, n)
            v = int(value)
        elif isinstance(value, str):
            s = value.strip()
            try:
                v = int(s) if s else 0
            except ValueError:
                raise errors.conversion_failed(src, value, n)
        elif isinstance(value, (bytes, bytearray)):
            v = int.from_bytes(bytes(value)[-8:], "big") if value else 0
        elif isinstance(value, Moment):
            raise errors.operand_clash(src, n)
        else:
            raise errors.operand_clash(src, n)
        lo, hi = INT_RANGES[n]
        if v < lo or v > hi:
            if n in ("tinyint", "smallint"):
                raise errors.SqlError(220, "Arithmetic overflow error for data type %s, value = %d." % (n, v), 16, 2)
            raise errors.overflow("expression", n)
        return v
    if n == "bit":
        if isinstance(value, (int, float, decimal.Decimal)):
            return 1 if value != 0 else 0
        if isinstance(value, str):
            s = value.strip().lower()
            if s in ("true", "1"):
                return 1
            if s in ("false", "0"):
                return 0
            num = _parse_number(s)
            if num is not None:
                return 1 if num != 0 else 0
            raise errors.conversion_failed(src, value, "bit")
        if isinstance(value, (bytes, bytearray)):
            return 1 if any(value) else 0
        raise errors.operand_clash(src, n)
    if n in ("decimal", "numeric"):
        if isinstance(value, bool):
            num = _D(int(value))
        elif isinstance(value, int):
            num = _D(value)
        elif isinstance(value, decimal.Decimal):
            num = value
        elif isinstance(value, float):
            if value != value or value in (float("inf"), float("-inf")):
                raise errors.overflow("float", n)
            num = _D(repr(value))
        elif isinstance(value, str):
            num = _parse_number(value)
            if num is None or not num.is_finite():
                raise errors.error_converting(src, n)
        else:
            raise errors.operand_clash(src, n)
        num = _round_decimal(num, target.scale)
        if num.adjusted() + 1 > target.precision - target.scale and num != 0:
            raise errors.overflow(src if src != "numeric" else "numeric", n)
        return num
    if n in ("money", "smallmoney"):
        if isinstance(value, (int, decimal.Decimal)):
            num = _D(value)
        elif isinstance(value, float):
            num = _D(repr(value))
        elif isinstance(value, str):
            s = value.strip().replace(",", "").lstrip("$")
            num = _parse_number(s) if s else _D(0)
            if num is None:
                raise errors.SqlError(235, "Cannot convert a char value to money. The char value has incorrect syntax.", 16, 0)
        else:
            raise errors.operand_clash(src, n)
        num = _round_decimal(num, 4)
        lo, hi = MONEY_RANGES[n]
        if num < lo or num > hi:
            raise errors.overflow(src, n)
        return num
    if n in ("float", "real"):
        if isinstance(value, (int, decimal.Decimal, float)):
            f = float(value)
        elif isinstance(value, str):
            try:
                f = float(value.strip())
            except ValueError:
                raise errors.error_converting(src, n)
        else:
            raise errors.operand_clash(src, n)
        if n == "real":
            try:
                f = struct.unpack("<f", struct.pack("<f", f))[0]
            except OverflowError:
                raise errors.overflow(src, "real")
        return f
    if n in ("date", "datetime", "smalldatetime", "datetime2", "time", "datetimeoffset"):
        return _convert_temporal(value, target, src)
    if n in ("char", "varchar", "text", "nchar", "nvarchar", "ntext", "xml"):
        text = _text_of(value)
        if isinstance(value, Moment) and n != "xml":
            text = _moment_text(value, src)
        if n in ("char", "varchar", "text"):
            text = _cp1252(text)
        limit = target.length
        if n in ("char", "varchar", "nchar", "nvarchar") and limit != MAX and len(text) > limit:
            if explicit:
                text = text[:limit]
            elif text[limit:].strip(" ") == "":
                text = text[:limit]
            else:
                raise errors.truncated()
        if n in ("char", "nchar") and len(text) < limit:
            text = text + " " * (limit - len(text))
        return NStr(text) if n in ("nchar", "nvarchar", "ntext", "xml") else text
    if n in ("binary", "varbinary", "image", "timestamp"):
        if isinstance(value, (bytes, bytearray)):
            data = bytes(value)
        elif isinstance(value, str):
            if not explicit and n != "image":
                raise errors.implicit_conversion(src, n)
            data = value.encode("utf-16-le") if isinstance(value, NStr) else value.encode("cp1252", errors="replace")
        elif isinstance(value, bool):
            data = bytes([int(value)])
        elif isinstance(value, int):
            size = 8 if src == "bigint" else 4
            data = value.to_bytes(size, "big", signed=True)
        elif isinstance(value, uuid.UUID):
            data = value.bytes_le
        else:
            raise errors.operand_clash(src, n)
        limit = target.length
        if n in ("binary", "varbinary") and limit != MAX and len(data) > limit:
            if explicit:
                data = data[:limit]
            else:
                raise errors.truncated()
        if n == "binary" and len(data) < limit:
            data = data + b"\0" * (limit - len(data))
        return data
    if n == "uniqueidentifier":
        if isinstance(value, uuid.UUID):
            return value
        if isinstance(value, str):
            s = value.strip()
            if s.startswith("{") and s.endswith("}"):
                s = s[1:-1]
            try:
                if len(s) != 36:
                    raise ValueError
                return uuid.UUID(s)
            except ValueError:
                raise errors.SqlError(8169, "Conversion failed when converting from a character string to uniqueidentifier.", 16, 2)
        if isinstance(value, (bytes, bytearray)) and len(value) == 16:
            return uuid.UUID(bytes_le=bytes(value))
        raise errors.operand_clash(src, n)
    if n == "sql_variant":
        if isinstance(value, Variant):
            return value
        t = type_of(value)
        return Variant(t, value)
    raise errors.operand_clash(src, n)


def _moment_text(value, src):
    if src == "time":
        return value.text(7, with_date=False)
    return value.text(7 if value.ticks % 10_000 else 3)


DATETIME_MIN = datetime.date(1753, 1, 1)
SMALL_MIN = datetime.date(1900, 1, 1)
SMALL_MAX = datetime.date(2079, 6, 6)
BASE_1900 = datetime.date(1900, 1, 1)


def _convert_temporal(value, target, src):
    n = target.name
    if isinstance(value, Moment):
        m = value
        if m.date is None:
            if n == "date":
                raise errors.operand_clash("time", "date")
            m = Moment(BASE_1900, m.ticks)
        if n == "time" and src == "date":
            raise errors.operand_clash("date", "time")
    elif isinstance(value, str):
        m = temporal.parse(value)
        if m is None:
            raise errors.date_conversion()
        if m.date is None:
            m = Moment(BASE_1900, m.ticks, m.offset)
    elif isinstance(value, (int, float, decimal.Decimal)) and n in ("datetime", "smalldatetime"):
        days = float(value)
        whole = int(days // 1)
        frac = days - whole
        try:
            d = BASE_1900 + datetime.timedelta(days=whole)
        except OverflowError:
            raise errors.SqlError(8115, "Arithmetic overflow error converting expression to data type %s." % n, 16, 2)
        m = Moment(d, int(round(frac * temporal.TICKS_PER_DAY)))
    else:
        raise errors.operand_clash(src, n)
    if n == "date":
        return Moment(m.date, 0)
    if n == "time":
        return Moment(None, temporal.round_ticks(Moment(BASE_1900, m.ticks), 10 ** (7 - target.scale)).ticks)
    if n == "datetime":
        if m.offset is not None:
            m = Moment(m.date, m.ticks)
        r, _ = temporal.round_datetime(m)
        if r.date < DATETIME_MIN:
            raise errors.date_out_of_range(src, n)
        return r
    if n == "smalldatetime":
        r = temporal.round_ticks(Moment(m.date, m.ticks), 60 * temporal.TICKS_PER_SECOND)
        if r.date < SMALL_MIN or r.date > SMALL_MAX:
            raise errors.date_out_of_range(src, n)
        return r
    if n == "datetime2":
        r = temporal.round_ticks(Moment(m.date, m.ticks), 10 ** (7 - target.scale))
        return r
    if n == "datetimeoffset":
        r = temporal.round_ticks(m, 10 ** (7 - target.scale))
        if r.offset is None:
            r.offset = 0
        return r
    raise errors.operand_clash(src, n)
