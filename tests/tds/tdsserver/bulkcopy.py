# The bulk-load protocol of bulk-copy clients (FreeTDS's bcp API, freebcp):
# an INSERT BULK statement names the table and the columns, then a bulk-load
# message carries COLMETADATA, one ROW token per row and DONE. Each message
# is one batch: its rows are all stored or, at the first refused row, none.
import datetime
import decimal
import struct

from . import errors
from . import rpc
from . import syntax as ast
from . import tokens
from .sqltypes import EXACT, NStr
from .temporal import Moment, TICKS_PER_SECOND, datetime_ticks

_FLOAT8 = struct.Struct("<d")
_FLOAT4 = struct.Struct("<f")
_DATETIME = struct.Struct("<iI")
_SMALLDATETIME = struct.Struct("<HH")
_DAY1900 = datetime.date(1900, 1, 1).toordinal()
TOKEN_COLMETADATA = 0x81
TOKEN_ROW = 0xD1
TOKEN_DONE = 0xFD
_BLOB = (0x23, 0x63, 0x22)
_PREMATURE = ("While reading current row from host, a premature end-of-message was encountered--an incoming data "
              "stream was interrupted when the server expected to see more data. The host program may have terminated. "
              "Ensure that you are using a supported client application programming interface (API).")


class BulkTarget:
    def __init__(self, statement, table, columns, hints):
        self.statement = statement  # the INSERT BULK statement's table name
        self.table = table
        self.columns = columns      # table column indexes, in the order of the rows
        self.hints = hints


def prepare(session, st, reply):
    """INSERT BULK: remembers where the next bulk-load message goes."""
    db = session.database_for(st.table)
    table = session.find_object(db, st.table)
    if table is None or table.kind != "U":
        raise errors.SqlError(4701, 'Cannot find the object "%s" because it does not exist or you do not have permissions.'
                              % st.table.plain, 16, 1)
    columns = []
    for cd in st.columns:
        i = table.column_index(cd.name)
        if i < 0:
            raise errors.invalid_column(cd.name)
        columns.append(i)
    session.pending_bulk = BulkTarget(st.table, table, columns, st.hints)
    reply.done(0)


def _read_colmetadata(r, version):
    count = r.u16()
    infos = []
    if count == 0xFFFF:
        return infos
    for _ in range(count):
        if version >= tokens.TDS72:
            r.u32()
        else:
            r.u16()
        r.u16()  # flags
        info = rpc.read_type_info(r)
        if info[0] in _BLOB:
            _skip_table_name(r, version)
        r.b_varchar()
        infos.append(info)
    return infos


def _skip_table_name(r, version):
    # The table name of a text, ntext or image column, one name with its
    # length, as FreeTDS sends it in every TDS version.
    r.take(2 * r.u16())


def _decoder(info):
    """A function (data, pos, row) -> next pos that appends one column's value
    of a ROW token to row; the common types decoded inline, since a bulk
    load carries many of them."""
    t, st, extra = info
    if t in (0x26, 0x68):  # INTN, BITN
        unsigned = st.name == "tinyint"
        bit = t == 0x68
        from_bytes = int.from_bytes

        def intn(data, pos, row):
            n = data[pos]
            if n == 0:
                row.append(None)
                return pos + 1
            end = pos + 1 + n
            if bit:
                row.append(1 if data[pos + 1] else 0)
            else:
                row.append(from_bytes(data[pos + 1:end], "little", signed=not (unsigned and n == 1)))
            return end
        return intn
    if t == 0x6D:  # FLTN
        f8, f4 = _FLOAT8.unpack_from, _FLOAT4.unpack_from

        def fltn(data, pos, row):
            n = data[pos]
            if n == 0:
                row.append(None)
                return pos + 1
            row.append(f8(data, pos + 1)[0] if n == 8 else f4(data, pos + 1)[0])
            return pos + 1 + n
        return fltn
    if t == 0x6F:  # DATETIMN
        days_cache = {}
        dt, sdt = _DATETIME.unpack_from, _SMALLDATETIME.unpack_from

        def day(days):
            d = days_cache.get(days)
            if d is None:
                d = days_cache[days] = datetime.date.fromordinal(days + _DAY1900)
            return d

        def datetimn(data, pos, row):
            n = data[pos]
            if n == 0:
                row.append(None)
                return pos + 1
            if n == 8:
                days, three = dt(data, pos + 1)
                row.append(Moment(day(days), datetime_ticks(three)))
                return pos + 9
            days, minutes = sdt(data, pos + 1)
            row.append(Moment(day(days), minutes * 60 * TICKS_PER_SECOND))
            return pos + 5
        return datetimn
    if t in (0x6A, 0x6C):  # DECIMALN, NUMERICN
        scale = st.scale
        make = decimal.Decimal
        from_bytes = int.from_bytes

        def numeric(data, pos, row):
            n = data[pos]
            if n == 0:
                row.append(None)
                return pos + 1
            end = pos + 1 + n
            v = make(from_bytes(data[pos + 2:end], "little")).scaleb(-scale, EXACT)
            row.append(v if data[pos + 1] == 1 else -v)
            return end
        return numeric
    if t in (0xE7, 0xEF, 0xA7, 0xAF, 0xA5, 0xAD) and extra != 0xFFFF:
        kind = "n" if t in (0xE7, 0xEF) else ("b" if t in (0xA5, 0xAD) else "c")

        def varlen(data, pos, row):
            n = data[pos] | (data[pos + 1] << 8)
            if n == 0xFFFF:
                row.append(None)
                return pos + 2
            end = pos + 2 + n
            if kind == "n":
                row.append(NStr(data[pos + 2:end].decode("utf-16-le", "replace")))
            elif kind == "c":
                row.append(data[pos + 2:end].decode("cp1252", "replace"))
            else:
                row.append(bytes(data[pos + 2:end]))
            return end
        return varlen

    def generic(data, pos, row):
        r = rpc.Reader(data, pos)
        row.append(rpc.read_value(r, info, in_row=True)[1])
        return r.pos
    return generic


