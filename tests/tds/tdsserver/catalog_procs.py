# The catalog procedures behind ODBC's SQLTables, SQLColumns and
# SQLGetTypeInfo: sp_tables (with SQL Server's columns, patterns and order),
# sp_columns, sp_datatype_info and sp_server_info.
from . import sysviews
from . import values
from .rowformat import ResultColumn
from .sqltypes import NStr, SqlType, MAX

SYSNAME = SqlType("nvarchar", 128)
SMALLINT = SqlType("smallint")
INT = SqlType("int")


def _text(v):
    if v is None:
        return None
    return str(v)


def _matches(value, pattern, use_pattern=True):
    if pattern is None or pattern == "":
        return True
    if use_pattern:
        return values.like(value, pattern)
    return value.lower() == pattern.lower()


def _types_filter(text):
    if text is None or not text.strip():
        return None
    return {t.strip().strip("'").strip().upper() for t in text.split(",")}


def sp_tables(session, params, reply, arg, sig):
    name = _text(arg(params, sig, 0))
    owner = _text(arg(params, sig, 1))
    qualifier = _text(arg(params, sig, 2))
    types = _text(arg(params, sig, 3))
    use_pattern = arg(params, sig, 4, 1)
    use_pattern = use_pattern is None or bool(use_pattern)
    columns = [ResultColumn("TABLE_QUALIFIER", SYSNAME), ResultColumn("TABLE_OWNER", SYSNAME),
               ResultColumn("TABLE_NAME", SYSNAME), ResultColumn("TABLE_TYPE", SqlType("varchar", 32)),
               ResultColumn("REMARKS", SqlType("varchar", 254))]
    db = session.database
    rows = []
    if qualifier == "%" and not owner and not name:
        rows = [(NStr(d.name), None, None, None, None) for d in sorted(session.server.databases.values(), key=lambda d: d.name.lower())]
        reply.result(columns, rows)
        return 0
    if owner == "%" and not qualifier and not name:
        owners = sorted({o.schema for o in db.objects.values()} | {"dbo", "INFORMATION_SCHEMA", "sys"}, key=str.lower)
        reply.result(columns, [(None, NStr(o), None, None, None) for o in owners])
        return 0
    if types == "%" and not qualifier and not owner and not name:
        reply.result(columns, [(None, None, None, t, None) for t in ("SYSTEM TABLE", "TABLE", "VIEW")])
        return 0
    if qualifier and qualifier.lower() != db.name.lower():
        if not (use_pattern and values.like(db.name, qualifier)):
            from . import errors
            raise errors.SqlError(15250, "The database name component of the object qualifier must be the name of the current database.", 16, 1)
    wanted = _types_filter(types)
    candidates = []
    for o in db.objects.values():
        candidates.append((o.schema, o.name, "TABLE" if o.kind == "U" else "VIEW"))
    for (schema, vname), (_, kind) in sysviews.VIEWS.items():
        candidates.append((schema, vname, kind))
    for schema, tname, kind in candidates:
        if wanted is not None and kind not in wanted:
            continue
        if not _matches(tname, name, use_pattern) or not _matches(schema, owner, use_pattern):
            continue
        rows.append((NStr(db.name), NStr(schema), NStr(tname), kind, None))
    rows.sort(key=lambda r: (r[3], r[0].lower(), r[1].lower(), r[2].lower()))
    reply.result(columns, rows)
    return 0


# ODBC SQL type codes as sp_columns reports them
_ODBC = {"int": 4, "bigint": -5, "smallint": 5, "tinyint": -6, "bit": -7, "decimal": 3, "numeric": 2, "money": 3,
         "smallmoney": 3, "float": 6, "real": 7, "date": -9, "time": -9, "datetime": 11, "datetime2": -9,
         "smalldatetime": 11, "datetimeoffset": -9, "char": 1, "varchar": 12, "text": -1, "nchar": -8, "nvarchar": -9,
         "ntext": -10, "binary": -2, "varbinary": -3, "image": -4, "uniqueidentifier": -11, "xml": -10,
         "sql_variant": -150, "timestamp": -2}


