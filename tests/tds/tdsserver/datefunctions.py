# The date functions whose first argument is a date part keyword (DATEADD,
# DATEDIFF, DATEPART, DATENAME) and the ones that build or move dates
# (DATEFROMPARTS, EOMONTH), with SQL Server's part names, boundaries and
# us_english names (DATEFIRST 7: Sunday is day 1 of the week).
import calendar
import datetime

from . import errors
from . import sqltypes
from . import syntax as ast
from .sqltypes import NStr, SqlType
from .temporal import Moment, TICKS_PER_SECOND, TICKS_PER_DAY

INT = SqlType("int")
DT2 = SqlType("datetime2", 0, 0, 7)

PARTS = {}
for _canonical, _names in {
        "year": ("year", "yy", "yyyy"), "quarter": ("quarter", "qq", "q"), "month": ("month", "mm", "m"),
        "dayofyear": ("dayofyear", "dy", "y"), "day": ("day", "dd", "d"), "week": ("week", "wk", "ww"),
        "weekday": ("weekday", "dw", "w"), "hour": ("hour", "hh"), "minute": ("minute", "mi", "n"),
        "second": ("second", "ss", "s"), "millisecond": ("millisecond", "ms"),
        "microsecond": ("microsecond", "mcs"), "nanosecond": ("nanosecond", "ns"),
        "iso_week": ("iso_week", "isowk", "isoww"), "tzoffset": ("tzoffset", "tz")}.items():
    for _n in _names:
        PARTS[_n] = _canonical

_TICKS = {"hour": 3600 * TICKS_PER_SECOND, "minute": 60 * TICKS_PER_SECOND, "second": TICKS_PER_SECOND,
          "millisecond": TICKS_PER_SECOND // 1000, "microsecond": 10, "nanosecond": 1}
_DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
_MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                "November", "December"]


def _part(e, function):
    arg = e.args[0] if e.args else None
    word = None
    if isinstance(arg, ast.ColumnRef) and len(arg.parts) == 1:
        word = arg.parts[0]
    if word is None or word.lower() not in PARTS:
        raise errors.SqlError(155, "'%s' is not a recognized %s option." % (
            getattr(arg, "text", "?"), function.lower()), 15, 1, True)
    return PARTS[word.lower()]


def _moment(v):
    if isinstance(v, Moment):
        return v if v.date is not None else Moment(datetime.date(1900, 1, 1), v.ticks, v.offset)
    return sqltypes.convert(v, DT2)


def _add_months(d, n):
    total = d.year * 12 + d.month - 1 + n
    y, m = divmod(total, 12)
    if y < 1 or y > 9999:
        raise errors.SqlError(517, "Adding a value to a 'datetime' column caused an overflow.", 16, 1)
    return datetime.date(y, m + 1, min(d.day, calendar.monthrange(y, m + 1)[1]))


def add(part, n, v):
    m = _moment(v)
    n = int(n)
    d, ticks = m.date, m.ticks
    try:
        if part in ("year", "quarter", "month"):
            d = _add_months(d, n * {"year": 12, "quarter": 3, "month": 1}[part])
        elif part in ("day", "dayofyear", "weekday"):
            d = d + datetime.timedelta(days=n)
        elif part == "week":
            d = d + datetime.timedelta(days=7 * n)
        elif part in _TICKS:
            days, ticks = divmod(ticks + n * _TICKS[part], TICKS_PER_DAY)
            d = d + datetime.timedelta(days=days)
        else:
            raise errors.SqlError(9810, "The datepart %s is not supported by date function dateadd for data type datetime." % part, 16, 1)
    except (OverflowError, ValueError):
        raise errors.SqlError(517, "Adding a value to a 'datetime' column caused an overflow.", 16, 1)
    return Moment(d, ticks, m.offset)


def _week_start(d):
    # weeks start on Sunday (DATEFIRST 7)
    return d - datetime.timedelta(days=(d.weekday() + 1) % 7)