def read_rows(payload, version):
    """(column type infos, rows) of a bulk-load message."""
    r = rpc.Reader(payload)
    if r.u8() != TOKEN_COLMETADATA:
        raise errors.SqlError(4804, _PREMATURE, 21, 1)
    infos = _read_colmetadata(r, version)
    decoders = [_decoder(info) for info in infos]
    rows = []
    data = payload
    pos = r.pos
    end = len(data)
    try:
        while pos < end:
            token = data[pos]
            pos += 1
            if token == TOKEN_ROW:
                row = []
                for dec in decoders:
                    pos = dec(data, pos, row)
                rows.append(row)
            elif token == TOKEN_DONE:
                break
            else:
                raise errors.SqlError(4804, _PREMATURE, 21, 1)
    except (IndexError, ValueError, struct.error):
        raise errors.SqlError(4804, _PREMATURE, 21, 1)
    return infos, rows


def _same_type(sent, column):
    """True when values sent as `sent` are already values of the column's type."""
    t = column.type
    if sent.name != t.name or t.name in ("char", "nchar", "binary", "sql_variant", "timestamp"):
        return False
    if t.name in ("decimal", "numeric"):
        return (sent.precision, sent.scale) == (t.precision, t.scale)
    if t.name in ("time", "datetime2", "datetimeoffset"):
        return sent.scale == t.scale
    return True


def load(session, payload, version, reply):
    target = session.pending_bulk
    session.pending_bulk = None
    if target is None:
        raise errors.SqlError(4804, _PREMATURE, 21, 1)
    infos, rows = read_rows(payload, version)
    table = target.table
    if len(infos) != len(target.columns):
        raise errors.SqlError(4823, "Cannot bulk load. Invalid column number in the format file.", 16, 1)
    keep_nulls = "KEEP_NULLS" in target.hints or "KEEPNULLS" in target.hints
    names = [table.columns[i].name for i in target.columns]
    columns = [table.columns[i] for i in target.columns]
    for colid, c in enumerate(columns):
        has_default = c.default is not None or getattr(c, "default_constraint", None) is not None
        if has_default and not keep_nulls:
            from . import constraints
            for row in rows:
                if row[colid] is None:
                    row[colid] = constraints.default_value(session, c)
        if c.type.name in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary") and c.type.length > 0:
            limit = c.type.length
            for row in rows:
                v = row[colid]
                if v is not None and len(v) > limit:
                    raise errors.SqlError(4815, "Received an invalid column length from the bcp client for colid %d." % (colid + 1), 16, 1)
    exact = [_same_type(info[1], c) and ((c.default is None and getattr(c, "default_constraint", None) is None) or keep_nulls)
             for info, c in zip(infos, columns)]
    # Kept when asked by the hint or by SET IDENTITY_INSERT ON for the table
    # in the bulk-copy session (what FreeTDS's bcp_control(BCPKEEPIDENTITY)
    # and freebcp -E send).
    switched_on = getattr(session, "identity_insert", None)
    keep_identity = ("KEEP_IDENTITY" in target.hints or "KEEPIDENTITY" in target.hints
                     or (switched_on is not None and switched_on[1] is table))
    if not keep_identity and any(c.identity for c in columns):
        # As on SQL Server: without KEEP_IDENTITY the values sent for an
        # IDENTITY column are ignored and the server gives out its own.
        kept = [k for k, c in enumerate(columns) if not c.identity]
        names = [names[k] for k in kept]
        exact = [exact[k] for k in kept]
        rows = [[row[k] for k in kept] for row in rows]
    insert = ast.Insert(table=target.statement, columns=names, rows=rows, select=None, default_values=False)
    insert.raw = True
    insert.exact = exact
    insert.keep_identity = keep_identity
    # As on SQL Server a bulk load checks foreign keys and CHECK constraints
    # only when asked to (CHECK_CONSTRAINTS); otherwise they stop being trusted.
    insert.check_references = "CHECK_CONSTRAINTS" in target.hints
    from . import dml
    n = dml.insert(session, insert, reply) if rows else 0
    if n and not insert.check_references:
        import copy

        def untrusted(items):
            out = []
            for item in items:
                item = copy.copy(item)
                item.trusted = False
                out.append(item)
            return out
        table.foreign_keys = untrusted(table.foreign_keys)
        table.checks = untrusted(table.checks)
    session.rowcount = n
    reply.done(n, tokens.CMD_INSERT, count=True)
    return n
