# Expression compiler: turns an expression tree into a Python function of one
# row, resolving column names against the FROM clause's scope once, up front,
# so that name errors (207) arise before any row is read. Each compiled
# expression also carries its static SQL type where one is known.
import datetime
import decimal
import uuid

from . import syntax as ast
from . import errors
from . import sqltypes
from . import values
from .sqltypes import NStr, SqlType, MAX
from .temporal import Moment, TICKS_PER_SECOND

INT = SqlType("int")
BIT = SqlType("bit")


class ScopeColumn:
    __slots__ = ("qualifier", "name", "index", "type", "nullable", "table", "identity")

    def __init__(self, qualifier, name, index, sqltype, nullable=True, table="", identity=False):
        self.qualifier = qualifier  # lower-case alias or table name
        self.name = name
        self.index = index
        self.type = sqltype
        self.nullable = nullable
        self.table = table
        self.identity = identity


class Scope:
    def __init__(self, columns):
        self.columns = columns

    def resolve(self, parts, text):
        name = parts[-1].lower()
        qual = parts[-2].lower() if len(parts) > 1 else None
        found = [c for c in self.columns if c.name.lower() == name and (qual is None or c.qualifier == qual)]
        if not found:
            if qual is not None and not any(c.qualifier == qual for c in self.columns):
                raise errors.SqlError(4104, 'The multi-part identifier "%s" could not be bound.' % ".".join(parts), 16, 1, True)
            raise errors.invalid_column(parts[-1])
        if len(found) > 1:
            raise errors.SqlError(209, "Ambiguous column name '%s'." % parts[-1], 16, 1, True)
        return found[0]


AGGREGATES = {"COUNT", "SUM", "AVG", "MIN", "MAX", "COUNT_BIG", "STDEV", "STDEVP", "VAR", "VARP"}


_OLD_DATES = ("datetime", "smalldatetime")
_NUMBERS = ("int", "smallint", "tinyint", "bigint", "bit", "decimal", "numeric", "money", "smallmoney", "float", "real")


