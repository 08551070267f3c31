# Values turned into text the way CAST/CONVERT styles and FORMAT write them
# (us_english, en-US), and text read back as a date under a CONVERT style.
# Only the forms queries and views commonly use: the date styles 0-14,
# 20-25, 100-114, 120-127; float styles 0-3; money styles 0-2; FORMAT's
# standard and custom numeric and date patterns.
import datetime
import decimal
import re

from .temporal import Moment

_MON = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
_MONTH = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
_DAY = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def _clock12(h):
    return (h % 12) or 12, "AM" if h < 12 else "PM"


def date_text(m, style, scale):
    """Text of a Moment under a CONVERT date style (None: not a date style).
    scale: digits of the fraction the type keeps (3 for datetime)."""
    d = m.date or datetime.date(1900, 1, 1)
    h, mi, s, frac = m.time_parts()
    ms = frac // 10000
    century = style >= 100
    base = style - 100 if century else style
    yy = "%04d" % d.year if century else "%02d" % (d.year % 100)
    h12, ampm = _clock12(h)
    if style in (0, 100):
        return "%s %2d %04d %2d:%02d%s" % (_MON[d.month - 1], d.day, d.year, h12, mi, ampm)
    if style in (9, 109):
        return "%s %2d %04d %2d:%02d:%02d:%03d%s" % (_MON[d.month - 1], d.day, d.year, h12, mi, s, ms, ampm)
    if style in (13, 113):
        return "%02d %s %04d %02d:%02d:%02d:%03d" % (d.day, _MON[d.month - 1], d.year, h, mi, s, ms)
    if style in (8, 108, 24):
        return "%02d:%02d:%02d" % (h, mi, s)
    if style in (14, 114):
        return "%02d:%02d:%02d:%03d" % (h, mi, s, ms)
    if style in (20, 120):
        return "%04d-%02d-%02d %02d:%02d:%02d" % (d.year, d.month, d.day, h, mi, s)
    if style in (21, 25, 121):
        return "%04d-%02d-%02d %02d:%02d:%02d" % (d.year, d.month, d.day, h, mi, s) + _fraction(frac, scale)
    if style == 22:
        return "%02d/%02d/%02d %2d:%02d:%02d %s" % (d.month, d.day, d.year % 100, h12, mi, s, ampm)
    if style == 23:
        return "%04d-%02d-%02d" % (d.year, d.month, d.day)
    if style in (126, 127):
        text = "%04d-%02d-%02dT%02d:%02d:%02d" % (d.year, d.month, d.day, h, mi, s)
        if frac:
            text += _fraction(frac, scale)
        return text + ("Z" if style == 127 and m.offset is None else "")
    forms = {1: "%(m)02d/%(d)02d/%(y)s", 2: "%(y)s.%(m)02d.%(d)02d", 3: "%(d)02d/%(m)02d/%(y)s",
             4: "%(d)02d.%(m)02d.%(y)s", 5: "%(d)02d-%(m)02d-%(y)s", 6: "%(d)02d %(mon)s %(y)s",
             7: "%(mon)s %(d)02d, %(y)s", 10: "%(m)02d-%(d)02d-%(y)s", 11: "%(y)s/%(m)02d/%(d)02d",
             12: "%(y)s%(m)02d%(d)02d"}
    if base in forms and (century or style == base):
        return forms[base] % {"m": d.month, "d": d.day, "y": yy, "mon": _MON[d.month - 1]}
    return None


def _fraction(frac, scale):
    if scale <= 0:
        return ""
    return "." + ("%07d" % frac)[:scale]


def typed_text_function(sqltype, plain):
    """A function giving a value of sqltype the text CAST to a string gives it
    (plain: the conversion of every other type)."""
    name = sqltype.name if sqltype is not None else None
    if name in ("datetime", "smalldatetime"):
        return lambda v: date_text(v, 0, 3) if isinstance(v, Moment) else plain(v)
    if name == "date":
        return lambda v: v.text(with_time=False) if isinstance(v, Moment) else plain(v)
    if name in ("datetime2", "datetimeoffset"):
        return lambda v: v.text(sqltype.scale) if isinstance(v, Moment) else plain(v)
    if name == "time":
        return lambda v: v.text(sqltype.scale, with_date=False) if isinstance(v, Moment) else plain(v)
    if name in ("float", "real"):
        return lambda v: (float_text(v, None) or plain(v)) if isinstance(v, float) else plain(v)
    if name in ("money", "smallmoney"):
        return lambda v: money_text(v, None) if isinstance(v, decimal.Decimal) else plain(v)
    return plain


