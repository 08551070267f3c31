# The fast path for the bulk inserts the program sends: an
# INSERT INTO name [(columns)] VALUES (...),(...) statement whose values are
# all plain literals is read straight from the text with one pattern per
# value, skipping the general tokenizer. Anything else (expressions, CAST,
# comments) returns None and the general parser takes the statement.
import decimal
import re

from . import sqltypes
from . import syntax as ast
from .sqltypes import NStr

_HEAD = re.compile(
    r"""\s*INSERT\s+(?:INTO\s+)?
        (?P<name>(?:(?:\[(?:[^\]]|\]\])*\]|[A-Za-z_#][\w@#$]*)\s*\.\s*){0,2}(?:\[(?:[^\]]|\]\])*\]|[A-Za-z_#][\w@#$]*))
        \s*(?:\((?P<cols>[^()]*)\))?\s*VALUES\s*""", re.I | re.X)
_VALUE = re.compile(
    r"""\s*(?:(?P<n>[Nn])?'(?P<s>(?:[^']|'')*)'
        |(?P<null>NULL)(?![\w@#$])
        |(?P<num>[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)
        |(?P<bin>0[xX][0-9A-Fa-f]*)
        |CAST\s*\(\s*(?P<cn>[Nn])?'(?P<cs>(?:[^']|'')*)'\s+AS\s+
            (?P<ctype>[A-Za-z_][A-Za-z0-9_]*)\s*(?:\(\s*(?P<ca1>\d+|max)\s*(?:,\s*(?P<ca2>\d+)\s*)?\))?\s*\))
        \s*(?P<sep>[,)])""", re.X | re.I)
_ROW_START = re.compile(r"\s*\(")
_ROW_SEP = re.compile(r"\s*(,)")
_END = re.compile(r"\s*(?:;|$|(?=[A-Za-z]))")
_NAME_PART = re.compile(r"\[((?:[^\]]|\]\])*)\]|([A-Za-z_#][\w@#$]*)")

_D = decimal.Decimal


class CastLiteral:
    """CAST('text' AS type) of a bulk row, converted when the row is stored
    so that a bad value fails its statement, not the whole batch."""
    __slots__ = ("text", "type_name", "args")

    def __init__(self, text, type_name, args):
        self.text = text
        self.type_name = type_name
        self.args = args

    def type(self):
        # A bulk batch repeats the same few casts on every row: each type
        # name with its arguments is resolved once.
        key = (self.type_name.lower(), tuple(self.args))
        t = _RESOLVED.get(key)
        if t is None:
            t = sqltypes.resolve(self.type_name, self.args)
            _RESOLVED[key] = t
        return t

    def value(self):
        return sqltypes.convert(self.text, self.type(), explicit=True)


_RESOLVED = {}


def _names(text):
    return [(m.group(1).replace("]]", "]") if m.group(1) is not None else m.group(2)) for m in _NAME_PART.finditer(text)]


def _number(text):
    if "e" in text or "E" in text:
        return float(text)
    if "." in text:
        return _D(text)
    v = int(text)
    if v >= 2**31 or v < -2**31:
        return _D(v)
    return v


def try_parse(sql, pos):
    """(Insert node, end position) for a literal-only INSERT ... VALUES at pos, else None."""
    head = _HEAD.match(sql, pos)
    if head is None:
        return None
    name_parts = _names(head.group("name"))
    if not name_parts or len(name_parts) > 3:
        return None
    columns = None
    if head.group("cols") is not None:
        cols_text = head.group("cols")
        columns = _names(cols_text)
        if len(columns) != cols_text.count(",") + 1:
            return None
    p = head.end()
    rows = []
    value_match = _VALUE.match
    while True:
        m = _ROW_START.match(sql, p)
        if m is None:
            return None
        p = m.end()
        row = []
        while True:
            m = value_match(sql, p)
            if m is None:
                return None
            p = m.end()
            n, text, null, num, binary, cn, cs, ctype, ca1, ca2, sep = m.groups()
            if text is not None:
                if "''" in text:
                    text = text.replace("''", "'")
                row.append(NStr(text) if n else text)
            elif num is not None:
                row.append(_number(num))
            elif null is not None:
                row.append(None)
            elif binary is not None:
                digits = binary[2:]
                row.append(bytes.fromhex(digits if len(digits) % 2 == 0 else "0" + digits))
            else:
                cs = cs.replace("''", "'")
                args = [a for a in (ca1, ca2) if a is not None]
                row.append(CastLiteral(NStr(cs) if cn else cs, ctype, args))
            if sep == ")":
                break
        rows.append(row)
        m = _ROW_SEP.match(sql, p)
        if m is None:
            break
        p = m.end()
    end = _END.match(sql, p)
    if end is None:
        return None
    parts = [None] * (3 - len(name_parts)) + name_parts
    name = ast.ObjectName(database=parts[0], schema=parts[1], name=parts[2], text=head.group("name").strip(),
                          plain=".".join(x for x in name_parts))
    node = ast.Insert(table=name, columns=columns, rows=rows, raw=True, select=None, default_values=False)
    node.text = sql[pos:p].strip()
    return node, end.end()


_GUARD = re.compile(r"\s*IF\s+@@ERROR\s*<>\s*0\s+RETURN\s*(?:;|$|(?=[A-Za-z]))", re.I)


def try_parse_guard(sql, pos):
    """(If node, end position) for "IF @@ERROR <> 0 RETURN", the guard the
    bulk path puts between its INSERTs, else None."""
    m = _GUARD.match(sql, pos)
    if m is None:
        return None
    cond = ast.Compare(op="<>", left=ast.Variable(name="@@ERROR"), right=ast.Literal(value=0))
    return ast.If(condition=cond, then=ast.Return(), otherwise=None), m.end()


_TRAN = re.compile(r"\s*(?P<verb>BEGIN|COMMIT|SAVE)\s+TRAN(?:SACTION)?(?:\s+(?P<name>[A-Za-z_][\w]*))?\s*(?:;|$)",
                   re.I)


def try_parse_transaction(sql, pos):
    """(node, end position) for the BEGIN TRANSACTION, COMMIT TRANSACTION and
    SAVE TRANSACTION name, each ended by ";", around a bulk batch, else None."""
    m = _TRAN.match(sql, pos)
    if m is None:
        return None
    verb, name = m.group("verb").upper(), m.group("name")
    if verb == "SAVE":
        return (ast.SaveTran(name=name), m.end()) if name else None
    if name:
        return None  # a named transaction: the general parser
    return (ast.BeginTran(name=None) if verb == "BEGIN" else ast.CommitTran()), m.end()
