# The catalog views every SQL Server database has (sys.* and
# INFORMATION_SCHEMA.*), computed on demand from the catalog. sp_tables lists
# them as SQL Server does, as rows of type VIEW (and two SYSTEM TABLEs).
from .sqltypes import NStr, SqlType

SYSNAME = SqlType("nvarchar", 128)
INT = SqlType("int")
VARCHAR = lambda n: SqlType("varchar", n)
NVARCHAR = lambda n: SqlType("nvarchar", n)
CHAR2 = SqlType("char", 2)


def _n(text):
    return NStr(text) if text is not None else None


def _user_objects(db, kind=None):
    objs = sorted(db.objects.values(), key=lambda o: (o.schema.lower(), o.name.lower()))
    return [o for o in objs if kind is None or o.kind == kind]


def _tables(session, db):
    cols = [("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("TABLE_TYPE", VARCHAR(10))]
    rows = [(_n(db.name), _n(o.schema), _n(o.name), "BASE TABLE" if o.kind == "U" else "VIEW") for o in _user_objects(db)]
    return cols, rows


def _view_columns(session, obj):
    return session.view_columns(obj)


def _columns(session, db):
    cols = [("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("ORDINAL_POSITION", INT), ("COLUMN_DEFAULT", NVARCHAR(4000)), ("IS_NULLABLE", VARCHAR(3)),
            ("DATA_TYPE", NVARCHAR(128)), ("CHARACTER_MAXIMUM_LENGTH", INT), ("NUMERIC_PRECISION", SqlType("tinyint")),
            ("NUMERIC_SCALE", INT)]
    rows = []
    for o in _user_objects(db):
        columns = o.columns if o.kind == "U" else _view_columns(session, o)
        for i, c in enumerate(columns, 1):
            t = c.type
            length = None
            if t.name in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary"):
                length = t.length
            elif t.name in ("text", "image"):
                length = 2147483647
            elif t.name == "ntext":
                length = 1073741823
            prec = {"int": 10, "bigint": 19, "smallint": 5, "tinyint": 3, "float": 53, "real": 24, "money": 19,
                    "smallmoney": 10}.get(t.name, t.precision if t.name in ("decimal", "numeric") else None)
            scale = t.scale if t.name in ("decimal", "numeric") else (0 if t.name in ("int", "bigint", "smallint", "tinyint") else
                                                                      4 if t.name in ("money", "smallmoney") else None)
            rows.append((_n(db.name), _n(o.schema), _n(o.name), _n(c.name), i, None, "YES" if c.nullable else "NO",
                         _n(t.name), length, prec, scale))
    return cols, rows


def _table_constraints(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME),
            ("CONSTRAINT_TYPE", VARCHAR(11)), ("IS_DEFERRABLE", VARCHAR(2)), ("INITIALLY_DEFERRED", VARCHAR(2))]
    rows = [(_n(db.name), _n(o.schema), _n(o.primary_key[0]), _n(db.name), _n(o.schema), _n(o.name), "PRIMARY KEY", "NO", "NO")
            for o in _user_objects(db, "U") if o.primary_key]
    return cols, rows


def _key_column_usage(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("ORDINAL_POSITION", INT)]
    rows = []
    for o in _user_objects(db, "U"):
        if o.primary_key:
            for position, i in enumerate(o.primary_key[1], 1):
                rows.append((_n(db.name), _n(o.schema), _n(o.primary_key[0]), _n(db.name), _n(o.schema), _n(o.name),
                             _n(o.columns[i].name), position))
    return cols, rows


def _schemata(session, db):
    cols = [("CATALOG_NAME", SYSNAME), ("SCHEMA_NAME", SYSNAME), ("SCHEMA_OWNER", SYSNAME)]
    return cols, [(_n(db.name), _n(s), _n("dbo")) for s in sorted(db.schemas.values(), key=str.lower)]


def _views(session, db):
    cols = [("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("VIEW_DEFINITION", NVARCHAR(4000))]
    return cols, [(_n(db.name), _n(o.schema), _n(o.name), _n(o.definition[:4000])) for o in _user_objects(db, "V")]


def _schema_id(db, schema):
    return db.schema_id(schema)


def _objects(kind_filter):
    def build(session, db):
        cols = [("name", SYSNAME), ("object_id", INT), ("schema_id", INT), ("type", CHAR2), ("type_desc", NVARCHAR(60))]
        rows = []
        for o in _user_objects(db):
            if kind_filter and o.kind != kind_filter:
                continue
            rows.append((_n(o.name), o.object_id, _schema_id(db, o.schema), "U " if o.kind == "U" else "V ",
                         _n("USER_TABLE" if o.kind == "U" else "VIEW")))
        return cols, rows
    return build


def _schemas(session, db):
    cols = [("name", SYSNAME), ("schema_id", INT), ("principal_id", INT)]
    return cols, [(_n(s), _schema_id(db, s), 1) for s in sorted(db.schemas.values(), key=lambda s: _schema_id(db, s))]


def _sys_columns(session, db):
    cols = [("object_id", INT), ("name", SYSNAME), ("column_id", INT), ("max_length", SqlType("smallint")),
            ("precision", SqlType("tinyint")), ("scale", SqlType("tinyint")), ("is_nullable", SqlType("bit"))]
    rows = []
    for o in _user_objects(db):
        columns = o.columns if o.kind == "U" else _view_columns(session, o)
        for i, c in enumerate(columns, 1):
            t = c.type
            ml = -1 if t.length == -1 else (t.length * (2 if t.name in ("nchar", "nvarchar") else 1) if t.length else 0)
            rows.append((o.object_id, _n(c.name), i, ml, t.precision, t.scale, 1 if c.nullable else 0))
    return cols, rows


def _databases(session, db):
    cols = [("name", SYSNAME), ("database_id", INT), ("collation_name", SYSNAME)]
    server = session.server
    return cols, [(_n(d.name), d.database_id, _n("SQL_Latin1_General_CP1_CI_AS"))
                  for d in sorted(server.databases.values(), key=lambda d: d.database_id)]


def _types(session, db):
    cols = [("name", SYSNAME), ("system_type_id", SqlType("tinyint")), ("user_type_id", INT)]
    names = [("bigint", 127), ("binary", 173), ("bit", 104), ("char", 175), ("date", 40), ("datetime", 61),
             ("datetime2", 42), ("datetimeoffset", 43), ("decimal", 106), ("float", 62), ("image", 34), ("int", 56),
             ("money", 60), ("nchar", 239), ("ntext", 99), ("numeric", 108), ("nvarchar", 231), ("real", 59),
             ("smalldatetime", 58), ("smallint", 52), ("smallmoney", 122), ("sql_variant", 98), ("text", 35),
             ("time", 41), ("timestamp", 189), ("tinyint", 48), ("uniqueidentifier", 36), ("varbinary", 165),
             ("varchar", 167), ("xml", 241)]
    return cols, [(_n(n), i, i) for n, i in names]


def _empty_map(session, db):
    return [("trace_event_id", SqlType("smallint")), ("package_name", NVARCHAR(60))], []


# (schema, name) -> (builder, sp_tables type)
VIEWS = {
    ("INFORMATION_SCHEMA", "COLUMNS"): (_columns, "VIEW"),
    ("INFORMATION_SCHEMA", "KEY_COLUMN_USAGE"): (_key_column_usage, "VIEW"),
    ("INFORMATION_SCHEMA", "TABLE_CONSTRAINTS"): (_table_constraints, "VIEW"),
    ("INFORMATION_SCHEMA", "SCHEMATA"): (_schemata, "VIEW"),
    ("INFORMATION_SCHEMA", "TABLES"): (_tables, "VIEW"),
    ("INFORMATION_SCHEMA", "VIEWS"): (_views, "VIEW"),
    ("sys", "all_objects"): (_objects(None), "VIEW"),
    ("sys", "columns"): (_sys_columns, "VIEW"),
    ("sys", "databases"): (_databases, "VIEW"),
    ("sys", "objects"): (_objects(None), "VIEW"),
    ("sys", "schemas"): (_schemas, "VIEW"),
    ("sys", "tables"): (_objects("U"), "VIEW"),
    ("sys", "trace_xe_action_map"): (_empty_map, "SYSTEM TABLE"),
    ("sys", "trace_xe_event_map"): (_empty_map, "SYSTEM TABLE"),
    ("sys", "types"): (_types, "VIEW"),
    ("sys", "views"): (_objects("V"), "VIEW"),
}
_LOOKUP = {(s.lower(), n.lower()): (s, n) for s, n in VIEWS}


def find(schema, name):
    """(schema, name) as SQL Server spells them, or None."""
    if schema is None:
        return None
    return _LOOKUP.get((schema.lower(), name.lower()))


def build(session, db, schema, name):
    return VIEWS[(schema, name)][0](session, db)
