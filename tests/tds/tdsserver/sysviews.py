# The catalog views every SQL Server database has (sys.* and
# INFORMATION_SCHEMA.*), computed on demand from the catalog. sp_tables lists
# them as SQL Server does, as rows of type VIEW (and two SYSTEM TABLEs).
from .sqltypes import NStr, SqlType

SYSNAME = SqlType("nvarchar", 128)
INT = SqlType("int")
VARCHAR = lambda n: SqlType("varchar", n)
NVARCHAR = lambda n: SqlType("nvarchar", n)
CHAR2 = SqlType("char", 2)
BIT = SqlType("bit")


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
            dc = getattr(c, "default_constraint", None)
            rows.append((_n(db.name), _n(o.schema), _n(o.name), _n(c.name), i, _n(dc.definition) if dc else None, "YES" if c.nullable else "NO",
                         _n(t.name), length, prec, scale))
    return cols, rows


def _keys(db):
    """(table, index) of every PRIMARY KEY and UNIQUE constraint."""
    return [(o, ix) for o in _user_objects(db, "U") for ix in o.indexes if ix.kind]


def _table_constraints(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME),
            ("CONSTRAINT_TYPE", VARCHAR(11)), ("IS_DEFERRABLE", VARCHAR(2)), ("INITIALLY_DEFERRED", VARCHAR(2))]
    rows = []
    for o in _user_objects(db, "U"):
        named = [(ix.name, "PRIMARY KEY" if ix.kind == "PK" else "UNIQUE") for ix in o.indexes if ix.kind]
        named += [(fk.name, "FOREIGN KEY") for fk in o.foreign_keys]
        named += [(ck.name, "CHECK") for ck in o.checks]
        for name, kind in named:
            rows.append((_n(db.name), _n(o.schema), _n(name), _n(db.name), _n(o.schema), _n(o.name), kind, "NO", "NO"))
    return cols, rows


def _key_column_usage(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("ORDINAL_POSITION", INT)]
    rows = []
    for o in _user_objects(db, "U"):
        used = [(ix.name, ix.positions) for ix in o.indexes if ix.kind] + [(fk.name, fk.columns) for fk in o.foreign_keys]
        for name, positions in used:
            for position, i in enumerate(positions, 1):
                rows.append((_n(db.name), _n(o.schema), _n(name), _n(db.name), _n(o.schema), _n(o.name),
                             _n(o.columns[i].name), position))
    return cols, rows