def float_text(f, style):
    if f != f or f in (float("inf"), float("-inf")):
        return None
    if style in (None, 0):
        if f == 0:
            return "0"
        text = "%.6g" % f
        return _three_digit_exponent(text)
    digits = {1: 8, 2: 16, 3: 17}.get(style)
    if digits is None:
        return None
    return _three_digit_exponent("%.*e" % (digits - 1, f))


def _three_digit_exponent(text):
    m = re.search(r"e([+-])(\d+)$", text)
    if not m:
        return text
    return text[:m.start()] + "e%s%03d" % (m.group(1), int(m.group(2)))


def money_text(v, style):
    if style in (None, 0):
        return format(v.quantize(decimal.Decimal("0.01")), "f")
    if style == 1:
        return "{:,.2f}".format(v.quantize(decimal.Decimal("0.01")))
    if style == 2:
        return format(v.quantize(decimal.Decimal("0.0001")), "f")
    return None


_DMY_STYLES = {3, 4, 5, 103, 104, 105, 13, 113}
_YMD_STYLES = {2, 11, 12, 102, 111, 112}


def parse_styled_date(text, style):
    """A date text read under a CONVERT style, rewritten to the ISO form
    (None: the style does not change how the text reads)."""
    s = text.strip()
    if style in _DMY_STYLES:
        m = re.match(r"^(\d{1,2})[/.\- ](\d{1,2}|[A-Za-z]{3})[/.\- ](\d{4}|\d{2})(?!\d)", s)
        if m:
            month = m.group(2)
            if not month.isdigit():
                if month.capitalize() not in _MON:
                    return None
                month = _MON.index(month.capitalize()) + 1
            year = int(m.group(3))
            if len(m.group(3)) == 2:
                year += 2000 if year <= 49 else 1900
            return "%04d-%02d-%02d%s" % (year, int(month), int(m.group(1)), s[m.end():])
    if style in _YMD_STYLES:
        m = re.match(r"^(\d{2}|\d{4})[/.]?(\d{1,2})[/.]?(\d{1,2})(?!\d)", s)
        if m:
            year = int(m.group(1))
            if len(m.group(1)) == 2:
                year += 2000 if year <= 49 else 1900
            return "%04d-%02d-%02d%s" % (year, int(m.group(2)), int(m.group(3)), s[m.end():])
    return None


# --- FORMAT ------------------------------------------------------------------

def format_value(v, fmt):
    """FORMAT(value, format) for en-US; None when the format does not apply."""
    if isinstance(v, Moment):
        return _format_date(v, fmt)
    if isinstance(v, bool):
        v = int(v)
    if isinstance(v, (int, float, decimal.Decimal)):
        return _format_number(v, fmt)
    return None


def _format_number(v, fmt):
    m = re.fullmatch(r"([NnFfDdCcPpEeXxGg])(\d{0,2})", fmt)
    if m:
        kind, digits = m.group(1).upper(), m.group(2)
        n = int(digits) if digits else None
        if kind == "N":
            return "{:,.{}f}".format(decimal.Decimal(str(v)), 2 if n is None else n)
        if kind == "F":
            return "{:.{}f}".format(decimal.Decimal(str(v)), 2 if n is None else n)
        if kind == "D":
            if not isinstance(v, int):
                return None
            return ("-" if v < 0 else "") + str(abs(v)).zfill(n or 1)
        if kind == "C":
            text = "{:,.{}f}".format(abs(decimal.Decimal(str(v))), 2 if n is None else n)
            return ("-$" if v < 0 else "$") + text
        if kind == "P":
            return "{:,.{}f}".format(decimal.Decimal(str(v)) * 100, 2 if n is None else n) + "%"
        if kind == "E":
            text = "{:.{}e}".format(float(v), 6 if n is None else n)
            mant, exp = text.split("e")
            return "%sE%s%03d" % (mant, exp[0], abs(int(exp)))
        if kind == "X":
            if not isinstance(v, int):
                return None
            text = "%x" % (v & 0xFFFFFFFF if v < 0 else v)
            text = text.zfill(n or 1)
            return text.upper() if m.group(1) == "X" else text
        return str(v)
    return _custom_number(v, fmt)


