# Date and time values as SQL Server keeps them: a calendar date plus ticks of
# 100 ns since midnight (and an offset in minutes for datetimeoffset), the
# rounding rules of datetime (1/300 s), smalldatetime (minute) and
# datetime2/time (10^-scale s), and the string forms SQL Server accepts.
import datetime
import re

TICKS_PER_SECOND = 10_000_000
TICKS_PER_DAY = 86400 * TICKS_PER_SECOND


class Moment:
    """A date (datetime.date or None for time-only) with 100 ns ticks."""
    __slots__ = ("date", "ticks", "offset")

    def __init__(self, date, ticks=0, offset=None):
        self.date = date
        self.ticks = ticks
        self.offset = offset

    def __reduce__(self):
        return (Moment, (self.date, self.ticks, self.offset))

    def key(self):
        if self.offset is None:
            return (self.date or datetime.date.min, self.ticks)
        # Compare offsets by their UTC instant.
        utc = self.ticks - self.offset * 60 * TICKS_PER_SECOND
        d = self.date
        while utc < 0:
            utc += TICKS_PER_DAY
            d = d - datetime.timedelta(days=1)
        while utc >= TICKS_PER_DAY:
            utc -= TICKS_PER_DAY
            d = d + datetime.timedelta(days=1)
        return (d, utc)

    def __eq__(self, other):
        return isinstance(other, Moment) and self.key() == other.key()

    def __lt__(self, other):
        return self.key() < other.key()

    def __le__(self, other):
        return self.key() <= other.key()

    def __gt__(self, other):
        return self.key() > other.key()

    def __ge__(self, other):
        return self.key() >= other.key()

    def __hash__(self):
        return hash(self.key())

    def __repr__(self):
        return "Moment(%r, %r, %r)" % (self.date, self.ticks, self.offset)

    def time_parts(self):
        t = self.ticks
        h, t = divmod(t, 3600 * TICKS_PER_SECOND)
        m, t = divmod(t, 60 * TICKS_PER_SECOND)
        s, frac = divmod(t, TICKS_PER_SECOND)
        return h, m, s, frac

    def text(self, scale=7, with_date=True, with_time=True):
        parts = []
        if with_date and self.date is not None:
            parts.append("%04d-%02d-%02d" % (self.date.year, self.date.month, self.date.day))
        if with_time:
            h, m, s, frac = self.time_parts()
            t = "%02d:%02d:%02d" % (h, m, s)
            if scale > 0:
                t += "." + ("%07d" % frac)[:scale]
            parts.append(t)
        result = " ".join(parts)
        if self.offset is not None:
            sign = "+" if self.offset >= 0 else "-"
            result += " %s%02d:%02d" % (sign, abs(self.offset) // 60, abs(self.offset) % 60)
        return result


_DATE_FORMS = [
    re.compile(r"^(\d{4})-(\d{1,2})-(\d{1,2})"),
    re.compile(r"^(\d{4})/(\d{1,2})/(\d{1,2})"),
    re.compile(r"^(\d{4})\.(\d{1,2})\.(\d{1,2})"),
    re.compile(r"^(\d{4})(\d{2})(\d{2})(?=$|[ T])"),
]
# A us_english session reads numeric dates month first; a two-digit year
# of 49 or less is in the 2000s, 50 and over in the 1900s (the default
# "two digit year cutoff" of 2049).
_MDY = re.compile(r"^(\d{1,2})([/.-])(\d{1,2})\2(\d{4}|\d{2})(?!\d)")
_YYMMDD = re.compile(r"^(\d{2})(\d{2})(\d{2})(?=$|\s)")
_DAY_MON = re.compile(r"^(\d{1,2})\s+([A-Za-z]+)\.?,?\s+(\d{4}|\d{2})(?!\d)")
_TIME = re.compile(r"^(\d{1,2}):(\d{2})(?::(\d{2})(?:[.:](\d{1,7}))?)?\s*(AM|PM)?", re.I)
_OFFSET = re.compile(r"^([+-])(\d{2}):(\d{2})$|^Z$", re.I)
_MONTHS = {m: i + 1 for i, m in enumerate(
    ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"])}
_MON_FORM = re.compile(r"^([A-Za-z]+)\.?\s+(\d{1,2}),?\s+(\d{4}|\d{2})(?!\d)")
_MONTH_NAMES = ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
                "november", "december"]


def _month(word):
    w = word.lower()
    if w in _MONTHS:
        return _MONTHS[w]
    if w in _MONTH_NAMES:
        return _MONTH_NAMES.index(w) + 1
    return None


def _year(text):
    y = int(text)
    if len(text) == 2:
        y += 2000 if y <= 49 else 1900
    return y


_CANONICAL = re.compile(r"(\d{4})-(\d\d)-(\d\d)(?:[ T](\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,7}))?)?)?$")


def parse(text):
    m = _CANONICAL.match(text)
    if m:
        try:
            d = datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3)))
        except ValueError:
            return None
        if m.group(4) is None:
            return Moment(d, 0)
        h, mi, sec = int(m.group(4)), int(m.group(5)), int(m.group(6) or 0)
        if h > 23 or mi > 59 or sec > 59:
            return None
        frac = m.group(7) or ""
        return Moment(d, ((h * 60 + mi) * 60 + sec) * TICKS_PER_SECOND + int((frac + "0000000")[:7]))
    return _parse_general(text)