def _precision_length(t):
    n = t.name
    fixed = {"int": (10, 4), "bigint": (19, 8), "smallint": (5, 2), "tinyint": (3, 1), "bit": (1, 1),
             "money": (19, 21), "smallmoney": (10, 12), "float": (15, 8), "real": (7, 4), "datetime": (23, 16),
             "smalldatetime": (16, 16), "date": (10, 20), "uniqueidentifier": (36, 16), "timestamp": (8, 8),
             "text": (2147483647, 2147483647), "ntext": (1073741823, 2147483646), "image": (2147483647, 2147483647),
             "xml": (0, 0), "sql_variant": (8000, 8000)}
    if n in fixed:
        return fixed[n]
    if n in ("decimal", "numeric"):
        return t.precision, t.precision + 2
    if n in ("time", "datetime2", "datetimeoffset"):
        base = {"time": 8, "datetime2": 19, "datetimeoffset": 26}[n] + (t.scale + 1 if t.scale else 0)
        return base, base * 2
    if t.length == MAX:
        return 0, 0
    if n in ("nchar", "nvarchar"):
        return t.length, t.length * 2
    return t.length, t.length


def sp_columns(session, params, reply, arg, sig):
    name = _text(arg(params, sig, 0))
    owner = _text(arg(params, sig, 1))
    col_pattern = _text(arg(params, sig, 3))
    cols = [("TABLE_QUALIFIER", SYSNAME), ("TABLE_OWNER", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("DATA_TYPE", SMALLINT), ("TYPE_NAME", SYSNAME), ("PRECISION", INT), ("LENGTH", INT), ("SCALE", SMALLINT),
            ("RADIX", SMALLINT), ("NULLABLE", SMALLINT), ("REMARKS", SqlType("varchar", 254)),
            ("COLUMN_DEF", SqlType("nvarchar", 4000)), ("SQL_DATA_TYPE", SMALLINT), ("SQL_DATETIME_SUB", SMALLINT),
            ("CHAR_OCTET_LENGTH", INT), ("ORDINAL_POSITION", INT), ("IS_NULLABLE", SqlType("varchar", 254)),
            ("SS_DATA_TYPE", SqlType("tinyint"))]
    db = session.database
    rows = []
    # Without an owner, a name without wildcards means the one table that
    # name resolves to (in dbo), as SQL Server's sp_columns looks it up by
    # OBJECT_ID; a pattern matches the tables of every schema.
    exact = not owner and name is not None and "%" not in name and "_" not in name and "[" not in name
    for o in sorted(db.objects.values(), key=lambda o: (o.schema.lower(), o.name.lower())):
        if not _matches(o.name, name) or not _matches(o.schema, owner):
            continue
        if exact and o.schema.lower() != "dbo":
            continue
        columns = o.columns if o.kind == "U" else session.view_columns(o)
        for i, c in enumerate(columns, 1):
            if not _matches(c.name, col_pattern):
                continue
            t = c.type
            code = _ODBC.get(t.name, 12)
            if t.length == MAX:
                code = {"varchar": -1, "nvarchar": -10, "varbinary": -4}.get(t.name, code)
            prec, length = _precision_length(t)
            scale = t.scale if t.name in ("decimal", "numeric", "time", "datetime2", "datetimeoffset") else (
                0 if t.name in ("int", "bigint", "smallint", "tinyint", "bit") else 4 if t.name in ("money", "smallmoney") else
                3 if t.name == "datetime" else 0 if t.name == "smalldatetime" else None)
            radix = 10 if t.name in ("int", "bigint", "smallint", "tinyint", "bit", "decimal", "numeric", "money", "smallmoney", "float", "real") else None
            octet = length if t.name in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary", "text", "ntext", "image") else None
            sql_data_type = 9 if t.name in ("datetime", "smalldatetime") else code
            sub = 3 if t.name in ("datetime", "smalldatetime") else None
            dc = getattr(c, "default_constraint", None)
            type_name = t.name + (" identity" if getattr(c, "identity", None) else "")
            rows.append((NStr(db.name), NStr(o.schema), NStr(o.name), NStr(c.name), code, NStr(type_name), prec, length,
                         scale, radix, 1 if c.nullable else 0, None, NStr(dc.definition) if dc else None, sql_data_type,
                         sub, octet, i, "YES" if c.nullable else "NO", _SS_TYPE.get(t.name)))
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0


def sp_datatype_info(session, params, reply):
    cols = [("TYPE_NAME", SYSNAME), ("DATA_TYPE", SMALLINT), ("PRECISION", INT), ("LITERAL_PREFIX", SqlType("varchar", 32)),
            ("LITERAL_SUFFIX", SqlType("varchar", 32)), ("CREATE_PARAMS", SqlType("varchar", 32)), ("NULLABLE", SMALLINT),
            ("CASE_SENSITIVE", SMALLINT), ("SEARCHABLE", SMALLINT), ("UNSIGNED_ATTRIBUTE", SMALLINT), ("MONEY", SMALLINT),
            ("AUTO_INCREMENT", SMALLINT), ("LOCAL_TYPE_NAME", SYSNAME), ("MINIMUM_SCALE", SMALLINT), ("MAXIMUM_SCALE", SMALLINT),
            ("SQL_DATA_TYPE", SMALLINT), ("SQL_DATETIME_SUB", SMALLINT), ("NUM_PREC_RADIX", INT), ("INTERVAL_PRECISION", SMALLINT),
            ("USERTYPE", SMALLINT)]
    entries = [("bigint", -5, 19), ("int", 4, 10), ("smallint", 5, 5), ("tinyint", -6, 3), ("bit", -7, 1),
               ("decimal", 3, 38), ("numeric", 2, 38), ("money", 3, 19), ("float", 6, 53), ("real", 7, 24),
               ("datetime", 93, 23), ("char", 1, 8000), ("varchar", 12, 8000), ("nchar", -8, 4000),
               ("nvarchar", -9, 4000), ("text", -1, 2147483647), ("ntext", -10, 1073741823), ("binary", -2, 8000),
               ("varbinary", -3, 8000), ("image", -4, 2147483647), ("uniqueidentifier", -11, 36)]
    rows = [(NStr(n), code, p, None, None, None, 1, 0, 3, None, 0, 0, NStr(n), None, None, code, None, None, None, None)
            for n, code, p in entries]
    rows.sort(key=lambda r: r[1])
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0


def sp_server_info(session, params, reply):
    cols = [ResultColumn("attribute_id", INT), ResultColumn("attribute_name", SqlType("varchar", 60)),
            ResultColumn("attribute_value", SqlType("varchar", 255))]
    rows = [(1, "DBMS_NAME", "Microsoft SQL Server"), (2, "DBMS_VER", "Microsoft SQL Server 2022 - 16.0.4218.1"),
            (500, "SYS_SPROC_VERSION", "16.00.4218")]
    reply.result(cols, rows)
    return 0


def sp_pkeys(session, params, reply, arg, sig):
    """The primary key columns of one table (ODBC's SQLPrimaryKeys)."""
    name = _text(arg(params, sig, 0))
    owner = _text(arg(params, sig, 1)) or "dbo"
    cols = [("TABLE_QUALIFIER", SYSNAME), ("TABLE_OWNER", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("KEY_SEQ", SMALLINT), ("PK_NAME", SYSNAME)]
    db = session.database
    rows = []
    table = db.find(owner, name) if name else None
    if table is not None and table.kind == "U" and table.primary_key:
        for seq, i in enumerate(table.primary_key[1], 1):
            rows.append((NStr(db.name), NStr(table.schema), NStr(table.name), NStr(table.columns[i].name), seq,
                         NStr(table.primary_key[0])))
    rows.sort(key=lambda r: (r[0].lower(), r[1].lower(), r[2].lower(), r[4]))
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0


# SS_DATA_TYPE of sp_columns: the TDS type code of the column's type
_SS_TYPE = {"int": 56, "bigint": 63, "smallint": 52, "tinyint": 48, "bit": 50, "decimal": 55, "numeric": 63,
            "money": 60, "smallmoney": 122, "float": 62, "real": 59, "datetime": 61, "smalldatetime": 58,
            "char": 47, "varchar": 39, "nchar": 47, "nvarchar": 39, "binary": 45, "varbinary": 37,
            "text": 35, "ntext": 35, "image": 34, "timestamp": 45, "uniqueidentifier": 0}


def _table_for(session, name, owner):
    """The table a catalog procedure's name and owner mean (owner omitted: dbo)."""
    if not name:
        return None
    t = session.database.find(owner or "dbo", name)
    return t if t is not None and t.kind == "U" else None


def sp_statistics(session, params, reply, arg, sig):
    """Indexes of one table (ODBC's SQLStatistics): first the table's own
    statistics row, then each index's key columns."""
    name = _text(arg(params, sig, 0))
    owner = _text(arg(params, sig, 1))
    index_pattern = _text(arg(params, sig, 3)) or "%"
    unique_only = (_text(arg(params, sig, 4)) or "N").upper() == "Y"
    cols = [("TABLE_QUALIFIER", SYSNAME), ("TABLE_OWNER", SYSNAME), ("TABLE_NAME", SYSNAME), ("NON_UNIQUE", SMALLINT),
            ("INDEX_QUALIFIER", SYSNAME), ("INDEX_NAME", SYSNAME), ("TYPE", SMALLINT), ("SEQ_IN_INDEX", SMALLINT),
            ("COLUMN_NAME", SYSNAME), ("COLLATION", SqlType("char", 1)), ("CARDINALITY", INT), ("PAGES", INT),
            ("FILTER_CONDITION", SqlType("varchar", 128))]
    db = session.database
    table = _table_for(session, name, owner)
    rows = []
    if table is not None:
        q, o, n = NStr(db.name), NStr(table.schema), NStr(table.name)
        pages = max(1, (len(table.rows) + 99) // 100) if table.rows else 0
        rows.append((q, o, n, None, None, None, 0, None, None, None, len(table.rows), pages, None))
        for ix in table.indexes:
            if unique_only and not ix.unique:
                continue
            if not values.like(ix.name, index_pattern):
                continue
            for seq, (p, desc) in enumerate(ix.keys, 1):
                rows.append((q, o, n, 0 if ix.unique else 1, n, NStr(ix.name), 1 if ix.clustered else 3, seq,
                             NStr(table.columns[p].name), "D" if desc else "A", len(table.rows), pages, None))
        rows[1:] = sorted(rows[1:], key=lambda r: (r[3], r[6], r[5].lower(), r[7]))
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0


# ODBC's rule codes as sp_fkeys reports them
_FK_RULE = {"CASCADE": 0, "NO_ACTION": 1, "SET_NULL": 2, "SET_DEFAULT": 3}


def sp_fkeys(session, params, reply, arg, sig):
    """Foreign keys (ODBC's SQLForeignKeys): those that reference the
    primary key table, those of the foreign key table, or the one pair."""
    pk_name = _text(arg(params, sig, 0))
    pk_owner = _text(arg(params, sig, 1))
    fk_name = _text(arg(params, sig, 3))
    fk_owner = _text(arg(params, sig, 4))
    cols = [("PKTABLE_QUALIFIER", SYSNAME), ("PKTABLE_OWNER", SYSNAME), ("PKTABLE_NAME", SYSNAME),
            ("PKCOLUMN_NAME", SYSNAME), ("FKTABLE_QUALIFIER", SYSNAME), ("FKTABLE_OWNER", SYSNAME),
            ("FKTABLE_NAME", SYSNAME), ("FKCOLUMN_NAME", SYSNAME), ("KEY_SEQ", SMALLINT), ("UPDATE_RULE", SMALLINT),
            ("DELETE_RULE", SMALLINT), ("FK_NAME", SYSNAME), ("PK_NAME", SYSNAME), ("DEFERRABILITY", SMALLINT)]
    if not pk_name and not fk_name:
        from . import errors
        raise errors.SqlError(15252, "The primary key or foreign key table name must be given.", 16, 1)
    db = session.database
    parent_filter = _table_for(session, pk_name, pk_owner) if pk_name else None
    child_filter = _table_for(session, fk_name, fk_owner) if fk_name else None
    rows = []
    if (pk_name and parent_filter is None) or (fk_name and child_filter is None):
        reply.result([ResultColumn(n, t) for n, t in cols], rows)
        return 0
    for child in db.objects.values():
        if child.kind != "U" or (child_filter is not None and child is not child_filter):
            continue
        for fk in child.foreign_keys:
            parent = db.by_id(fk.ref_table_id)
            if parent is None or (parent_filter is not None and parent is not parent_filter):
                continue
            key = next((ix for ix in parent.indexes if ix.index_id == fk.key_index_id), None)
            for seq, (p, rp) in enumerate(zip(fk.columns, fk.ref_columns), 1):
                rows.append((NStr(db.name), NStr(parent.schema), NStr(parent.name), NStr(parent.columns[rp].name),
                             NStr(db.name), NStr(child.schema), NStr(child.name), NStr(child.columns[p].name), seq,
                             _FK_RULE[fk.on_update], _FK_RULE[fk.on_delete], NStr(fk.name),
                             NStr(key.name) if key is not None else None, 7))
    rows.sort(key=lambda r: (r[4].lower(), r[5].lower(), r[6].lower(), r[11].lower(), r[8]))
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0


def sp_special_columns(session, params, reply, arg, sig):
    """ODBC's SQLSpecialColumns: R, the columns that identify a row (the
    primary key, else the first unique index without nullable columns when
    @nullable is O); V, the timestamp column."""
    name = _text(arg(params, sig, 0))
    owner = _text(arg(params, sig, 1))
    col_type = (_text(arg(params, sig, 3)) or "R").upper()
    nullable = (_text(arg(params, sig, 5)) or "U").upper()
    cols = [("SCOPE", SMALLINT), ("COLUMN_NAME", SYSNAME), ("DATA_TYPE", SMALLINT), ("TYPE_NAME", SYSNAME),
            ("PRECISION", INT), ("LENGTH", INT), ("SCALE", SMALLINT), ("PSEUDO_COLUMN", SMALLINT)]
    table = _table_for(session, name, owner)
    rows = []
    if table is not None:
        if col_type == "V":
            positions = [i for i, c in enumerate(table.columns) if c.type.name == "timestamp"]
        else:
            chosen = next((ix for ix in table.indexes if ix.kind == "PK"), None)
            if chosen is None:
                for ix in table.indexes:
                    if ix.unique and ix.filter_expr is None and (
                            nullable == "U" or not any(table.columns[p].nullable for p in ix.positions)):
                        chosen = ix
                        break
            positions = chosen.positions if chosen is not None else []
        for p in positions:
            c = table.columns[p]
            t = c.type
            prec, length = _precision_length(t)
            scale = t.scale if t.name in ("decimal", "numeric") else (0 if t.name in ("int", "bigint", "smallint", "tinyint", "bit") else None)
            type_name = t.name + (" identity" if c.identity else "")
            rows.append((0 if col_type == "R" else None, NStr(c.name), _ODBC.get(t.name, 12), NStr(type_name), prec,
                         length, scale, 1))
    reply.result([ResultColumn(n, t) for n, t in cols], rows)
    return 0
