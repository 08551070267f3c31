# Data definition: CREATE/DROP TABLE, CREATE/DROP VIEW, CREATE DATABASE and
# SCHEMA, ALTER TABLE ... DROP/ADD COLUMN and TRUNCATE TABLE, each checked and
# failed the way SQL Server checks and fails it.
from . import catalog
from . import errors
from . import query
from . import syntax as ast
from .catalog import Column, Table, View


def _plain(name):
    """An object name as SQL Server quotes it in messages: parts without brackets."""
    parts = [p for p in (name.database, name.schema, name.name) if p is not None]
    return ".".join(parts)


def _target(session, name):
    db = session.database_for(name)
    schema = catalog.require_schema(db, name.schema or "dbo")
    return db, schema


def CreateTable(session, st, reply):
    db, schema = _target(session, st.name)
    if db.find(schema, st.name.name) is not None:
        raise errors.object_exists(st.name.name)
    if len(st.name.name) > 128:
        raise errors.SqlError(103, "The identifier that starts with '%s' is too long. Maximum length is 128." % st.name.name[:128], 15, 4, True)
    columns = []
    seen = set()
    timestamps = 0
    pk_cols = []
    pk_name = None
    for cd in st.columns:
        low = cd.name.lower()
        if low in seen:
            raise errors.SqlError(2705, "Column names in each table must be unique. Column name '%s' in table '%s' is specified more than once." % (cd.name, st.name.name), 16, 3)
        seen.add(low)
        t = cd.type
        if t.name == "timestamp":
            timestamps += 1
            if timestamps > 1:
                raise errors.SqlError(2738, "A table can only have one timestamp column. Because table '%s' already has one, the column '%s' cannot be added." % (st.name.name, cd.name), 16, 2)
        if cd.identity and t.name not in ("int", "bigint", "smallint", "tinyint", "decimal", "numeric"):
            raise errors.SqlError(2749, "Identity column '%s' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable." % cd.name, 16, 2)
        nullable = cd.nullable
        if nullable is None:
            nullable = not (cd.identity or cd.primary_key or t.name == "timestamp")
        if cd.primary_key:
            pk_cols.append(cd.name)
            pk_name = cd.primary_key if isinstance(cd.primary_key, str) else None
            nullable = False
        default = None
        if cd.default is not None:
            default = getattr(cd.default, "value", None)
        columns.append(Column(cd.name, t, nullable, cd.identity, default))
    if st.primary_key:
        pk_name, names = st.primary_key
        for n in names:
            idx = next((i for i, c in enumerate(columns) if c.name.lower() == n.lower()), -1)
            if idx < 0:
                raise errors.SqlError(1911, "Column name '%s' does not exist in the target table or view." % n, 16, 1)
            c = columns[idx]
            if c.nullable and st.columns[idx].nullable is True:
                raise errors.SqlError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '%s'." % st.name.name, 16, 1)
            columns[idx] = Column(c.name, c.type, False, c.identity, c.default)
        pk_cols = names
    table = Table(schema, st.name.name, columns, db.new_object_id())
    if pk_cols:
        idx = [table.column_index(n) for n in pk_cols]
        table.primary_key = (pk_name or "PK__%s__%016X" % (st.name.name[:8], table.object_id), idx)
        table.keys = set()
    k = catalog.key(schema, st.name.name)
    session.touch_name(reply, db, k)
    db.objects[k] = table


def CreateView(session, st, reply):
    db, schema = _target(session, st.name)
    if db.find(schema, st.name.name) is not None:
        raise errors.object_exists(st.name.name)
    sel = st.select
    if sel.order_by and sel.top is None:
        raise errors.SqlError(1033, "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is also specified.", 15, 1, True)
    # Binding the SELECT now reports missing tables and columns as SQL Server does.
    saved = session.database, session.module_schema
    session.database = db
    session.module_schema = schema
    try:
        cols, _ = query.run_select(session, sel, max_rows=0)
    finally:
        session.database, session.module_schema = saved
    names = st.columns or [c.name for c in cols]
    if st.columns and len(st.columns) != len(cols):
        raise errors.SqlError(8159, "'%s' has fewer columns than were specified in the column list." % st.name.name, 16, 1)
    seen = set()
    for i, n in enumerate(names):
        if not n:
            raise errors.SqlError(4511, "Create View or Function failed because no column name was specified for column %d." % (i + 1), 16, 1)
        if n.lower() in seen:
            raise errors.SqlError(4506, "Column names in each view or function must be unique. Column name '%s' in view or function '%s' is specified more than once." % (n, st.name.name), 16, 1)
        seen.add(n.lower())
    view = View(schema, st.name.name, sel, st.text, st.columns, db.new_object_id())
    view.bound_names = names
    k = catalog.key(schema, st.name.name)
    session.touch_name(reply, db, k)
    db.objects[k] = view


