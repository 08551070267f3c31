# Comparing and combining runtime values under SQL Server's rules: implicit
# conversion toward the type of higher precedence, case-insensitive string
# comparison that ignores trailing blanks, NULL propagation, and arithmetic.
import decimal
import uuid

from . import errors
from . import sqltypes
from .sqltypes import NStr, Variant, SqlType
from .temporal import Moment

_NUMBER = (int, float, decimal.Decimal)
_INT = SqlType("int")
_FLOAT = SqlType("float")
_DT2 = SqlType("datetime2", 0, 0, 7)


def _to_number_like(text, other):
    if isinstance(other, float):
        return sqltypes.convert(text, _FLOAT)
    if isinstance(other, decimal.Decimal):
        try:
            return decimal.Decimal(text.strip())
        except decimal.InvalidOperation:
            raise errors.error_converting(sqltypes.type_word(text), "numeric")
    return sqltypes.convert(text, _INT if -2**31 <= other < 2**31 else SqlType("bigint"))


def coerce_pair(a, b):
    """Brings two non-null values to comparable Python values."""
    if isinstance(a, Variant):
        a = a.value
    if isinstance(b, Variant):
        b = b.value
    if isinstance(a, str) and isinstance(b, str):
        return a.rstrip(" ").casefold(), b.rstrip(" ").casefold()
    if isinstance(a, _NUMBER) and isinstance(b, _NUMBER):
        if isinstance(a, float) or isinstance(b, float):
            return float(a), float(b)
        return a, b
    if isinstance(a, str) and isinstance(b, _NUMBER):
        return _to_number_like(a, b), b
    if isinstance(b, str) and isinstance(a, _NUMBER):
        return a, _to_number_like(b, a)
    if isinstance(a, Moment) and isinstance(b, str):
        return a, sqltypes.convert(b, _DT2 if a.offset is None else SqlType("datetimeoffset", 0, 0, 7))
    if isinstance(b, Moment) and isinstance(a, str):
        return sqltypes.convert(a, _DT2 if b.offset is None else SqlType("datetimeoffset", 0, 0, 7)), b
    if isinstance(a, Moment) and isinstance(b, Moment):
        if a.date is None and b.date is not None or b.date is None and a.date is not None:
            return a.ticks, b.ticks
        return a, b
    if isinstance(a, uuid.UUID) and isinstance(b, str):
        return a, sqltypes.convert(b, SqlType("uniqueidentifier"))
    if isinstance(b, uuid.UUID) and isinstance(a, str):
        return sqltypes.convert(a, SqlType("uniqueidentifier")), b
    if isinstance(a, uuid.UUID) and isinstance(b, uuid.UUID):
        return a.bytes_le[10:] + a.bytes_le[8:10] + a.bytes_le[6:8] + a.bytes_le[4:6] + a.bytes_le[:4], \
            b.bytes_le[10:] + b.bytes_le[8:10] + b.bytes_le[6:8] + b.bytes_le[4:6] + b.bytes_le[:4]
    if isinstance(a, (bytes, bytearray)) and isinstance(b, (bytes, bytearray)):
        return bytes(a).rstrip(b"\0"), bytes(b).rstrip(b"\0")
    if isinstance(a, (bytes, bytearray)) and isinstance(b, int):
        return int.from_bytes(a, "big"), b
    if isinstance(b, (bytes, bytearray)) and isinstance(a, int):
        return a, int.from_bytes(b, "big")
    if isinstance(a, Moment) and isinstance(b, _NUMBER):
        return a, sqltypes.convert(b, SqlType("datetime"))
    if isinstance(b, Moment) and isinstance(a, _NUMBER):
        return sqltypes.convert(a, SqlType("datetime")), b
    raise errors.operand_clash(sqltypes.type_word(b), sqltypes.type_word(a))


def compare(a, b):
    """-1, 0, 1, or None when either side is NULL."""
    if a is None or b is None:
        return None
    x, y = coerce_pair(a, b)
    if x == y:
        return 0
    return -1 if x < y else 1