def _custom_number(v, fmt):
    sci = re.fullmatch(r"([#0]*)\.?([0#]*)[Ee]([+-]?)(0+)", fmt)
    if sci:
        # 0.00E+00: a mantissa with the decimals written, an exponent of at least that many digits
        places = len(sci.group(2))
        mant, exp = ("{:.%de}" % places).format(float(v)).split("e")
        sign = "-" if int(exp) < 0 else ("+" if sci.group(3) == "+" else "")
        return "%sE%s%s" % (mant, sign, str(abs(int(exp))).zfill(len(sci.group(4))))
    if not re.fullmatch(r"[#0,.%]+", fmt):
        return None
    percent = "%" in fmt
    body = fmt.replace("%", "")
    whole, _, frac = body.partition(".")
    grouping = "," in whole
    whole = whole.replace(",", "")
    value = decimal.Decimal(str(v)) * (100 if percent else 1)
    places = len(frac)
    q = value.quantize(decimal.Decimal(1).scaleb(-places), rounding=decimal.ROUND_HALF_UP) if places else \
        value.quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP)
    sign = "-" if q < 0 else ""
    text = format(abs(q), "f")
    ip, _, fp = text.partition(".")
    ip = ip.lstrip("0")
    ip = ip.zfill(whole.count("0")) if whole.count("0") else ip
    if grouping and ip:
        ip = "{:,}".format(int(ip))
    optional = len(frac) - len(frac.rstrip("#"))
    if fp and optional:
        keep = len(fp) - optional
        fp = fp[:keep] + fp[keep:].rstrip("0")
    out = sign + ip + ("." + fp if fp else "")
    return (out or "0") + ("%" if percent else "")


_DATE_TOKENS = re.compile(r"yyyy|yy|MMMM|MMM|MM|M|dddd|ddd|dd|d|HH|H|hh|h|mm|m|ss|s|fff|ff|f|tt|'[^']*'|.", re.S)


def _format_date(m, fmt):
    standard = {"d": "M/d/yyyy", "D": "dddd, MMMM d, yyyy", "t": "h:mm tt", "T": "h:mm:ss tt",
                "g": "M/d/yyyy h:mm tt", "G": "M/d/yyyy h:mm:ss tt", "f": "dddd, MMMM d, yyyy h:mm tt",
                "F": "dddd, MMMM d, yyyy h:mm:ss tt", "s": "yyyy-MM-ddTHH:mm:ss", "M": "MMMM d", "m": "MMMM d",
                "Y": "MMMM yyyy", "y": "MMMM yyyy"}
    fmt = standard.get(fmt, fmt)
    d = m.date or datetime.date(1900, 1, 1)
    h, mi, s, frac = m.time_parts()
    out = []
    for tok in _DATE_TOKENS.findall(fmt):
        if tok == "yyyy":
            out.append("%04d" % d.year)
        elif tok == "yy":
            out.append("%02d" % (d.year % 100))
        elif tok == "MMMM":
            out.append(_MONTH[d.month - 1])
        elif tok == "MMM":
            out.append(_MON[d.month - 1])
        elif tok == "MM":
            out.append("%02d" % d.month)
        elif tok == "M":
            out.append(str(d.month))
        elif tok == "dddd":
            out.append(_DAY[d.weekday()])
        elif tok == "ddd":
            out.append(_DAY[d.weekday()][:3])
        elif tok == "dd":
            out.append("%02d" % d.day)
        elif tok == "d":
            out.append(str(d.day))
        elif tok == "HH":
            out.append("%02d" % h)
        elif tok == "H":
            out.append(str(h))
        elif tok == "hh":
            out.append("%02d" % _clock12(h)[0])
        elif tok == "h":
            out.append(str(_clock12(h)[0]))
        elif tok == "mm":
            out.append("%02d" % mi)
        elif tok == "m":
            out.append(str(mi))
        elif tok == "ss":
            out.append("%02d" % s)
        elif tok == "s":
            out.append(str(s))
        elif tok in ("fff", "ff", "f"):
            out.append(("%07d" % frac)[:len(tok)])
        elif tok == "tt":
            out.append(_clock12(h)[1])
        elif tok.startswith("'"):
            out.append(tok[1:-1])
        else:
            out.append(tok)
    return "".join(out)