def CreateDatabase(session, st, reply):
    if session.trancount:
        raise errors.SqlError(226, "CREATE DATABASE statement not allowed within multi-statement transaction.", 16, 1)
    if session.server.database(st.name) is not None:
        raise errors.SqlError(1801, "Database '%s' already exists. Choose a different database name." % st.name, 16, 3)
    db = session.server.add_database(st.name)
    db.dirty = True


def CreateSchema(session, st, reply):
    db = session.database
    if db.schema_name(st.name) is not None:
        raise errors.object_exists(st.name)
    t = session.tran_for_write(reply)
    if t is not None:
        t.touch_schemas(db)
    db.add_schema(st.name)
    for element in getattr(st, "elements", None) or []:
        if element.name.schema is None:
            element.name.schema = st.name
        globals()[type(element).__name__](session, element, reply)


def Drop(session, st, reply):
    kind = st.kind
    for name in st.names:
        if kind == "DATABASE":
            _drop_database(session, name, st.if_exists)
            continue
        if kind == "SCHEMA":
            db = session.database
            s = db.schema_name(name.name)
            if s is None or s.lower() in ("dbo", "sys", "guest", "information_schema"):
                if not st.if_exists:
                    raise errors.SqlError(3701, "Cannot drop the schema '%s', because it does not exist or you do not have permission." % name.name, 11, 1)
                continue
            if any(o.schema.lower() == s.lower() for o in db.objects.values()):
                raise errors.SqlError(3729, "Cannot drop schema '%s' because it is being referenced by object '%s'." % (s, next(o.name for o in db.objects.values() if o.schema.lower() == s.lower())), 16, 1)
            t = session.tran_for_write(reply)
            if t is not None:
                t.touch_schemas(db)
            db.drop_schema(s)
            continue
        if kind in ("PROCEDURE", "PROC", "INDEX"):
            raise errors.SqlError(3701, "Cannot drop the %s '%s', because it does not exist or you do not have permission." % (
                "procedure" if kind != "INDEX" else "index", _plain(name)), 11, 5)
        db = session.database_for(name)
        obj = session.find_object(db, name)
        word = "table" if kind == "TABLE" else "view"
        if obj is None:
            if st.if_exists:
                continue
            raise errors.cannot_drop(word, _plain(name))
        if kind == "TABLE" and obj.kind == "V":
            raise errors.SqlError(3705, "Cannot use DROP TABLE with '%s' because '%s' is a view. Use DROP VIEW." % (name.name, name.name), 16, 1)
        if kind == "VIEW" and obj.kind == "U":
            raise errors.SqlError(3705, "Cannot use DROP VIEW with '%s' because '%s' is a table. Use DROP TABLE." % (name.name, name.name), 16, 1)
        k = catalog.key(obj.schema, obj.name)
        session.touch_name(reply, db, k)
        del db.objects[k]


def _drop_database(session, name, if_exists):
    n = name.name
    db = session.server.database(n)
    if db is None:
        if if_exists:
            return
        raise errors.SqlError(3701, "Cannot drop the database '%s', because it does not exist or you do not have permission." % n, 11, 1)
    if db.name.lower() in ("master", "tempdb", "model", "msdb"):
        raise errors.SqlError(3708, "Cannot drop the database '%s' because it is a system database." % db.name, 16, 1)
    in_use = session.database is db or any(s.database is db for s in getattr(session.server, "sessions", []))
    if in_use:
        raise errors.SqlError(3702, "Cannot drop database \"%s\" because it is currently in use." % db.name, 16, 4)
    del session.server.databases[db.name.lower()]
    if session.storage is not None:
        session.storage.forget(db.name)


def _table_for_alter(session, name):
    db = session.database_for(name)
    obj = session.find_object(db, name)
    if obj is None:
        raise errors.SqlError(4902, 'Cannot find the object "%s" because it does not exist or you do not have permissions.' % _plain(name), 16, 1)
    if obj.kind != "U":
        raise errors.SqlError(4928, "Cannot alter '%s' because it is not a table." % name.name, 16, 1)
    return db, obj