def _constraint_column_usage(session, db):
    cols = [("TABLE_CATALOG", SYSNAME), ("TABLE_SCHEMA", SYSNAME), ("TABLE_NAME", SYSNAME), ("COLUMN_NAME", SYSNAME),
            ("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME)]
    rows = []
    for o in _user_objects(db, "U"):
        used = [(ix.name, ix.positions) for ix in o.indexes if ix.kind] + [(fk.name, fk.columns) for fk in o.foreign_keys]
        for name, positions in used:
            for i in positions:
                rows.append((_n(db.name), _n(o.schema), _n(o.name), _n(o.columns[i].name), _n(db.name), _n(o.schema), _n(name)))
    return cols, rows


_RULE = {"NO_ACTION": "NO ACTION", "CASCADE": "CASCADE", "SET_NULL": "SET NULL", "SET_DEFAULT": "SET DEFAULT"}
_ACTION_CODE = {"NO_ACTION": 0, "CASCADE": 1, "SET_NULL": 2, "SET_DEFAULT": 3}


def _referenced_key(db, fk):
    parent = db.by_id(fk.ref_table_id)
    ix = next((x for x in parent.indexes if x.index_id == fk.key_index_id), None) if parent is not None else None
    return parent, ix


def _referential_constraints(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("UNIQUE_CONSTRAINT_CATALOG", SYSNAME), ("UNIQUE_CONSTRAINT_SCHEMA", SYSNAME),
            ("UNIQUE_CONSTRAINT_NAME", SYSNAME), ("MATCH_OPTION", VARCHAR(7)), ("UPDATE_RULE", VARCHAR(11)),
            ("DELETE_RULE", VARCHAR(11))]
    rows = []
    for o in _user_objects(db, "U"):
        for fk in o.foreign_keys:
            parent, ix = _referenced_key(db, fk)
            rows.append((_n(db.name), _n(o.schema), _n(fk.name), _n(db.name), _n(parent.schema),
                         _n(ix.name if ix else None), "SIMPLE", _RULE[fk.on_update], _RULE[fk.on_delete]))
    return cols, rows


def _indexes(session, db):
    cols = [("object_id", INT), ("name", SYSNAME), ("index_id", INT), ("type", SqlType("tinyint")),
            ("type_desc", NVARCHAR(60)), ("is_unique", BIT), ("data_space_id", INT), ("ignore_dup_key", BIT),
            ("is_primary_key", BIT), ("is_unique_constraint", BIT), ("fill_factor", SqlType("tinyint")),
            ("is_padded", BIT), ("is_disabled", BIT), ("is_hypothetical", BIT), ("allow_row_locks", BIT),
            ("allow_page_locks", BIT), ("has_filter", BIT), ("filter_definition", NVARCHAR(-1))]
    rows = []
    for o in _user_objects(db, "U"):
        if not any(ix.clustered for ix in o.indexes):
            rows.append((o.object_id, None, 0, 0, _n("HEAP"), 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, None))
        for ix in o.indexes:
            rows.append((o.object_id, _n(ix.name), ix.index_id, 1 if ix.clustered else 2,
                         _n("CLUSTERED" if ix.clustered else "NONCLUSTERED"), 1 if ix.unique else 0, 1, 0,
                         1 if ix.kind == "PK" else 0, 1 if ix.kind == "UQ" else 0, 0, 0, 0, 0, 1, 1,
                         1 if ix.filter_text else 0, _n(ix.filter_text)))
    return cols, rows


def _index_columns(session, db):
    cols = [("object_id", INT), ("index_id", INT), ("index_column_id", INT), ("column_id", INT),
            ("key_ordinal", SqlType("tinyint")), ("partition_ordinal", SqlType("tinyint")),
            ("is_descending_key", BIT), ("is_included_column", BIT)]
    rows = []
    for o in _user_objects(db, "U"):
        for ix in o.indexes:
            n = 0
            for ordinal, (p, desc) in enumerate(ix.keys, 1):
                n += 1
                rows.append((o.object_id, ix.index_id, n, p + 1, ordinal, 0, 1 if desc else 0, 0))
            for p in ix.included:
                n += 1
                rows.append((o.object_id, ix.index_id, n, p + 1, 0, 0, 0, 1))
    return cols, rows


_CONSTRAINT_COLUMNS = [("name", SYSNAME), ("object_id", INT), ("principal_id", INT), ("schema_id", INT),
                       ("parent_object_id", INT), ("type", CHAR2), ("type_desc", NVARCHAR(60)),
                       ("is_ms_shipped", BIT), ("is_published", BIT), ("is_schema_published", BIT)]


def _key_constraints(session, db):
    cols = _CONSTRAINT_COLUMNS + [("unique_index_id", INT), ("is_system_named", BIT), ("is_enforced", BIT)]
    rows = []
    for o, ix in _keys(db):
        rows.append((_n(ix.name), ix.object_id, None, db.schema_id(o.schema), o.object_id, ix.kind,
                     _n("PRIMARY_KEY_CONSTRAINT" if ix.kind == "PK" else "UNIQUE_CONSTRAINT"), 0, 0, 0,
                     ix.index_id, 1 if ix.system_named else 0, 1))
    return cols, rows


def _foreign_keys(session, db):
    cols = _CONSTRAINT_COLUMNS + [("referenced_object_id", INT), ("key_index_id", INT), ("is_disabled", BIT),
                                  ("is_not_for_replication", BIT), ("is_not_trusted", BIT),
                                  ("delete_referential_action", SqlType("tinyint")),
                                  ("delete_referential_action_desc", NVARCHAR(60)),
                                  ("update_referential_action", SqlType("tinyint")),
                                  ("update_referential_action_desc", NVARCHAR(60)), ("is_system_named", BIT)]
    rows = []
    for o in _user_objects(db, "U"):
        for fk in o.foreign_keys:
            rows.append((_n(fk.name), fk.object_id, None, db.schema_id(o.schema), o.object_id, "F ",
                         _n("FOREIGN_KEY_CONSTRAINT"), 0, 0, 0, fk.ref_table_id, fk.key_index_id, 1 if fk.disabled else 0, 0,
                         0 if fk.trusted else 1, _ACTION_CODE[fk.on_delete], _n(fk.on_delete),
                         _ACTION_CODE[fk.on_update], _n(fk.on_update), 1 if fk.system_named else 0))
    return cols, rows


def _foreign_key_columns(session, db):
    cols = [("constraint_object_id", INT), ("constraint_column_id", INT), ("parent_object_id", INT),
            ("parent_column_id", INT), ("referenced_object_id", INT), ("referenced_column_id", INT)]
    rows = []
    for o in _user_objects(db, "U"):
        for fk in o.foreign_keys:
            for n, (p, rp) in enumerate(zip(fk.columns, fk.ref_columns), 1):
                rows.append((fk.object_id, n, o.object_id, p + 1, fk.ref_table_id, rp + 1))
    return cols, rows


def _identity_columns(session, db):
    from .sqltypes import Variant
    import decimal
    cols = [("object_id", INT), ("name", SYSNAME), ("column_id", INT), ("system_type_id", SqlType("tinyint")),
            ("max_length", SqlType("smallint")), ("precision", SqlType("tinyint")), ("scale", SqlType("tinyint")),
            ("is_nullable", BIT), ("is_identity", BIT), ("seed_value", SqlType("sql_variant")),
            ("increment_value", SqlType("sql_variant")), ("last_value", SqlType("sql_variant")),
            ("is_not_for_replication", BIT)]
    rows = []
    for o in _user_objects(db, "U"):
        for i, c in enumerate(o.columns, 1):
            if not c.identity:
                continue
            t = c.type

            def v(x):
                if x is None:
                    return None
                if t.name in ("decimal", "numeric"):
                    return Variant(t, decimal.Decimal(x))
                return Variant(t, int(x))
            rows.append((o.object_id, _n(c.name), i, _TYPE_IDS.get(t.name, 56), _max_length(t), t.precision or _PRECISION.get(t.name, 0),
                         t.scale or 0, 0, 1, v(c.identity[0]), v(c.identity[1]), v(o.identity_last), 0))
    return cols, rows


def _check_constraints(session, db):
    cols = _CONSTRAINT_COLUMNS + [("is_disabled", BIT), ("is_not_for_replication", BIT), ("is_not_trusted", BIT),
                                  ("parent_column_id", INT), ("definition", NVARCHAR(-1)), ("uses_database_collation", BIT),
                                  ("is_system_named", BIT)]
    rows = []
    for o in _user_objects(db, "U"):
        for ck in o.checks:
            rows.append((_n(ck.name), ck.object_id, None, db.schema_id(o.schema), o.object_id, "C ",
                         _n("CHECK_CONSTRAINT"), 0, 0, 0, 1 if ck.disabled else 0, 0, 0 if ck.trusted else 1,
                         0 if ck.column is None else ck.column + 1, _n(ck.definition), 1, 1 if ck.system_named else 0))
    return cols, rows


def _information_check_constraints(session, db):
    cols = [("CONSTRAINT_CATALOG", SYSNAME), ("CONSTRAINT_SCHEMA", SYSNAME), ("CONSTRAINT_NAME", SYSNAME),
            ("CHECK_CLAUSE", NVARCHAR(4000))]
    return cols, [(_n(db.name), _n(o.schema), _n(ck.name), _n(ck.definition)) for o in _user_objects(db, "U") for ck in o.checks]


def _default_constraints(session, db):
    cols = _CONSTRAINT_COLUMNS + [("parent_column_id", INT), ("definition", NVARCHAR(-1)), ("is_system_named", BIT)]
    rows = []
    for o in _user_objects(db, "U"):
        for i, c in enumerate(o.columns, 1):
            dc = c.default_constraint
            if dc is not None:
                rows.append((_n(dc.name), dc.object_id, None, db.schema_id(o.schema), o.object_id, "D ",
                             _n("DEFAULT_CONSTRAINT"), 0, 0, 0, i, _n(dc.definition), 1 if dc.system_named else 0))
    return cols, rows


_PRECISION = {"int": 10, "bigint": 19, "smallint": 5, "tinyint": 3, "bit": 1, "float": 53, "real": 24, "money": 19,
              "smallmoney": 10, "datetime": 23, "smalldatetime": 16, "date": 10}


def _max_length(t):
    fixed = {"int": 4, "bigint": 8, "smallint": 2, "tinyint": 1, "bit": 1, "float": 8, "real": 4, "money": 8,
             "smallmoney": 4, "datetime": 8, "smalldatetime": 4, "date": 3, "uniqueidentifier": 16, "timestamp": 8}
    if t.name in fixed:
        return fixed[t.name]
    if t.name in ("decimal", "numeric"):
        p = t.precision or 18
        return 5 if p <= 9 else 9 if p <= 19 else 13 if p <= 28 else 17
    if t.length == -1:
        return -1
    if t.length:
        return t.length * (2 if t.name in ("nchar", "nvarchar") else 1)
    return 16 if t.name in ("text", "ntext", "image") else 8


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
        cols = [("name", SYSNAME), ("object_id", INT), ("principal_id", INT), ("schema_id", INT),
                ("parent_object_id", INT), ("type", CHAR2), ("type_desc", NVARCHAR(60)), ("is_ms_shipped", BIT)]
        rows = []
        for o in _user_objects(db):
            if kind_filter and o.kind != kind_filter:
                continue
            rows.append((_n(o.name), o.object_id, None, _schema_id(db, o.schema), 0, "U " if o.kind == "U" else "V ",
                         _n("USER_TABLE" if o.kind == "U" else "VIEW"), 0))
        if kind_filter is None:
            descs = {"PK": "PRIMARY_KEY_CONSTRAINT", "UQ": "UNIQUE_CONSTRAINT", "F": "FOREIGN_KEY_CONSTRAINT",
                     "D": "DEFAULT_CONSTRAINT", "C": "CHECK_CONSTRAINT"}
            for t, kind, c in sorted(db.constraints(), key=lambda x: x[2].object_id):
                rows.append((_n(c.name), c.object_id, None, _schema_id(db, t.schema), t.object_id, kind.ljust(2),
                             _n(descs[kind]), 0))
        return cols, rows
    return build


def _schemas(session, db):
    cols = [("name", SYSNAME), ("schema_id", INT), ("principal_id", INT)]
    return cols, [(_n(s), _schema_id(db, s), 1) for s in sorted(db.schemas.values(), key=lambda s: _schema_id(db, s))]


def _sys_columns(session, db):
    cols = [("object_id", INT), ("name", SYSNAME), ("column_id", INT), ("system_type_id", SqlType("tinyint")),
            ("user_type_id", INT), ("max_length", SqlType("smallint")),
            ("precision", SqlType("tinyint")), ("scale", SqlType("tinyint")), ("is_nullable", SqlType("bit")),
            ("is_identity", BIT), ("is_computed", BIT), ("default_object_id", INT)]
    rows = []
    for o in _user_objects(db):
        columns = o.columns if o.kind == "U" else _view_columns(session, o)
        for i, c in enumerate(columns, 1):
            t = c.type
            ml = -1 if t.length == -1 else (t.length * (2 if t.name in ("nchar", "nvarchar") else 1) if t.length else 0)
            dc = getattr(c, "default_constraint", None)
            type_id = _TYPE_IDS.get(t.name, 0)
            rows.append((o.object_id, _n(c.name), i, type_id, type_id, ml, t.precision, t.scale, 1 if c.nullable else 0,
                         1 if getattr(c, "identity", None) else 0, 0, dc.object_id if dc else 0))
    return cols, rows


def _databases(session, db):
    cols = [("name", SYSNAME), ("database_id", INT), ("collation_name", SYSNAME)]
    server = session.server
    return cols, [(_n(d.name), d.database_id, _n("SQL_Latin1_General_CP1_CI_AS"))
                  for d in sorted(server.databases.values(), key=lambda d: d.database_id)]


def _types(session, db):
    cols = [("name", SYSNAME), ("system_type_id", SqlType("tinyint")), ("user_type_id", INT)]
    names = sorted(_TYPE_IDS.items())
    return cols, [(_n(n), i, i) for n, i in names]


_TYPE_IDS = dict([("bigint", 127), ("binary", 173), ("bit", 104), ("char", 175), ("date", 40), ("datetime", 61),
             ("datetime2", 42), ("datetimeoffset", 43), ("decimal", 106), ("float", 62), ("image", 34), ("int", 56),
             ("money", 60), ("nchar", 239), ("ntext", 99), ("numeric", 108), ("nvarchar", 231), ("real", 59),
             ("smalldatetime", 58), ("smallint", 52), ("smallmoney", 122), ("sql_variant", 98), ("text", 35),
             ("time", 41), ("timestamp", 189), ("tinyint", 48), ("uniqueidentifier", 36), ("varbinary", 165),
             ("varchar", 167), ("xml", 241)])


def _empty_map(session, db):
    return [("trace_event_id", SqlType("smallint")), ("package_name", NVARCHAR(60))], []


# (schema, name) -> (builder, sp_tables type)
VIEWS = {
    ("INFORMATION_SCHEMA", "CHECK_CONSTRAINTS"): (_information_check_constraints, "VIEW"),
    ("INFORMATION_SCHEMA", "COLUMNS"): (_columns, "VIEW"),
    ("INFORMATION_SCHEMA", "CONSTRAINT_COLUMN_USAGE"): (_constraint_column_usage, "VIEW"),
    ("INFORMATION_SCHEMA", "KEY_COLUMN_USAGE"): (_key_column_usage, "VIEW"),
    ("INFORMATION_SCHEMA", "REFERENTIAL_CONSTRAINTS"): (_referential_constraints, "VIEW"),
    ("INFORMATION_SCHEMA", "TABLE_CONSTRAINTS"): (_table_constraints, "VIEW"),
    ("INFORMATION_SCHEMA", "SCHEMATA"): (_schemata, "VIEW"),
    ("INFORMATION_SCHEMA", "TABLES"): (_tables, "VIEW"),
    ("INFORMATION_SCHEMA", "VIEWS"): (_views, "VIEW"),
    ("sys", "all_objects"): (_objects(None), "VIEW"),
    ("sys", "check_constraints"): (_check_constraints, "VIEW"),
    ("sys", "columns"): (_sys_columns, "VIEW"),
    ("sys", "databases"): (_databases, "VIEW"),
    ("sys", "default_constraints"): (_default_constraints, "VIEW"),
    ("sys", "foreign_key_columns"): (_foreign_key_columns, "VIEW"),
    ("sys", "foreign_keys"): (_foreign_keys, "VIEW"),
    ("sys", "identity_columns"): (_identity_columns, "VIEW"),
    ("sys", "index_columns"): (_index_columns, "VIEW"),
    ("sys", "indexes"): (_indexes, "VIEW"),
    ("sys", "key_constraints"): (_key_constraints, "VIEW"),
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