def _datetime_arithmetic(op, lf, lt, rf, rt):
    """datetime + number and datetime - number move by days (fractions
    are times of day); datetime - datetime is the difference counted from
    1900-01-01. Only datetime and smalldatetime allow it."""
    if op not in ("+", "-") or lt is None or rt is None:
        return None
    newer = ("date", "time", "datetime2", "datetimeoffset")
    if lt.name in newer and rt.name in _NUMBERS:
        raise errors.operand_clash(lt.name, rt.name)
    if rt.name in newer and lt.name in _NUMBERS:
        raise errors.operand_clash(lt.name, rt.name)
    left_date, right_date = lt.name in _OLD_DATES, rt.name in _OLD_DATES
    if left_date and (rt.name in _NUMBERS or right_date and op == "-"):
        target = lt
    elif right_date and lt.name in _NUMBERS and op == "+":
        target = rt
    else:
        return None
    base = datetime.date(1900, 1, 1).toordinal()

    def as_days(v):
        if isinstance(v, Moment):
            return (v.date.toordinal() - base) + decimal.Decimal(v.ticks) / (86400 * TICKS_PER_SECOND)
        return decimal.Decimal(str(v)) if isinstance(v, float) else decimal.Decimal(v)

    def f(row):
        a, b = lf(row), rf(row)
        if a is None or b is None:
            return None
        days = as_days(a) + as_days(b) if op == "+" else as_days(a) - as_days(b)
        whole = int(days // 1)
        ticks = int(((days - whole) * 86400 * TICKS_PER_SECOND).to_integral_value())
        try:
            d = datetime.date.fromordinal(base + whole)
        except (OverflowError, ValueError):
            raise errors.SqlError(517, "Adding a value to a '%s' column caused an overflow." % target.name, 16, 1)
        return sqltypes.convert(Moment(d, ticks), target)
    return f, target


_NUMERIC_TYPES = ("float", "real", "decimal", "numeric", "money", "smallmoney", "bigint", "int", "smallint",
                  "tinyint", "bit")


def result_type(types):
    """The type of CASE, COALESCE, IIF or CHOOSE: the one of highest
    precedence among the possible results (None when all are unknown)."""
    from .query import _union_type
    known = [t for t in types if t is not None]
    if not known:
        return None
    t = known[0]
    for other in known[1:]:
        t = _union_type(t, other)
    return t


def conform(f, own, target):
    """f's values converted to the result type where their own type differs."""
    if target is None or own == target:
        return f
    conv = sqltypes.convert

    def g(row):
        v = f(row)
        return None if v is None else conv(v, target, explicit=True)
    return g


class Compiler:
    """Compiles expressions for one query. aggregates: when not None, aggregate
    calls are collected there and read back from the grouped row."""

    def __init__(self, scope, session, aggregates=None, agg_base=0, subquery=None):
        self.scope = scope
        self.session = session
        self.aggregates = aggregates
        self.agg_base = agg_base
        self.subquery = subquery  # function(select) -> list of rows, for IN (SELECT ...)

    def compile(self, e):
        """Returns (function(row), SqlType or None)."""
        m = getattr(self, "_" + type(e).__name__)
        return m(e)

    def _Literal(self, e):
        v = e.value
        return (lambda row: v), (sqltypes.type_of(v) if v is not None else None)

    def _ColumnRef(self, e):
        try:
            c = self.scope.resolve(e.parts, e.text)
        except errors.SqlError:
            outer = self._outer_reference(e)
            if outer is None:
                raise
            return outer
        i = c.index
        return (lambda row: row[i]), c.type

    def _outer_reference(self, e):
        """A correlated subquery's reference to a column of an enclosing
        query: read from that query's current row."""
        stack = getattr(self.session, "outer_stack", None)
        if not stack:
            return None
        for k in range(len(stack) - 1, -1, -1):
            try:
                c = stack[k][0].resolve(e.parts, e.text)
            except errors.SqlError:
                continue
            i = c.index
            return (lambda row: stack[k][1][i]), c.type
        return None

    def _with_row(self, row, run, sel):
        """Runs a subquery with this query's current row visible to it."""
        stack = self.session.outer_stack
        stack.append((self.scope, row))
        try:
            return run(sel)
        finally:
            stack.pop()

    def _Variable(self, e):
        name = e.name
        session = self.session
        if name.startswith("@@"):
            return session.global_variable(name)
        key = name.lower()
        if key not in session.variables:
            raise errors.SqlError(137, 'Must declare the scalar variable "%s".' % name, 15, 2, True)
        t = session.variables[key][0]
        return (lambda row: session.variables[key][1]), t

    def _Unary(self, e):
        f, t = self.compile(e.operand)
        if e.op == "-":
            return (lambda row: None if f(row) is None else values.arithmetic("-", 0, f(row))), t
        # ~ flips the bits the type has: a bit 1 becomes 0, a tinyint stays 0-255
        if t is not None and t.name == "bit":
            return (lambda row: None if f(row) is None else 1 - (1 if f(row) else 0)), t
        if t is not None and t.name == "tinyint":
            return (lambda row: None if f(row) is None else 255 - f(row)), t
        return (lambda row: None if f(row) is None else ~f(row)), t

    def _Binary(self, e):
        lf, lt = self.compile(e.left)
        rf, rt = self.compile(e.right)
        op = e.op
        arith = values.arithmetic
        dated = _datetime_arithmetic(op, lf, lt, rf, rt)
        if dated is not None:
            return dated
        t = lt if lt is not None else rt
        if op == "+" and lt is not None and rt is not None and lt.is_text and rt.is_text:
            length = MAX if MAX in (lt.length, rt.length) else min(8000, lt.length + rt.length)
            t = SqlType("nvarchar" if lt.is_unicode or rt.is_unicode else "varchar", length if length else 1)
        elif lt is not None and rt is not None and (lt.name == "float" or rt.name == "float"):
            t = SqlType("float")
        elif lt is not None and rt is not None and lt.name in ("int", "smallint", "tinyint") and rt.name in ("int", "smallint", "tinyint"):
            t = INT
        elif lt is not None and rt is not None and (lt.name in ("numeric", "decimal") or rt.name in ("numeric", "decimal")):
            t = SqlType("numeric", 0, 38, max(lt.scale, rt.scale, 6 if op == "/" else 0))
        elif lt is not None and rt is not None and lt.name in _NUMERIC_TYPES and rt.name in _NUMERIC_TYPES:
            # Otherwise the operand of higher precedence gives the type, as
            # SQL Server does: smallint * money is money, money * real is real.
            t = result_type([lt, rt])
        return (lambda row: arith(op, lf(row), rf(row))), t

    def _Compare(self, e):
        lf, _ = self.compile(e.left)
        rf, _ = self.compile(e.right)
        cmp = values.compare
        op = e.op
        test = {"=": lambda c: c == 0, "<>": lambda c: c != 0, "<": lambda c: c < 0, ">": lambda c: c > 0,
                "<=": lambda c: c <= 0, ">=": lambda c: c >= 0}[op]

        def f(row):
            c = cmp(lf(row), rf(row))
            return None if c is None else test(c)
        return f, BIT

    def _Logical(self, e):
        lf, _ = self.compile(e.left)
        rf, _ = self.compile(e.right)
        if e.op == "AND":
            def f(row):
                a = lf(row)
                if a is False:
                    return False
                b = rf(row)
                if b is False:
                    return False
                return None if a is None or b is None else True
        else:
            def f(row):
                a = lf(row)
                if a is True:
                    return True
                b = rf(row)
                if b is True:
                    return True
                return None if a is None or b is None else False
        return f, BIT

    def _Not(self, e):
        f, _ = self.compile(e.operand)
        return (lambda row: None if f(row) is None else not f(row)), BIT

    def _IsNull(self, e):
        f, _ = self.compile(e.operand)
        if e.negated:
            return (lambda row: f(row) is not None), BIT
        return (lambda row: f(row) is None), BIT

    def _Like(self, e):
        f, _ = self.compile(e.operand)
        p, _ = self.compile(e.pattern)
        esc = self.compile(e.escape)[0] if getattr(e, "escape", None) is not None else None
        neg = e.negated

        def g(row):
            v, pat = f(row), p(row)
            if v is None or pat is None:
                return None
            escape = None
            if esc is not None:
                escape = esc(row)
                if escape is None:
                    return None
                escape = sqltypes.convert(escape, SqlType("nvarchar", MAX))
                if len(escape) != 1:
                    raise errors.SqlError(506, "The invalid escape character \"%s\" was specified in a LIKE predicate." % escape, 16, 1)
            r = values.like(sqltypes.convert(v, SqlType("nvarchar", MAX)), sqltypes.convert(pat, SqlType("nvarchar", MAX)), escape)
            return not r if neg else r
        return g, BIT

    def _InList(self, e):
        f, _ = self.compile(e.operand)
        neg = e.negated
        if isinstance(e.items, ast.Subquery):
            run = self.subquery
            sel = e.items.select
            items = lambda row: [(lambda r, v=r[0]: v) for r in self._with_row(row, run, sel)]
        else:
            compiled = [self.compile(i)[0] for i in e.items]
            items = lambda row: compiled

        def g(row):
            v = f(row)
            if v is None:
                return None
            unknown = False
            for item in items(row):
                c = values.compare(v, item(row))
                if c is None:
                    unknown = True
                elif c == 0:
                    return not neg
            if unknown:
                return None
            return neg
        return g, BIT

    def _Between(self, e):
        f, _ = self.compile(e.operand)
        lo, _ = self.compile(e.low)
        hi, _ = self.compile(e.high)
        neg = e.negated

        def g(row):
            v = f(row)
            a, b = values.compare(v, lo(row)), values.compare(v, hi(row))
            if a is None or b is None:
                return None
            r = a >= 0 and b <= 0
            return not r if neg else r
        return g, BIT

    def _Cast(self, e):
        f, t = self._cast(e)
        if not getattr(e, "lenient", False):
            return f, t

        def lenient(row):  # TRY_CAST/TRY_CONVERT: NULL where the conversion fails
            try:
                return f(row)
            except errors.SqlError:
                return None
        return lenient, t

    def _cast(self, e):
        f, source = self.compile(e.operand)
        target = e.type
        conv = sqltypes.convert
        style_f = self.compile(e.style)[0] if e.style is not None else None
        src = source.name if source is not None else None
        if target.is_text and (style_f is not None or src in ("datetime", "smalldatetime", "float", "real", "money", "smallmoney",
                                                             "date", "datetime2", "time", "datetimeoffset")):
            # The text a style (or the type's default style 0) gives.
            from . import textstyles

            def styled(row):
                v = f(row)
                if v is None:
                    return None
                style = style_f(row) if style_f is not None else None
                text = None
                if style is None and src in ("date", "datetime2", "time", "datetimeoffset"):
                    text = textstyles.typed_text_function(source, lambda x: None)(v)
                elif isinstance(v, Moment):
                    scale = 3 if src in ("datetime", "smalldatetime", None) else (source.scale if source else 7)
                    if style is None and src in ("datetime", "smalldatetime"):
                        style = 0
                    if style is not None:
                        text = textstyles.date_text(v, int(style), scale)
                        if text is None:
                            raise errors.SqlError(281, "%d is not a valid style number when converting from %s to a character string." % (int(style), src or "datetime"), 16, 1)
                elif isinstance(v, float):
                    text = textstyles.float_text(v, None if style is None else int(style))
                elif isinstance(v, decimal.Decimal) and src in ("money", "smallmoney"):
                    text = textstyles.money_text(v, None if style is None else int(style))
                if text is None:
                    return conv(v, target, explicit=True)
                return conv(NStr(text) if target.is_unicode else text, target, explicit=True)
            return styled, target
        if style_f is not None and target.name in ("date", "datetime", "smalldatetime", "datetime2", "datetimeoffset"):
            from . import textstyles

            def dated(row):
                v = f(row)
                if isinstance(v, str):
                    style = style_f(row)
                    iso = textstyles.parse_styled_date(v, int(style)) if style is not None else None
                    if iso is not None:
                        v = iso
                return conv(v, target, explicit=True)
            return dated, target
        return (lambda row: conv(f(row), target, explicit=True)), target

    def _Case(self, e):
        whens = [(self.compile(c)[0], self.compile(v)) for c, v in e.whens]
        default = self.compile(e.default) if e.default is not None else ((lambda row: None), None)
        t = result_type([vt for _, (_, vt) in whens] + [default[1]])
        whens = [(c, (conform(vf, vt, t), t)) for c, (vf, vt) in whens]
        default = (conform(default[0], default[1], t), t)
        if e.operand is not None:
            opf, _ = self.compile(e.operand)

            def f(row):
                v = opf(row)
                for c, (vf, _) in whens:
                    if values.compare(v, c(row)) == 0:
                        return vf(row)
                return default[0](row)
        else:
            def f(row):
                for c, (vf, _) in whens:
                    if c(row) is True:
                        return vf(row)
                return default[0](row)
        return f, t

    def _Star(self, e):
        raise errors.syntax_near("*")

    def _Subquery(self, e):
        run = self.subquery
        sel = e.select

        def f(row):
            rows = self._with_row(row, run, sel)
            if len(rows) > 1:
                raise errors.SqlError(512, "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression.", 16, 1)
            return rows[0][0] if rows else None
        return f, None

    def _Exists(self, e):
        run = self.subquery
        sel = e.select
        return (lambda row: len(self._with_row(row, run, sel)) > 0), BIT

    def _Call(self, e):
        if e.name in AGGREGATES:
            return self._aggregate(e)
        from . import functions
        return functions.compile_call(self, e)

    def _aggregate(self, e):
        if self.aggregates is None:
            raise errors.SqlError(147, "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a select list, and the column being aggregated is an outer reference.", 15, 1, True)
        if e.star:
            arg, t = None, None
        else:
            if len(e.args) != 1:
                raise errors.SqlError(174, "The %s function requires 1 argument(s)." % e.raw, 15, 1, True)
            saved, self.aggregates = self.aggregates, None
            try:
                arg, t = self.compile(e.args[0])
            finally:
                self.aggregates = saved
        slot = len(self.aggregates)
        self.aggregates.append((e.name, arg, e.distinct))
        index = self.agg_base + slot
        if e.name in ("COUNT",):
            rt = INT
        elif e.name == "COUNT_BIG":
            rt = SqlType("bigint")
        elif e.name == "AVG" and t is not None and t.name in ("int", "smallint", "tinyint", "bigint"):
            rt = t
        elif e.name in ("SUM",) and t is not None and t.name in ("int", "smallint", "tinyint"):
            rt = INT
        elif e.name in ("STDEV", "STDEVP", "VAR", "VARP"):
            rt = SqlType("float")
        elif e.name in ("SUM", "AVG") and t is not None and t.name in ("decimal", "numeric"):
            rt = SqlType("numeric", 0, 38, t.scale if e.name == "SUM" else max(t.scale, 6))
        else:
            rt = t
        return (lambda row: row[index]), rt


def run_aggregate(kind, arg, distinct, rows):
    if kind in ("COUNT", "COUNT_BIG") and arg is None:
        return len(rows)
    vals = [arg(r) for r in rows]
    vals = [v for v in vals if v is not None]
    if distinct:
        seen = []
        for v in vals:
            if not any(values.compare(v, s) == 0 for s in seen):
                seen.append(v)
        vals = seen
    if kind in ("COUNT", "COUNT_BIG"):
        return len(vals)
    if not vals:
        return None
    if kind == "SUM":
        total = vals[0]
        for v in vals[1:]:
            total = values.arithmetic("+", total, v)
        return total
    if kind in ("STDEV", "STDEVP", "VAR", "VARP"):
        xs = [float(v) for v in vals]
        n = len(xs)
        if kind in ("STDEV", "VAR") and n < 2:
            return None
        mean = sum(xs) / n
        var = sum((x - mean) ** 2 for x in xs) / (n - 1 if kind in ("STDEV", "VAR") else n)
        return var ** 0.5 if kind.startswith("STDEV") else var
    if kind == "AVG":
        total = vals[0]
        for v in vals[1:]:
            total = values.arithmetic("+", total, v)
        return values.arithmetic("/", total, len(vals))
    best = vals[0]
    for v in vals[1:]:
        c = values.compare(v, best)
        if (kind == "MIN" and c < 0) or (kind == "MAX" and c > 0):
            best = v
    return best