def diff(part, a, b):
    x, y = _moment(a), _moment(b)
    if part == "year":
        return y.date.year - x.date.year
    if part == "quarter":
        return (y.date.year * 4 + (y.date.month - 1) // 3) - (x.date.year * 4 + (x.date.month - 1) // 3)
    if part == "month":
        return (y.date.year * 12 + y.date.month) - (x.date.year * 12 + x.date.month)
    if part in ("day", "dayofyear", "weekday"):
        return (y.date - x.date).days
    if part == "week":
        return (_week_start(y.date) - _week_start(x.date)).days // 7
    if part in _TICKS:
        unit = _TICKS[part]
        tx = x.date.toordinal() * TICKS_PER_DAY + x.ticks
        ty = y.date.toordinal() * TICKS_PER_DAY + y.ticks
        r = ty // unit - tx // unit
        if not -2**31 <= r < 2**31:
            raise errors.SqlError(535, "The datediff function resulted in an overflow. The number of dateparts separating two date/time instances is too large. Try to use datediff with a less precise datepart.", 16, 1)
        return r
    raise errors.SqlError(9810, "The datepart %s is not supported by date function datediff for data type datetime." % part, 16, 1)


def part_of(part, v):
    m = _moment(v)
    d = m.date
    h, mi, s, frac = m.time_parts()
    if part == "year":
        return d.year
    if part == "quarter":
        return (d.month - 1) // 3 + 1
    if part == "month":
        return d.month
    if part == "dayofyear":
        return d.timetuple().tm_yday
    if part == "day":
        return d.day
    if part == "week":
        return (_week_start(d) - _week_start(datetime.date(d.year, 1, 1))).days // 7 + 1
    if part == "weekday":
        return (d.weekday() + 1) % 7 + 1
    if part == "iso_week":
        return d.isocalendar()[1]
    if part == "hour":
        return h
    if part == "minute":
        return mi
    if part == "second":
        return s
    if part == "millisecond":
        return frac // 10000
    if part == "microsecond":
        return frac // 10
    if part == "nanosecond":
        return frac * 100
    if part == "tzoffset":
        return m.offset or 0
    raise errors.SqlError(9810, "The datepart %s is not supported by date function datepart." % part, 16, 1)


def name_of(part, v):
    m = _moment(v)
    if part == "month":
        return NStr(_MONTH_NAMES[m.date.month - 1])
    if part == "weekday":
        return NStr(_DAY_NAMES[m.date.weekday()])
    return NStr(str(part_of(part, v)))


def compile_call(compiler, e):
    """(function, type) for a date function call, or None when e is not one."""
    name = e.name
    if name not in ("DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME", "DATEFROMPARTS", "EOMONTH",
                    "DATETIMEFROMPARTS"):
        return None
    if name in ("DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME"):
        need = {"DATEADD": 3, "DATEDIFF": 3, "DATEDIFF_BIG": 3, "DATEPART": 2, "DATENAME": 2}[name]
        if len(e.args) != need:
            raise errors.SqlError(174, "The %s function requires %d argument(s)." % (e.raw.lower(), need), 15, 1, True)
        part = _part(e, name)
        rest = [compiler.compile(a) for a in e.args[1:]]
        fs = [f for f, _ in rest]

        def nullsafe(fn):
            def f(row):
                vals = [g(row) for g in fs]
                return None if any(v is None for v in vals) else fn(*vals)
            return f
        if name == "DATEADD":
            t = rest[1][1]
            if t is None or t.name not in ("date", "time", "datetime", "smalldatetime", "datetime2", "datetimeoffset"):
                t = SqlType("datetime")  # a string or number is taken as datetime
            return nullsafe(lambda n, v: sqltypes.convert(add(part, n, v), t)), t
        if name in ("DATEDIFF", "DATEDIFF_BIG"):
            return nullsafe(lambda a, b: diff(part, a, b)), INT if name == "DATEDIFF" else SqlType("bigint")
        if name == "DATEPART":
            return nullsafe(lambda v: part_of(part, v)), INT
        return nullsafe(lambda v: name_of(part, v)), SqlType("nvarchar", 30)
    args = [compiler.compile(a) for a in e.args]
    fs = [f for f, _ in args]

    def nullsafe_all(fn):
        def f(row):
            vals = [g(row) for g in fs]
            return None if any(v is None for v in vals) else fn(*vals)
        return f
    if name == "DATEFROMPARTS":
        if len(e.args) != 3:
            raise errors.SqlError(174, "The datefromparts function requires 3 argument(s).", 15, 1, True)

        def build(y, m, d):
            try:
                return Moment(datetime.date(int(y), int(m), int(d)), 0)
            except ValueError:
                raise errors.SqlError(289, "Cannot construct data type date, some of the arguments have values which are not valid.", 16, 1)
        return nullsafe_all(build), SqlType("date")
    if name == "DATETIMEFROMPARTS":
        if len(e.args) != 7:
            raise errors.SqlError(174, "The datetimefromparts function requires 7 argument(s).", 15, 1, True)

        def build_dt(y, mo, d, h, mi, s, ms):
            try:
                day = datetime.date(int(y), int(mo), int(d))
                if not (0 <= h < 24 and 0 <= mi < 60 and 0 <= s < 60 and 0 <= ms < 1000):
                    raise ValueError
            except ValueError:
                raise errors.SqlError(289, "Cannot construct data type datetime, some of the arguments have values which are not valid.", 16, 1)
            return sqltypes.convert(Moment(day, ((h * 60 + mi) * 60 + s) * TICKS_PER_SECOND + ms * 10000), SqlType("datetime"))
        return nullsafe_all(build_dt), SqlType("datetime")
    # EOMONTH(date [, months])
    if not 1 <= len(e.args) <= 2:
        raise errors.SqlError(174, "The eomonth function requires 1 to 2 arguments.", 15, 1, True)

    def end_of_month(v, n=0):
        d = _add_months(_moment(v).date.replace(day=1), int(n))
        return Moment(d.replace(day=calendar.monthrange(d.year, d.month)[1]), 0)
    return nullsafe_all(end_of_month), SqlType("date")