def sort_key(v):
    """Key for ORDER BY: NULLs first, strings case-insensitively."""
    if v is None:
        return (0, 0)
    if isinstance(v, Variant):
        v = v.value
    if isinstance(v, str):
        return (1, v.rstrip(" ").casefold())
    if isinstance(v, Moment):
        return (1, v.key())
    if isinstance(v, uuid.UUID):
        return (1, coerce_pair(v, v)[0])
    return (1, v)


def arithmetic(op, a, b):
    if a is None or b is None:
        return None
    if op == "+" and isinstance(a, str) and isinstance(b, str):
        r = a + b
        return NStr(r) if isinstance(a, NStr) or isinstance(b, NStr) else r
    if op == "+" and isinstance(a, (bytes, bytearray)) and isinstance(b, (bytes, bytearray)):
        return bytes(a) + bytes(b)
    if op in ("&", "|", "^") and not (isinstance(a, int) and isinstance(b, int)):
        raise errors.SqlError(402, "The data types %s and %s are incompatible in the '%s' operator." % (
            sqltypes.type_word(a), sqltypes.type_word(b), op), 16, 1)
    if isinstance(a, Moment) or isinstance(b, Moment):
        raise errors.SqlError(8117, "Operand data type %s is invalid for %s operator." % (
            sqltypes.type_word(a if isinstance(a, Moment) else b), {"+": "add", "-": "subtract", "*": "multiply", "/": "divide", "%": "modulo"}.get(op, op)), 16, 1)
    if isinstance(a, str):
        a = _to_number_like(a, b) if isinstance(b, _NUMBER) else sqltypes.convert(a, _INT)
    if isinstance(b, str):
        b = _to_number_like(b, a) if isinstance(a, _NUMBER) else sqltypes.convert(b, _INT)
    if not isinstance(a, _NUMBER) or not isinstance(b, _NUMBER):
        raise errors.SqlError(8117, "Operand data type %s is invalid for %s operator." % (
            sqltypes.type_word(a if not isinstance(a, _NUMBER) else b), {"+": "add", "-": "subtract", "*": "multiply", "/": "divide", "%": "modulo", "&": "bitwise and"}.get(op, op)), 16, 1)
    if isinstance(a, float) or isinstance(b, float):
        a, b = float(a), float(b)
    if op == "+":
        return a + b
    if op == "-":
        return a - b
    if op == "*":
        return a * b
    if op in ("/", "%"):
        if b == 0:
            raise errors.SqlError(8134, "Divide by zero error encountered.", 16, 1)
        if isinstance(a, int) and isinstance(b, int):
            q = abs(a) // abs(b)
            if (a < 0) != (b < 0):
                q = -q
            return q if op == "/" else a - q * b
        if op == "%":
            return a % b
        if isinstance(a, decimal.Decimal) or isinstance(b, decimal.Decimal):
            return decimal.Decimal(a) / decimal.Decimal(b)
        return a / b
    if op in ("&", "|", "^"):
        if isinstance(a, int) and isinstance(b, int):
            return {"&": a & b, "|": a | b, "^": a ^ b}[op]
        raise errors.SqlError(402, "The data types %s and %s are incompatible in the '%s' operator." % (
            sqltypes.type_word(a), sqltypes.type_word(b), op), 16, 1)
    raise errors.syntax_near(op)


def like(value, pattern, escape=None):
    """T-SQL LIKE: % any run, _ one character, [set] and [^set]; the escape
    character makes the character after it literal."""
    import re
    out = []
    i = 0
    while i < len(pattern):
        c = pattern[i]
        if escape is not None and c == escape and i + 1 < len(pattern):
            out.append(re.escape(pattern[i + 1]))
            i += 2
            continue
        if c == "%":
            out.append(".*")
        elif c == "_":
            out.append(".")
        elif c == "[":
            j = pattern.find("]", i + 1)
            if j < 0:
                out.append(re.escape(c))
            else:
                body = pattern[i + 1:j]
                if body.startswith("^"):
                    body = "^" + re.escape(body[1:]).replace("\\-", "-")
                else:
                    body = re.escape(body).replace("\\-", "-")
                out.append("[" + body + "]")
                i = j
        else:
            out.append(re.escape(c))
        i += 1
    return re.fullmatch("".join(out), value.rstrip(" ") if not pattern.endswith(" ") else value, re.S | re.I) is not None