def AlterDropColumn(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    indexes = []
    for c in st.columns:
        i = table.column_index(c)
        if i < 0:
            if st.if_exists:
                continue
            raise errors.SqlError(4924, "ALTER TABLE DROP COLUMN failed because column '%s' does not exist in table '%s'." % (c, table.name), 16, 1)
        if table.primary_key and i in table.primary_key[1]:
            raise errors.SqlError(5074, "The object '%s' is dependent on column '%s'." % (table.primary_key[0], table.columns[i].name), 16, 1)
        indexes.append(i)
    if len(indexes) >= len(table.columns):
        raise errors.SqlError(4923, "ALTER TABLE DROP COLUMN failed because '%s' is the only data column in table '%s'. A table must have at least one data column." % (table.columns[indexes[-1]].name, table.name), 16, 1)
    if not indexes:
        return
    session.touch_object(reply, db, table)
    keep = [i for i in range(len(table.columns)) if i not in indexes]
    table.columns = [table.columns[i] for i in keep]
    table.rows = [tuple(r[i] for i in keep) for r in table.rows]
    if table.primary_key:
        remap = {old: new for new, old in enumerate(keep)}
        table.primary_key = (table.primary_key[0], [remap[i] for i in table.primary_key[1]])


def AlterAddColumn(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    for cd in st.columns:
        if table.column_index(cd.name) >= 0:
            raise errors.SqlError(2705, "Column names in each table must be unique. Column name '%s' in table '%s' is specified more than once." % (cd.name, table.name), 16, 3)
        nullable = cd.nullable if cd.nullable is not None else not cd.identity
        default = getattr(cd.default, "value", None) if cd.default is not None else None
        if not nullable and default is None and not cd.identity and table.rows and cd.type.name != "timestamp":
            raise errors.SqlError(4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '%s' cannot be added to non-empty table '%s' because it does not satisfy these conditions." % (cd.name, table.name), 16, 1)
        session.touch_object(reply, db, table)
        from . import sqltypes
        fill = []
        for _ in table.rows:
            if cd.type.name == "timestamp":
                fill.append(db.next_timestamp())
            elif cd.identity:
                fill.append(None)
            else:
                fill.append(sqltypes.convert(default, cd.type) if default is not None else None)
        table.columns = table.columns + [Column(cd.name, cd.type, nullable, cd.identity, default)]
        table.rows = [r + (v,) for r, v in zip(table.rows, fill)]


def Truncate(session, st, reply):
    db = session.database_for(st.table)
    obj = session.find_object(db, st.table)
    if obj is None or obj.kind != "U":
        raise errors.SqlError(4701, "Cannot find the object \"%s\" because it does not exist or you do not have permissions." % _plain(st.table), 16, 1)
    session.touch_object(reply, db, obj)
    obj.rows = []
    if obj.keys is not None:
        obj.keys = set()


def TransferObject(session, st, reply):
    """ALTER SCHEMA ... TRANSFER: moves a table or view into another schema."""
    db = session.database_for(st.name)
    target = db.schema_name(st.schema)
    if target is None:
        raise errors.SqlError(15151, "Cannot find the schema '%s', because it does not exist or you do not have permission." % st.schema, 16, 1)
    obj = session.find_object(db, st.name)
    if obj is None:
        raise errors.SqlError(15151, "Cannot find the object '%s', because it does not exist or you do not have permission." % st.name.name, 16, 1)
    if db.find(target, obj.name) is not None:
        if obj.schema.lower() == target.lower():
            return
        raise errors.SqlError(15530, "The object with name \"%s\" already exists." % obj.name, 16, 1)
    old_key = catalog.key(obj.schema, obj.name)
    new_key = catalog.key(target, obj.name)
    session.touch_name(reply, db, old_key)
    session.touch_name(reply, db, new_key)
    session.touch_object(reply, db, obj)
    del db.objects[old_key]
    obj.schema = target
    db.objects[new_key] = obj


def select_into(session, st, reply):
    """SELECT ... INTO new_table: a table made from the result's columns and filled with its rows."""
    db, schema = _target(session, st.into)
    if db.find(schema, st.into.name) is not None:
        raise errors.object_exists(st.into.name)
    st.into, into = None, st.into
    try:
        cols, rows = query.run_select(session, st)
    finally:
        st.into = into
    seen = set()
    columns = []
    for i, c in enumerate(cols):
        if not c.name:
            raise errors.SqlError(1038, "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. For other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Change the alias to a valid name.", 15, 1, True)
        if c.name.lower() in seen:
            raise errors.SqlError(2705, "Column names in each table must be unique. Column name '%s' in table '%s' is specified more than once." % (c.name, into.name), 16, 3)
        seen.add(c.name.lower())
        columns.append(Column(c.name, c.type, c.nullable, None, None))
    table = Table(schema, into.name, columns, db.new_object_id())
    table.rows = [tuple(r) for r in rows]
    k = catalog.key(schema, into.name)
    session.touch_name(reply, db, k)
    db.objects[k] = table
    return len(rows)
