# The bulk-load protocol of bulk-copy clients (FreeTDS's bcp API, freebcp):
# an INSERT BULK statement names the table and the columns, then a bulk-load
# message carries COLMETADATA, one ROW token per row and DONE. Each message
# is one batch: its rows are all stored or, at the first refused row, none.
from . import errors
from . import rpc
from . import syntax as ast
from . import tokens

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
        c = table.columns[i]
        if c.identity and "KEEP_IDENTITY" not in st.hints and "KEEPIDENTITY" not in st.hints:
            raise errors.SqlError(544, "Cannot insert explicit value for identity column in table '%s' when IDENTITY_INSERT is set to OFF." % table.name, 16, 1)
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


def read_rows(payload, version):
    """(column type infos, rows) of a bulk-load message."""
    r = rpc.Reader(payload)
    if r.u8() != TOKEN_COLMETADATA:
        raise errors.SqlError(4804, _PREMATURE, 21, 1)
    infos = _read_colmetadata(r, version)
    rows = []
    while not r.at_end():
        token = r.u8()
        if token == TOKEN_ROW:
            rows.append(tuple(rpc.read_value(r, info, in_row=True)[1] for info in infos))
        elif token == TOKEN_DONE:
            break
        else:
            raise errors.SqlError(4804, _PREMATURE, 21, 1)
    return infos, rows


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
    values = []
    for row in rows:
        out = []
        for colid, (i, v) in enumerate(zip(target.columns, row), 1):
            c = table.columns[i]
            if v is None and not keep_nulls and c.default is not None:
                v = c.default
            elif v is not None and c.type.name in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary") \
                    and c.type.length > 0 and len(v) > c.type.length:
                raise errors.SqlError(4815, "Received an invalid column length from the bcp client for colid %d." % colid, 16, 1)
            out.append(v)
        values.append(out)
    insert = ast.Insert(table=target.statement, columns=names, rows=values, select=None, default_values=False)
    insert.raw = True
    insert.keep_identity = "KEEP_IDENTITY" in target.hints or "KEEPIDENTITY" in target.hints
    from . import dml
    n = dml.insert(session, insert, reply) if values else 0
    session.rowcount = n
    reply.done(n, tokens.CMD_INSERT, count=True)
    return n
