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
            rows.append((NStr(db.name), NStr(o.schema), NStr(o.name), NStr(c.name), code, NStr(t.name), prec, length,
                         scale, radix, 1 if c.nullable else 0, None, None, sql_data_type, sub, octet, i,
                         "YES" if c.nullable else "NO", None))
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