def _parse_general(text):
    """Parses SQL Server's common date/time string forms into a Moment.

    Returns None when the text is not a date/time. A time-only text gives a
    Moment whose date is None."""
    s = text.strip()
    if not s:
        return Moment(datetime.date(1900, 1, 1), 0)
    date = None
    rest = s
    iso = False
    for form in _DATE_FORMS:
        m = form.match(s)
        if m:
            iso = form is _DATE_FORMS[0] or form is _DATE_FORMS[3]
            y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
            rest = s[m.end():]
            break
    else:
        m = _MDY.match(s) or None
        if m:
            mo, d, y = int(m.group(1)), int(m.group(3)), _year(m.group(4))
            rest = s[m.end():]
        elif _YYMMDD.match(s):
            m = _YYMMDD.match(s)
            y, mo, d = _year(m.group(1)), int(m.group(2)), int(m.group(3))
            rest = s[m.end():]
        else:
            m = _MON_FORM.match(s)
            if m and _month(m.group(1)):
                mo, d, y = _month(m.group(1)), int(m.group(2)), _year(m.group(3))
                rest = s[m.end():]
            else:
                m = _DAY_MON.match(s)
                if m and _month(m.group(2)):
                    d, mo, y = int(m.group(1)), _month(m.group(2)), _year(m.group(3))
                    rest = s[m.end():]
                else:
                    m = None
    if m:
        try:
            date = datetime.date(y, mo, d)
        except ValueError:
            return None
    rest = rest.lstrip()
    if rest[:1] in ("T", "t") and iso:
        rest = rest[1:]
    ticks = 0
    offset = None
    if rest:
        tm = _TIME.match(rest)
        if not tm:
            return None
        h, mi = int(tm.group(1)), int(tm.group(2))
        sec = int(tm.group(3) or 0)
        frac = tm.group(4) or ""
        ampm = tm.group(5)
        if ampm:
            if h > 12:
                return None
            if ampm.upper() == "PM" and h < 12:
                h += 12
            if ampm.upper() == "AM" and h == 12:
                h = 0
        if h > 23 or mi > 59 or sec > 59:
            return None
        ticks = ((h * 60 + mi) * 60 + sec) * TICKS_PER_SECOND + int((frac + "0000000")[:7])
        rest = rest[tm.end():].strip()
        if rest:
            om = _OFFSET.match(rest)
            if not om:
                return None
            offset = 0 if om.group(1) is None else (1 if om.group(1) == "+" else -1) * (int(om.group(2)) * 60 + int(om.group(3)))
    elif date is None:
        return None
    return Moment(date, ticks, offset)


def round_ticks(moment, unit):
    """Rounds the time part to a multiple of unit ticks, carrying into the date."""
    t = (moment.ticks + unit // 2) // unit * unit
    d = moment.date
    if t >= TICKS_PER_DAY:
        t -= TICKS_PER_DAY
        if d is not None:
            d = d + datetime.timedelta(days=1)
    return Moment(d, t, moment.offset)


def round_datetime(moment):
    """datetime keeps 1/300 s: .000, .003, .007 endings after rounding."""
    three_hundredths = (moment.ticks * 3 + 50000) // 100000
    d = moment.date
    if three_hundredths >= 86400 * 300:
        three_hundredths -= 86400 * 300
        d = d + datetime.timedelta(days=1)
    return Moment(d, datetime_ticks(three_hundredths), None), three_hundredths


def datetime_ticks(three_hundredths):
    """100 ns ticks of a datetime time part given in 1/300 s, rounded to the millisecond."""
    ms = (three_hundredths * 10 + 1) // 3
    return ms * 10_000


def from_python(value):
    if isinstance(value, datetime.datetime):
        return Moment(value.date(), ((value.hour * 60 + value.minute) * 60 + value.second) * TICKS_PER_SECOND + value.microsecond * 10)
    if isinstance(value, datetime.date):
        return Moment(value, 0)
    raise TypeError(value)
