# Built-in scalar functions of T-SQL that queries and views may use. A name
# SQL Server does not know (such as Access's Nz or Format) fails with 195.
import datetime
import decimal
import uuid

from . import errors
from . import sqltypes
from . import values
from .sqltypes import NStr, SqlType, MAX
from .temporal import Moment, TICKS_PER_SECOND

INT = SqlType("int")


def _now():
    n = datetime.datetime.now()
    return Moment(n.date(), ((n.hour * 60 + n.minute) * 60 + n.second) * TICKS_PER_SECOND + n.microsecond * 10)


def _text(v):
    return sqltypes.convert(v, SqlType("nvarchar" if isinstance(v, NStr) else "varchar", MAX), explicit=True)


def _nstr(v):
    return None if v is None else NStr(v)


def _same_kind(template, text):
    return NStr(text) if isinstance(template, NStr) else text


def _argcount(e, low, high=None):
    high = low if high is None else high
    if not (low <= len(e.args) <= high):
        raise errors.SqlError(174, "The %s function requires %d argument(s)." % (e.raw.lower(), low), 15, 1, True)


def compile_call(compiler, e):
    name = e.name
    from . import datefunctions
    dated = datefunctions.compile_call(compiler, e)
    if dated is not None:
        return dated
    args = [compiler.compile(a) for a in e.args]
    fs = [a[0] for a in args]
    ts = [a[1] for a in args]
    session = compiler.session

    def nullsafe(fn, rtype):
        def f(row):
            vals = [g(row) for g in fs]
            if any(v is None for v in vals):
                return None
            return fn(*vals)
        return f, rtype

    if name in ("LEN",):
        _argcount(e, 1)
        return nullsafe(lambda v: len(_text(v).rstrip(" ")), INT)
    if name == "DATALENGTH":
        _argcount(e, 1)

        def dl(v):
            if isinstance(v, (bytes, bytearray)):
                return len(v)
            if isinstance(v, NStr):
                return 2 * len(v)
            if isinstance(v, str):
                return len(v)
            return len(_text(v))
        return nullsafe(dl, INT)
    if name in ("UPPER", "LOWER", "LTRIM", "RTRIM", "TRIM"):
        _argcount(e, 1)
        op = {"UPPER": str.upper, "LOWER": str.lower, "LTRIM": lambda s: s.lstrip(" "),
              "RTRIM": lambda s: s.rstrip(" "), "TRIM": lambda s: s.strip(" ")}[name]
        return nullsafe(lambda v: _same_kind(v, op(_text(v))), ts[0])
    if name == "SUBSTRING":
        _argcount(e, 3)

        def sub(v, start, length):
            if isinstance(v, (bytes, bytearray)):
                s = bytes(v)
            else:
                s = _text(v)
            begin = max(start, 1)
            end = start + length
            return _same_kind(v, s[begin - 1:max(end - 1, begin - 1)]) if not isinstance(s, bytes) else s[begin - 1:max(end - 1, begin - 1)]
        return nullsafe(sub, ts[0])
    if name in ("LEFT", "RIGHT"):
        _argcount(e, 2)
        if name == "LEFT":
            return nullsafe(lambda v, n: _same_kind(v, _text(v)[:n]), ts[0])
        return nullsafe(lambda v, n: _same_kind(v, _text(v)[-n:] if n > 0 else ""), ts[0])
    if name == "REPLACE":
        _argcount(e, 3)
        return nullsafe(lambda v, a, b: _same_kind(v, _text(v).replace(_text(a), _text(b))), ts[0])
    if name == "CHARINDEX":
        _argcount(e, 2, 3)
        return nullsafe(lambda a, b, *s: _text(b).lower().find(_text(a).lower(), (s[0] - 1) if s and s[0] > 0 else 0) + 1, INT)
    if name == "CONCAT":
        if len(e.args) < 2:
            raise errors.SqlError(189, "The concat function requires 2 to 254 arguments.", 15, 1, True)
        unicode = any(t is not None and t.is_unicode for t in ts)
        from . import textstyles
        # each argument as CAST to text writes it (datetime, float and money in style 0)
        texts = [textstyles.typed_text_function(t, _text) for t in ts]

        def concat(row):
            text = "".join(tf(v) for tf, v in ((tf, f(row)) for tf, f in zip(texts, fs)) if v is not None)
            return NStr(text) if unicode else text
        return concat, SqlType("nvarchar", 4000) if unicode else SqlType("varchar", 8000)
    if name in ("ISNULL", "COALESCE"):
        if name == "ISNULL":
            _argcount(e, 2)
        from .evaluate import conform, result_type
        # ISNULL takes the type of its first argument, COALESCE the highest of all
        t0 = (ts[0] or ts[1]) if name == "ISNULL" else result_type(ts)
        conformed = [conform(f, t, t0) for f, t in zip(fs, ts)]

        def first(row):
            for f in conformed:
                v = f(row)
                if v is not None:
                    return v
            return None
        return first, t0
    if name == "NULLIF":
        _argcount(e, 2)
        return (lambda row: None if values.compare(fs[0](row), fs[1](row)) == 0 else fs[0](row)), ts[0]
    if name == "IIF":
        _argcount(e, 3)
        from .evaluate import conform, result_type
        t = result_type(ts[1:])
        yes, no = conform(fs[1], ts[1], t), conform(fs[2], ts[2], t)
        return (lambda row: yes(row) if fs[0](row) is True else no(row)), t
    if name in ("GETDATE", "CURRENT_TIMESTAMP", "SYSDATETIME", "GETUTCDATE"):
        t = SqlType("datetime") if name != "SYSDATETIME" else SqlType("datetime2", 0, 0, 7)
        return (lambda row: sqltypes.convert(_now(), t)), t
    if name == "ISDATE":
        _argcount(e, 1)

        def isdate(v):
            try:
                sqltypes.convert(v, SqlType("datetime"))
                return 1
            except errors.SqlError:
                return 0
        return (lambda row: 0 if fs[0](row) is None else isdate(fs[0](row))), INT
    if name == "NEWID":
        return (lambda row: uuid.uuid4()), SqlType("uniqueidentifier")
    if name in ("ABS", "FLOOR", "CEILING", "SIGN"):
        _argcount(e, 1)
        import math
        op = {"ABS": abs, "FLOOR": lambda v: type(v)(math.floor(v)) if not isinstance(v, int) else v,
              "CEILING": lambda v: type(v)(math.ceil(v)) if not isinstance(v, int) else v,
              "SIGN": lambda v: (v > 0) - (v < 0)}[name]
        return nullsafe(op, ts[0])
    if name == "ROUND":
        _argcount(e, 2, 3)

        def rnd(v, digits, *trunc):
            if isinstance(v, float):
                if trunc and trunc[0]:
                    import math
                    scale = 10.0 ** digits
                    return math.trunc(v * scale) / scale
                return round(v, digits)
            if isinstance(v, int):
                return v if digits >= 0 else int(decimal.Decimal(v).quantize(decimal.Decimal(1).scaleb(-digits), rounding=decimal.ROUND_HALF_UP))
            q = decimal.Decimal(1).scaleb(-digits)
            r = v.quantize(q, rounding=decimal.ROUND_DOWN if trunc and trunc[0] else decimal.ROUND_HALF_UP)
            return r.quantize(decimal.Decimal(1).scaleb(v.as_tuple().exponent)) if digits >= -v.as_tuple().exponent or True else r
        return nullsafe(rnd, ts[0])
    if name in ("YEAR", "MONTH", "DAY"):
        _argcount(e, 1)

        def part(v):
            m = sqltypes.convert(v, SqlType("datetime2", 0, 0, 7))
            return getattr(m.date, name.lower())
        return nullsafe(part, INT)
    if name == "ISNUMERIC":
        _argcount(e, 1)

        def isnum(v):
            if isinstance(v, (int, float, decimal.Decimal)):
                return 1
            try:
                decimal.Decimal(str(v).strip().lstrip("$"))
                return 1
            except Exception:
                return 0
        return (lambda row: 0 if fs[0](row) is None else isnum(fs[0](row))), INT
    if name == "OBJECT_ID":
        _argcount(e, 1, 2)

        def oid(v, *kind):
            # OBJECT_ID(name, type): NULL unless the object is of that type
            wanted = _text(kind[0]).strip().upper() if kind and kind[0] is not None else None
            obj = session.lookup_object_text(_text(v))
            if obj is not None:
                return obj.object_id if wanted in (None, obj.kind) else None
            found = _constraint_named(session, _text(v))
            if found is None or wanted not in (None, found[1]):
                return None
            return found[2].object_id
        return nullsafe(oid, INT)
    if name == "DB_NAME":
        _argcount(e, 0, 1)
        return (lambda row: NStr(session.database.name)), SqlType("nvarchar", 128)
    if name == "DB_ID":
        return (lambda row: session.database.database_id), SqlType("smallint")
    if name == "SCHEMA_NAME" and e.args:
        _argcount(e, 1)
        return nullsafe(lambda i: _nstr(session.database.schema_by_id(int(i))), SqlType("nvarchar", 128))
    if name == "SCHEMA_ID":
        _argcount(e, 0, 1)
        if not e.args:
            return (lambda row: 1), INT
        return nullsafe(lambda n: session.database.schema_id(_text(n)) if session.database.schema_name(_text(n)) else None, INT)
    if name in ("OBJECT_NAME", "OBJECT_SCHEMA_NAME"):
        _argcount(e, 1, 2)

        def object_part(i, *db_id):
            obj = next((o for o in session.database.objects.values() if o.object_id == i), None)
            if obj is None:
                found = _constraint_by_id(session, i)
                if found is None:
                    return None
                return NStr(found[2].name if name == "OBJECT_NAME" else found[0].schema)
            return NStr(obj.name if name == "OBJECT_NAME" else obj.schema)
        return nullsafe(object_part, SqlType("nvarchar", 128))
    if name in ("SCHEMA_NAME", "USER_NAME", "CURRENT_USER", "USER"):
        return (lambda row: NStr("dbo")), SqlType("nvarchar", 128)
    if name in ("SUSER_SNAME", "SUSER_NAME", "SYSTEM_USER", "ORIGINAL_LOGIN"):
        return (lambda row: NStr(session.user)), SqlType("nvarchar", 128)
    if name == "SCOPE_IDENTITY":
        _argcount(e, 0)
        return (lambda row: None if session.last_identity is None else decimal.Decimal(session.last_identity)), SqlType("numeric", 0, 38, 0)
    if name in ("IDENT_CURRENT", "IDENT_SEED", "IDENT_INCR"):
        _argcount(e, 1)

        def ident(v):
            obj = session.lookup_object_text(_text(v))
            if obj is None or obj.kind != "U":
                return None
            _, c = obj.identity_column()
            if c is None:
                return None
            if name == "IDENT_SEED":
                return decimal.Decimal(c.identity[0])
            if name == "IDENT_INCR":
                return decimal.Decimal(c.identity[1])
            # before any value was given out SQL Server answers the seed
            return decimal.Decimal(obj.identity_last if obj.identity_last is not None else c.identity[0])
        return nullsafe(ident, SqlType("numeric", 0, 38, 0))
    if name == "COLUMNPROPERTY":
        _argcount(e, 3)

        def colprop(object_id, column, prop):
            obj = _object_by_id(session, object_id)
            if obj is None:
                return None
            cols = obj.columns if obj.kind == "U" else session.view_columns(obj)
            c = next((c for c in cols if c.name.lower() == _text(column).lower()), None)
            if c is None:
                return None
            p = _text(prop).lower()
            if p == "isidentity":
                return 1 if c.identity else 0
            if p == "allowsnull":
                return 1 if c.nullable else 0
            if p == "iscomputed":
                return 0
            if p == "precision":
                return c.type.precision or c.type.length
            if p == "scale":
                return c.type.scale
            return None
        return nullsafe(colprop, INT)
    if name == "OBJECTPROPERTY":
        _argcount(e, 2)

        def objprop(object_id, prop):
            p = _text(prop).lower()
            obj = _object_by_id(session, object_id)
            if obj is not None:
                table = obj.kind == "U"
                answers = {
                    "isusertable": table, "istable": table, "isview": obj.kind == "V",
                    "tablehasprimarykey": table and obj.primary_key is not None,
                    "tablehasidentity": table and obj.identity_column()[1] is not None,
                    "tablehasforeignkey": table and bool(obj.foreign_keys),
                    "tablehasforeignref": table and bool(session.database.referencing(obj)),
                    "tablehasuniquecnst": table and any(ix.kind == "UQ" for ix in obj.indexes),
                    "tablehasindex": table and bool(obj.indexes),
                    "tablehasclustindex": table and any(ix.clustered for ix in obj.indexes),
                    "tablehasnonclustindex": table and any(not ix.clustered for ix in obj.indexes),
                    "tablehasdefaultcnst": table and any(c.default_constraint for c in obj.columns),
                    "isconstraint": False, "isprimarykey": False, "isforeignkey": False, "ischeckcnst": False,
                    "tablehascheckcnst": table and bool(obj.checks),
                    "isuniquecnst": False, "isdefaultcnst": False,
                }
                return (1 if answers[p] else 0) if p in answers else None
            found = _constraint_by_id(session, object_id)
            if found is None:
                return None
            _, kind, c = found
            answers = {"isconstraint": True, "isprimarykey": kind == "PK", "isforeignkey": kind == "F",
                       "ischeckcnst": kind == "C",
                       "isuniquecnst": kind == "UQ", "isdefaultcnst": kind == "D", "isusertable": False,
                       "istable": False, "isview": False,
                       "cnstisdeletecascade": kind == "F" and c.on_delete == "CASCADE",
                       "cnstisupdatecascade": kind == "F" and c.on_update == "CASCADE",
                       "cnstisdisabled": kind in ("F", "C") and c.disabled,
                       "cnstisnottrusted": kind in ("F", "C") and not c.trusted}
            return (1 if answers[p] else 0) if p in answers else None
        return nullsafe(objprop, INT)
    if name == "SERVERPROPERTY":
        _argcount(e, 1)
        props = {"productversion": "16.0.4218.1", "edition": "Developer Edition (64-bit)", "servername": "FERROLINKTEST",
                 "productlevel": "RTM", "engineedition": 3, "collation": "SQL_Latin1_General_CP1_CI_AS"}
        return nullsafe(lambda p: sqltypes.Variant(sqltypes.type_of(NStr(str(props.get(str(p).lower())))), NStr(str(props.get(str(p).lower())))) if str(p).lower() in props else None,
                        SqlType("sql_variant"))
    if name == "CHAR":
        return nullsafe(lambda v: chr(v), SqlType("char", 1))
    if name == "NCHAR":
        return nullsafe(lambda v: NStr(chr(v)), SqlType("nchar", 1))
    if name == "ASCII" or name == "UNICODE":
        return nullsafe(lambda v: ord(_text(v)[0]) if _text(v) else None, INT)
    if name == "SPACE":
        return nullsafe(lambda n: " " * n, SqlType("varchar", 8000))
    if name == "REPLICATE":
        return nullsafe(lambda v, n: _same_kind(v, _text(v) * n), SqlType("varchar", 8000))
    if name == "STR":
        _argcount(e, 1, 3)

        def str_(v, length=10, decimals=0):
            length, decimals = int(length), max(0, min(int(decimals), 16))
            text = "%.*f" % (decimals, float(v))
            if len(text) > length:
                # the decimals give way first; a number that still does not fit is stars
                text = "%.*f" % (max(0, decimals - (len(text) - length)), float(v))
                if len(text) > length:
                    return "*" * length
            return text.rjust(length)
        return nullsafe(str_, SqlType("varchar", 10))
    if name == "REVERSE":
        _argcount(e, 1)
        return nullsafe(lambda v: _same_kind(v, _text(v)[::-1]), ts[0])
    if name == "STUFF":
        _argcount(e, 4)

        def stuff(v, start, length, new):
            s = _text(v)
            if start < 1 or start > len(s) or length < 0:
                return None
            return _same_kind(v, s[:start - 1] + _text(new) + s[start - 1 + length:])
        return (lambda row: (lambda a, b, c, d: None if a is None or b is None or c is None else stuff(a, b, c, "" if d is None else d))(
            *[g(row) for g in fs])), ts[0]
    if name == "CHOOSE":
        if len(e.args) < 2:
            raise errors.SqlError(189, "The choose function requires 2 to 254 arguments.", 15, 1, True)

        from .evaluate import conform, result_type
        t = result_type(ts[1:])
        options = [None] + [conform(f, ft, t) for f, ft in zip(fs[1:], ts[1:])]

        def choose(row):
            i = fs[0](row)
            if i is None:
                return None
            i = int(i)
            return options[i](row) if 1 <= i < len(options) else None
        return choose, t
    if name in ("SQRT", "EXP", "LOG", "LOG10", "SQUARE", "PI", "POWER"):
        import math
        if name == "PI":
            _argcount(e, 0)
            return (lambda row: math.pi), SqlType("float")
        if name == "POWER":
            _argcount(e, 2)

            def power(a, b):
                try:
                    if isinstance(a, int) and isinstance(b, int) and b >= 0:
                        r = a ** b
                        return sqltypes.convert(r, ts[0] if ts[0] is not None and ts[0].name in sqltypes.INT_RANGES else INT)
                    r = float(a) ** float(b)
                except (OverflowError, ZeroDivisionError):
                    raise errors.SqlError(232, "Arithmetic overflow error for type float, value = %s." % a, 16, 3)
                if isinstance(a, int):
                    return int(r)
                if isinstance(a, decimal.Decimal):
                    return decimal.Decimal(repr(r)).quantize(decimal.Decimal(1).scaleb(a.as_tuple().exponent)) \
                        if isinstance(a.as_tuple().exponent, int) else decimal.Decimal(repr(r))
                return r
            return nullsafe(power, ts[0] if ts[0] is not None and ts[0].name != "real" else SqlType("float"))
        _argcount(e, 1, 2 if name == "LOG" else 1)

        def real_fn(v, *base):
            x = float(v)
            try:
                if name == "SQRT":
                    return math.sqrt(x)
                if name == "EXP":
                    return math.exp(x)
                if name == "SQUARE":
                    return x * x
                if name == "LOG10":
                    return math.log10(x)
                return math.log(x, float(base[0])) if base else math.log(x)
            except (ValueError, ZeroDivisionError):
                raise errors.SqlError(3623, "An invalid floating point operation occurred.", 16, 1)
        return nullsafe(real_fn, SqlType("float"))
    if name == "FORMAT":
        _argcount(e, 2, 3)
        from . import textstyles
        return nullsafe(lambda v, fmt, *culture: _nstr(textstyles.format_value(v, _text(fmt))), SqlType("nvarchar", 4000))
    if name == "CONCAT_WS":
        return (lambda row: (lambda sep, vals: sep.join(_text(v) for v in vals if v is not None) if sep is not None else None)(
            fs[0](row), [g(row) for g in fs[1:]])), SqlType("varchar", 8000)
    raise errors.SqlError(195, "'%s' is not a recognized built-in function name." % e.raw, 15, 10, True)


def _object_by_id(session, object_id):
    return session.database.by_id(object_id)


def _constraint_by_id(session, object_id):
    for found in session.database.constraints():
        if found[2].object_id == object_id:
            return found
    return None


def _constraint_named(session, text):
    parts = [p.strip("[]") for p in (text or "").split(".")]
    schema = parts[-2] if len(parts) >= 2 and parts[-2] else "dbo"
    return session.database.find_constraint(schema, parts[-1])
