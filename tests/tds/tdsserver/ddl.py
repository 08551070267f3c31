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


_KEY_TYPES_REFUSED = ("text", "ntext", "image", "xml", "sql_variant")
_IDENTITY_TYPES = ("int", "bigint", "smallint", "tinyint", "decimal", "numeric")


def _could_not_create(err):
    err.followups = [(1750, "Could not create constraint or index. See previous errors.", 16, 0)]
    return err


def _constraint_name_free(db, schema, name, pending):
    if db.find(schema, name) is not None or db.find_constraint(schema, name) is not None \
            or name.lower() in pending:
        raise _could_not_create(errors.object_exists(name))
    pending.add(name.lower())


def _system_name(prefix, table, column, object_id):
    if prefix in ("PK", "UQ"):
        return "%s__%s__%016X" % (prefix, table[:8], object_id)
    return "%s__%s__%s__%08X" % (prefix, table[:9], (column or "")[:5], object_id & 0xFFFFFFFF)


def _column_position(table, name):
    i = table.column_index(name)
    if i < 0:
        raise errors.SqlError(1911, "Column name '%s' does not exist in the target table or view." % name, 16, 1)
    return i


def _check_key_columns(table, keys, what="index"):
    seen = set()
    for name, _ in keys:
        i = _column_position(table, name)
        c = table.columns[i]
        if i in seen:
            raise errors.SqlError(1909, "Cannot use duplicate column names in %s. Column name '%s' listed more than once." % (what, c.name), 16, 1)
        seen.add(i)
        if c.type.name in _KEY_TYPES_REFUSED or c.type.length == -1:
            raise errors.SqlError(1919, "Column '%s' in table '%s' is of a type that is invalid for use as a key column in an index." % (c.name, table.name), 16, 1)


def _next_index_id(table):
    return max([1] + [ix.index_id for ix in table.indexes]) + 1


def _clustered_index(table):
    return next((ix for ix in table.indexes if ix.clustered), None)


def _add_key(session, db, table, kd, pending, existing_rows):
    """A PRIMARY KEY or UNIQUE constraint on `table` (checked against its rows)."""
    from .catalog import Index
    object_id = db.new_object_id()
    name = kd.name or _system_name(kd.kind, table.name, None, object_id)
    _constraint_name_free(db, table.schema, name, pending)
    if kd.kind == "PK" and table.primary_key is not None:
        raise _could_not_create(errors.SqlError(1779, "Table '%s' already has a primary key defined on it." % table.name, 16, 0))
    try:
        _check_key_columns(table, kd.columns)
    except errors.SqlError as e:
        raise _could_not_create(e)
    if kd.kind == "PK":
        for col_name, _ in kd.columns:
            c = table.columns[table.column_index(col_name)]
            if c.nullable:
                raise _could_not_create(errors.SqlError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '%s'." % table.name, 16, 0))
    clustered = kd.clustered
    current = _clustered_index(table)
    if clustered is None:
        clustered = kd.kind == "PK" and current is None
    if clustered and current is not None:
        raise _could_not_create(errors.SqlError(1902, "Cannot create more than one clustered index on table '%s.%s'. Drop the existing clustered index '%s' before creating another." % (table.schema, table.name, current.name), 16, 3))
    ix = Index(name, 1 if clustered else _next_index_id(table), [(table.column_index(n), d) for n, d in kd.columns],
               True, clustered, kd.kind, object_id, system_named=kd.name is None)
    if existing_rows:
        _refuse_duplicates(session, table, ix, "CREATE UNIQUE INDEX", constraint=True)
    table.indexes.append(ix)
    table.indexes.sort(key=lambda x: x.index_id)
    table.forget_keysets()
    return ix


def _refuse_duplicates(session, table, ix, statement, constraint):
    from . import constraints
    probe = [ix]

    def error(t, index, row):
        err = errors.SqlError(1505, "The %s statement terminated because a duplicate key was found for the object name '%s.%s' and the index name '%s'. The duplicate key value is (%s)." % (
            statement, t.schema, t.name, index.name, constraints.key_text(row, index.positions)), 16, 1)
        err.followups = ([(1750, "Could not create constraint or index. See previous errors.", 16, 0)] if constraint else []) + [constraints.TERMINATED]
        return err
    saved = table.indexes
    table.indexes = probe
    try:
        constraints.check_rows_unique(session, table, table.rows, statement_error=error)
    finally:
        table.indexes = saved


def _add_foreign_key(session, db, table, fd, pending, check_rows, creating=None):
    from .catalog import ForeignKey
    from . import constraints
    object_id = db.new_object_id()
    name = fd.name or _system_name("FK", table.name, fd.columns[0], object_id)
    _constraint_name_free(db, table.schema, name, pending)
    if fd.ref.database and fd.ref.database.lower() != db.name.lower():
        raise _could_not_create(errors.SqlError(1763, "Cross-database foreign key references are not supported. Foreign key '%s'." % fd.ref.plain, 16, 0))
    ref_schema = fd.ref.schema or "dbo"
    parent = creating if (creating is not None and ref_schema.lower() == table.schema.lower()
                          and fd.ref.name.lower() == table.name.lower()) else db.find(ref_schema, fd.ref.name)
    if parent is None or parent.kind != "U":
        raise _could_not_create(errors.SqlError(1767, "Foreign key '%s' references invalid table '%s'." % (name, fd.ref.plain), 16, 0))
    for c in fd.columns:
        if table.column_index(c) < 0:
            raise _could_not_create(errors.SqlError(1769, "Foreign key '%s' references invalid column '%s' in referencing table '%s'." % (name, c, table.name), 16, 1))
    ref_columns = fd.ref_columns
    if ref_columns is None:
        pk = parent.primary_key
        if pk is None:
            raise _could_not_create(errors.SqlError(1773, "Foreign key '%s' has implicit reference to object '%s' which does not have a primary key defined on it." % (name, parent.name), 16, 0))
        ref_columns = [parent.columns[p].name for p in pk[1]]
    if len(ref_columns) != len(fd.columns):
        raise _could_not_create(errors.SqlError(8139, "Number of referencing columns in foreign key differs from number of referenced columns, table '%s'." % table.name, 16, 0))
    for c in ref_columns:
        if parent.column_index(c) < 0:
            raise _could_not_create(errors.SqlError(1770, "Foreign key '%s' references invalid column '%s' in referenced table '%s'." % (name, c, parent.name), 16, 0))
    cols = [table.column_index(c) for c in fd.columns]
    refs = [parent.column_index(c) for c in ref_columns]
    key_index = next((ix for ix in parent.indexes if ix.unique and ix.filter_expr is None and set(ix.positions) == set(refs)
                      and len(ix.positions) == len(refs)), None)
    if key_index is None:
        raise _could_not_create(errors.SqlError(1776, "There are no primary or candidate keys in the referenced table '%s.%s' that match the referencing column list in the foreign key '%s'." % (parent.schema, parent.name, name), 16, 0))
    for p, rp in zip(cols, refs):
        a, b = table.columns[p], parent.columns[rp]
        same = a.type.name == b.type.name and (a.type.name not in ("decimal", "numeric") or (a.type.precision, a.type.scale) == (b.type.precision, b.type.scale))
        if not same:
            raise _could_not_create(errors.SqlError(1778, "Column '%s.%s' is not the same data type as referencing column '%s.%s' in foreign key '%s'." % (parent.name, b.name, table.name, a.name, name), 16, 0))
    for action in (fd.on_delete, fd.on_update):
        if action == "SET_NULL" and any(not table.columns[p].nullable for p in cols):
            raise _could_not_create(errors.SqlError(1761, "Cannot create the foreign key \"%s\" with the SET NULL referential action, because one or more referencing columns are not nullable." % name, 16, 0))
    fk = ForeignKey(name, object_id, cols, parent.object_id, refs, fd.on_delete, fd.on_update, key_index.index_id,
                    system_named=fd.name is None, trusted=check_rows)
    _refuse_cascade_paths(db, table, fk, creating)
    if check_rows and table.rows:
        own = table.rows if parent is table else None
        constraints.check_references(db, table, table.rows, "ALTER TABLE", fks=[fk], all_rows=own)
    table.foreign_keys.append(fk)
    return fk


def _refuse_cascade_paths(db, table, fk, creating):
    """SQL Server refuses a foreign key whose ON DELETE or ON UPDATE action
    (anything but NO ACTION) would close a cycle of such actions or give a
    table a second path of them from another table (1785)."""
    tables = [t for t in db.objects.values() if t.kind == "U"]
    if creating is not None and creating not in tables:
        tables.append(creating)
    for event in ("on_delete", "on_update"):
        if getattr(fk, event) == "NO_ACTION":
            continue
        edges = {}
        for t in tables:
            for f in t.foreign_keys + ([fk] if t is table else []):
                if getattr(f, event) != "NO_ACTION":
                    edges.setdefault(f.ref_table_id, []).append(t.object_id)
        refused = False
        for start in list(edges):
            counts = {}
            stack = [(start, (start,))]
            while stack and not refused:
                node, path = stack.pop()
                for nxt in edges.get(node, ()):
                    if nxt in path:
                        refused = True  # a cycle (a table that references itself included)
                        break
                    counts[nxt] = counts.get(nxt, 0) + 1
                    if counts[nxt] > 1:
                        refused = True  # two paths to one table
                        break
                    stack.append((nxt, path + (nxt,)))
            if refused:
                break
        if refused:
            raise _could_not_create(errors.SqlError(
                1785, "Introducing FOREIGN KEY constraint '%s' on table '%s' may cause cycles or multiple cascade paths. "
                      "Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other FOREIGN KEY constraints." % (fk.name, table.name), 16, 0))


def _add_check(session, db, table, cd, pending, check_rows):
    from .catalog import CheckConstraint
    from . import constraints
    object_id = db.new_object_id()
    name = cd.name or _system_name("CK", table.name, cd.column, object_id)
    _constraint_name_free(db, table.schema, name, pending)
    refs = []
    constraints.column_refs(cd.expr, refs)
    if cd.column is not None:
        for r in refs:
            if r.lower() != cd.column.lower():
                raise _could_not_create(errors.SqlError(8141, "Column CHECK constraint for column '%s' references another column, table '%s'." % (cd.column, table.name), 16, 0))
    ck = CheckConstraint(name, object_id, constraints.filter_definition(cd.text), cd.expr,
                         table.column_index(cd.column) if cd.column is not None else None, cd.name is None)
    test = constraints.check_function(session, table, ck)  # binds the names (207 for a missing column)
    if check_rows:
        for row in table.rows:
            if test(row) is False:
                raise constraints.check_error("ALTER TABLE", db, table, ck)
    else:
        ck.trusted = not table.rows
    table.checks = table.checks + [ck]
    return ck


def _make_default(session, db, table, column_name, expr, text, cname, pending):
    from .catalog import DefaultConstraint
    from . import constraints
    object_id = db.new_object_id()
    name = cname or _system_name("DF", table.name, column_name, object_id)
    _constraint_name_free(db, table.schema, name, pending)
    value, constant = constraints.constant_value(expr)
    if not constant:
        # anything but a constant must be an expression without columns: bind it now
        from .evaluate import Compiler, Scope
        try:
            Compiler(Scope([]), session).compile(expr)
        except errors.SqlError as e:
            if e.number == 207:
                raise errors.SqlError(128, "The name \"%s\" is not permitted in this context. Valid expressions are constants, constant expressions, and (in some contexts) variables. Column names are not permitted." % e.text.split("'")[1], 15, 1, True)
            raise
        value = None
    return DefaultConstraint(name, object_id, constraints.default_definition(text), expr, value, cname is None)


def CreateTable(session, st, reply):
    db, schema = _target(session, st.name)
    if db.find(schema, st.name.name) is not None or db.find_constraint(schema, st.name.name) is not None:
        raise errors.object_exists(st.name.name)
    if len(st.name.name) > 128:
        raise errors.SqlError(103, "The identifier that starts with '%s' is too long. Maximum length is 128." % st.name.name[:128], 15, 4, True)
    columns = []
    seen = set()
    timestamps = 0
    identities = 0
    keys = [kd for kd in st.constraints if type(kd).__name__ == "KeyDef"]
    fks = [fd for fd in st.constraints if type(fd).__name__ == "ForeignKeyDef"]
    checks = [c for c in st.constraints if type(c).__name__ == "CheckDef"]
    for cd in st.columns:
        for c in cd.constraints:
            {"KeyDef": keys, "ForeignKeyDef": fks, "CheckDef": checks}[type(c).__name__].append(c)
    if sum(1 for kd in keys if kd.kind == "PK") > 1:
        raise _could_not_create(errors.SqlError(8110, "Cannot add multiple PRIMARY KEY constraints to table '%s'." % st.name.name, 16, 0))
    pk_columns = {n.lower() for kd in keys if kd.kind == "PK" for n, _ in kd.columns}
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
        if cd.identity:
            identities += 1
            if identities > 1:
                raise errors.SqlError(2744, "Multiple identity columns specified for table '%s'. Only one identity column per table is allowed." % st.name.name, 16, 2)
            if t.name not in _IDENTITY_TYPES or (t.name in ("decimal", "numeric") and t.scale) or cd.nullable is True:
                raise errors.SqlError(2749, "Identity column '%s' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable." % cd.name, 16, 2)
            if cd.default is not None:
                raise errors.SqlError(1754, "Defaults cannot be created on columns with an IDENTITY attribute. Table '%s', column '%s'." % (st.name.name, cd.name), 16, 0)
        nullable = cd.nullable
        if low in pk_columns:
            if nullable is True:
                raise _could_not_create(errors.SqlError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '%s'." % st.name.name, 16, 0))
            nullable = False
        if nullable is None:
            nullable = not (cd.identity or t.name == "timestamp")
        columns.append(Column(cd.name, t, nullable, cd.identity, None))
    table = Table(schema, st.name.name, columns, db.new_object_id())
    pending = set()
    for i, cd in enumerate(st.columns):
        if cd.default is not None:
            dc = _make_default(session, db, table, cd.name, cd.default, cd.default_text, cd.default_name, pending)
            table.columns[i] = table.columns[i].with_default(dc)
    for kd in sorted(keys, key=lambda k: k.kind != "PK"):  # the key that asks for clustering first
        _add_key(session, db, table, kd, pending, False)
    for fd in fks:
        _add_foreign_key(session, db, table, fd, pending, True, creating=table)
    for c in checks:
        _add_check(session, db, table, c, pending, False)
    k = catalog.key(schema, st.name.name)
    session.touch_name(reply, db, k)
    db.objects[k] = table


def CreateIndex(session, st, reply):
    from .catalog import Index
    db, table = _table_for_alter(session, st.table, 1088)
    if table.index(st.name) is not None:
        raise errors.SqlError(1913, "The operation failed because an index or statistics with name '%s' already exists on table '%s.%s'." % (st.name, table.schema, table.name), 16, 1)
    _check_key_columns(table, st.keys)
    included = []
    for n in st.included:
        i = _column_position(table, n)
        if any(p == i for p, _ in [(table.column_index(k), d) for k, d in st.keys]):
            raise errors.SqlError(1909, "Cannot use duplicate column names in index. Column name '%s' listed more than once." % table.columns[i].name, 16, 1)
        included.append(i)
    if st.clustered and st.included:
        raise errors.SqlError(10601, "Cannot specify included columns for a clustered index.", 16, 1)
    if st.clustered and st.where is not None:
        raise errors.SqlError(10736, "Incorrect WHERE clause for filtered index '%s' on table '%s'." % (st.name, table.name), 15, 1)
    current = _clustered_index(table)
    if st.clustered and current is not None:
        raise errors.SqlError(1902, "Cannot create more than one clustered index on table '%s.%s'. Drop the existing clustered index '%s' before creating another." % (table.schema, table.name, current.name), 16, 3)
    filter_text = None
    if st.where is not None:
        from . import constraints
        filter_text = constraints.filter_definition(st.where_text)
    ix = Index(st.name, 1 if st.clustered else _next_index_id(table), [(table.column_index(n), d) for n, d in st.keys],
               st.unique, bool(st.clustered), None, None, included, filter_text, st.where)
    if st.where is not None:
        from . import constraints
        constraints._row_filter(session, table, ix)  # binds the filter's columns (207 when one is missing)
    if st.unique and table.rows:
        _refuse_duplicates(session, table, ix, "CREATE UNIQUE INDEX", constraint=False)
    session.touch_object(reply, db, table)
    table.indexes = sorted(table.indexes + [ix], key=lambda x: x.index_id)
    table.forget_keysets()


def DropIndex(session, st, reply):
    for index_name, table_name in st.items:
        db = session.database_for(table_name)
        table = session.find_object(db, table_name)
        ix = table.index(index_name) if table is not None and table.kind == "U" else None
        if ix is None:
            if st.if_exists:
                continue
            raise errors.SqlError(3701, "Cannot drop the index '%s.%s', because it does not exist or you do not have permission." % (table_name.plain, index_name), 11, 7)
        if ix.kind:
            raise errors.SqlError(3723, "An explicit DROP INDEX is not allowed on index '%s.%s'. It is being used for %s constraint enforcement." % (
                table_name.plain, ix.name, "PRIMARY KEY" if ix.kind == "PK" else "UNIQUE KEY"), 16, 4)
        if any(fk.key_index_id == ix.index_id for _, fk in db.referencing(table)):
            raise errors.SqlError(3723, "An explicit DROP INDEX is not allowed on index '%s.%s'. It is being used for FOREIGN KEY constraint enforcement." % (
                table_name.plain, ix.name), 16, 4)
        session.touch_object(reply, db, table)
        table.indexes = [x for x in table.indexes if x is not ix]
        table.forget_keysets()


def AlterAddConstraint(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    session.touch_object(reply, db, table)
    saved = table.snapshot()
    try:
        _add_constraints(session, db, table, st.constraints, st.check)
    except errors.SqlError:
        table.restore(saved)
        raise


def _add_constraints(session, db, table, items, check):
    pending = set()
    for c in items:
        kind = type(c).__name__
        if kind == "KeyDef":
            _add_key(session, db, table, c, pending, bool(table.rows))
        elif kind == "ForeignKeyDef":
            _add_foreign_key(session, db, table, c, pending, check)
        elif kind == "CheckDef":
            _add_check(session, db, table, c, pending, check)
        elif kind == "DefaultDef":
            i = table.column_index(c.column)
            if i < 0:
                raise _could_not_create(errors.SqlError(1752, "Column '%s' in table '%s' is invalid for creating a default constraint." % (c.column, table.name), 16, 0))
            col = table.columns[i]
            if col.default_constraint is not None or col.default is not None:
                raise _could_not_create(errors.SqlError(1781, "Column already has a DEFAULT bound to it.", 16, 1))
            if col.identity:
                raise _could_not_create(errors.SqlError(1754, "Defaults cannot be created on columns with an IDENTITY attribute. Table '%s', column '%s'." % (table.name, col.name), 16, 0))
            dc = _make_default(session, db, table, col.name, c.expr, c.text, c.name, pending)
            cols = list(table.columns)
            cols[i] = col.with_default(dc)
            table.columns = cols


def AlterCheckConstraint(session, st, reply):
    """NOCHECK CONSTRAINT turns foreign keys and CHECK constraints off (not
    enforced, not trusted); CHECK CONSTRAINT turns them on again, WITH CHECK
    after checking the rows."""
    import copy
    from . import constraints
    db, table = _table_for_alter(session, st.table)
    wanted = None if st.names is None else {n.lower() for n in st.names}
    if wanted is not None:
        for n in st.names:
            if not any(c.name.lower() == n.lower() for c in table.foreign_keys + table.checks):
                err = errors.SqlError(4917, "Constraint '%s' does not exist." % n, 16, 0)
                err.followups = [(4916, "Could not enable or disable the constraint. See previous errors.", 16, 0)]
                raise err

    def switched(items, verify):
        out = []
        for item in items:
            if wanted is not None and item.name.lower() not in wanted:
                out.append(item)
                continue
            new = copy.copy(item)
            new.disabled = not st.enable
            if not st.enable:
                new.trusted = False
            elif st.check:
                verify(new)
                new.trusted = True
            out.append(new)
        return out

    def verify_fk(fk):
        constraints.check_references(db, table, table.rows, "ALTER TABLE", fks=[fk],
                                     all_rows=table.rows if fk.ref_table_id == table.object_id else None)

    def verify_check(ck):
        test = constraints.check_function(session, table, ck)
        for row in table.rows:
            if test(row) is False:
                raise constraints.check_error("ALTER TABLE", db, table, ck)
    foreign_keys = switched(table.foreign_keys, verify_fk)
    checks = switched(table.checks, verify_check)
    session.touch_object(reply, db, table)
    table.foreign_keys = foreign_keys
    table.checks = checks


def AlterDropConstraint(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    for name in st.names:
        low = name.lower()
        found = None
        for ix in table.indexes:
            if ix.kind and ix.name.lower() == low:
                found = ("key", ix)
        for fk in table.foreign_keys:
            if fk.name.lower() == low:
                found = ("fk", fk)
        for ck in table.checks:
            if ck.name.lower() == low:
                found = ("check", ck)
        for i, c in enumerate(table.columns):
            if c.default_constraint is not None and c.default_constraint.name.lower() == low:
                found = ("default", i)
        if found is None:
            if st.if_exists:
                continue
            err = errors.SqlError(3728, "'%s' is not a constraint." % name, 16, 1)
            err.followups = [(3727, "Could not drop constraint. See previous errors.", 16, 0)]
            raise err
        what, item = found
        if what == "key":
            for child, fk in db.referencing(table):
                if fk.key_index_id == item.index_id and child is not table or (child is table and fk.key_index_id == item.index_id):
                    err = errors.SqlError(3725, "The constraint '%s' is being referenced by table '%s', foreign key constraint '%s'." % (item.name, child.name, fk.name), 16, 0)
                    err.followups = [(3727, "Could not drop constraint. See previous errors.", 16, 0)]
                    raise err
        session.touch_object(reply, db, table)
        if what == "key":
            table.indexes = [x for x in table.indexes if x is not item]
            table.forget_keysets()
        elif what == "fk":
            table.foreign_keys = [x for x in table.foreign_keys if x is not item]
        elif what == "check":
            table.checks = [x for x in table.checks if x is not item]
        else:
            cols = list(table.columns)
            cols[item] = cols[item].with_default(None)
            table.columns = cols


def SetIdentityInsert(session, st, reply):
    db = session.database_for(st.table)
    table = session.find_object(db, st.table)
    if table is None or table.kind != "U":
        raise errors.SqlError(1088, 'Cannot find the object "%s" because it does not exist or you do not have permissions.' % st.table.plain, 16, 11)
    if table.identity_column()[1] is None:
        raise errors.SqlError(8106, "Table '%s' does not have the identity property. Cannot perform SET operation." % st.table.plain, 16, 1)
    current = session.identity_insert
    if st.on:
        if current is not None and current[1] is not table:
            cdb, ctable = current
            raise errors.SqlError(8107, "IDENTITY_INSERT is already ON for table '%s.%s.%s'. Cannot perform SET operation for table '%s'." % (
                cdb.name, ctable.schema, ctable.name, st.table.plain), 16, 1)
        session.identity_insert = (db, table)
    elif current is not None and current[1] is table:
        session.identity_insert = None


def CheckIdent(session, st, reply):
    name = session.scalar(st.table)
    text = str(name) if name is not None else ""
    table = session.lookup_object_text(text)
    if table is None or table.kind != "U":
        raise errors.SqlError(2501, 'Cannot find a table or object with the name "%s". Check the system catalog.' % text, 16, 45)
    _, col = table.identity_column()
    if col is None:
        raise errors.SqlError(7997, "'%s' does not contain an identity column." % table.name, 16, 1)
    db = session.database_of(table)
    current = table.identity_last
    shown = "NULL" if current is None else str(current)
    values_ = [r[table.identity_column()[0]] for r in table.rows if r[table.identity_column()[0]] is not None]
    column_value = (max(values_) if col.identity[1] > 0 else min(values_)) if values_ else None
    if st.mode == "RESEED" and st.value is not None:
        new = int(session.scalar(st.value))
        # the next row gets new + increment once the table has had rows, else new itself
        table.identity_last = new
        table.identity_unused = current is None and not table.rows
        db.dirty = True
        message = "Checking identity information: current identity value '%s'." % shown
    else:
        message = "Checking identity information: current identity value '%s', current column value '%s'." % (
            shown, "NULL" if column_value is None else column_value)
        if st.mode != "NORESEED" and column_value is not None and (
                current is None or (col.identity[1] > 0 and column_value > current) or (col.identity[1] < 0 and column_value < current)):
            table.identity_given(column_value)
            db.dirty = True
    if not st.quiet:
        reply.info(7998, message, 1, 10)
        reply.info(2528, "DBCC execution completed. If DBCC printed error messages, contact your system administrator.", 1, 10)


def CreateView(session, st, reply):
    db, schema = _target(session, st.name)
    if db.find(schema, st.name.name) is not None or db.find_constraint(schema, st.name.name) is not None:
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
        if kind == "TABLE":
            if any(child is not obj for child, _ in db.referencing(obj)):
                raise errors.SqlError(3726, "Could not drop object '%s.%s' because it is referenced by a FOREIGN KEY constraint." % (obj.schema, obj.name), 16, 1)
            if session.identity_insert is not None and session.identity_insert[1] is obj:
                session.identity_insert = None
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


def _table_for_alter(session, name, missing=4902):
    db = session.database_for(name)
    obj = session.find_object(db, name)
    if obj is None and missing == 1088:
        raise errors.SqlError(1088, 'Cannot find the object "%s" because it does not exist or you do not have permissions.' % _plain(name), 16, 12)
    if obj is None:
        raise errors.SqlError(4902, 'Cannot find the object "%s" because it does not exist or you do not have permissions.' % _plain(name), 16, 1)
    if obj.kind != "U":
        raise errors.SqlError(4928, "Cannot alter '%s' because it is not a table." % name.name, 16, 1)
    return db, obj


def _dependents(db, table, i):
    """Names of the indexes and constraints that use column i of table."""
    out = []
    for ix in table.indexes:
        if i in ix.positions or i in ix.included:
            out.append(("object" if ix.kind else "index", ix.name))
    for fk in table.foreign_keys:
        if i in fk.columns:
            out.append(("object", fk.name))
    for child, fk in db.referencing(table):
        if i in fk.ref_columns:
            out.append(("object", fk.name))
    from . import constraints
    for ck in table.checks:
        refs = []
        constraints.column_refs(ck.expr, refs)
        if table.columns[i].name.lower() in {r.lower() for r in refs}:
            out.append(("object", ck.name))
    dc = table.columns[i].default_constraint
    if dc is not None:
        out.append(("object", dc.name))
    return out


def AlterDropColumn(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    indexes = []
    for c in st.columns:
        i = table.column_index(c)
        if i < 0:
            if st.if_exists:
                continue
            raise errors.SqlError(4924, "ALTER TABLE DROP COLUMN failed because column '%s' does not exist in table '%s'." % (c, table.name), 16, 1)
        deps = _dependents(db, table, i)
        if deps:
            what, name = deps[0]
            err = errors.SqlError(5074, "The %s '%s' is dependent on column '%s'." % (what, name, table.columns[i].name), 16, 1)
            err.followups = [(4922, "ALTER TABLE DROP COLUMN %s failed because one or more objects access this column." % table.columns[i].name, 16, 9)]
            raise err
        indexes.append(i)
    if len(indexes) >= len(table.columns):
        raise errors.SqlError(4923, "ALTER TABLE DROP COLUMN failed because '%s' is the only data column in table '%s'. A table must have at least one data column." % (table.columns[indexes[-1]].name, table.name), 16, 1)
    if not indexes:
        return
    session.touch_object(reply, db, table)
    keep = [i for i in range(len(table.columns)) if i not in indexes]
    remap = {old: new for new, old in enumerate(keep)}
    table.columns = [table.columns[i] for i in keep]
    table.rows = [tuple(r[i] for i in keep) for r in table.rows]
    table.indexes = [ix.remapped(remap) for ix in table.indexes]
    table.foreign_keys = [fk.remapped(remap) for fk in table.foreign_keys]
    table.checks = [_check_remapped(ck, remap) for ck in table.checks]
    for child in {id(c): c for c, _ in db.referencing(table)}.values():
        # new objects, so that a rollback gives the child its old ones back
        if child is not table:
            session.touch_object(reply, db, child)
        child.foreign_keys = [_with_ref_columns(fk, [remap[p] for p in fk.ref_columns]) if fk.ref_table_id == table.object_id else fk
                              for fk in child.foreign_keys]
    table.forget_keysets()


def _check_remapped(ck, remap):
    import copy
    new = copy.copy(ck)
    if ck.column is not None:
        new.column = remap[ck.column]
    return new


def _with_ref_columns(fk, ref_columns):
    from .catalog import ForeignKey
    return ForeignKey(fk.name, fk.object_id, fk.columns, fk.ref_table_id, ref_columns, fk.on_delete, fk.on_update,
                      fk.key_index_id, fk.system_named, fk.trusted)


def AlterColumn(session, st, reply):
    """ALTER TABLE ... ALTER COLUMN name type [NULL | NOT NULL]: the rows'
    values converted, refused while an index or constraint uses the column."""
    from . import sqltypes
    from . import constraints
    db, table = _table_for_alter(session, st.table)
    i = table.column_index(st.column)
    if i < 0:
        raise errors.SqlError(4924, "ALTER TABLE ALTER COLUMN failed because column '%s' does not exist in table '%s'." % (st.column, table.name), 16, 1)
    old = table.columns[i]
    deps = [d for d in _dependents(db, table, i)
            if not (d[0] == "object" and old.default_constraint is not None and d[1] == old.default_constraint.name
                    and st.type.name == old.type.name)]
    same_type = (st.type.name, st.type.length, st.type.precision, st.type.scale) == (old.type.name, old.type.length, old.type.precision, old.type.scale)
    if deps and not (same_type and (st.nullable or not old.nullable)):
        what, name = deps[0]
        err = errors.SqlError(5074, "The %s '%s' is dependent on column '%s'." % (what, name, old.name), 16, 1)
        err.followups = [(4922, "ALTER TABLE ALTER COLUMN %s failed because one or more objects access this column." % old.name, 16, 9)]
        raise err
    if old.identity and st.nullable:
        raise errors.SqlError(2749, "Identity column '%s' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable." % old.name, 16, 2)
    in_pk = table.primary_key is not None and i in table.primary_key[1]
    if in_pk and st.nullable:
        raise errors.SqlError(5074, "The object '%s' is dependent on column '%s'." % (table.primary_key[0], old.name), 16, 1)
    converted = []
    for r in table.rows:
        v = r[i]
        if v is not None:
            v = sqltypes.convert(v, st.type)
        elif not st.nullable:
            err = errors.null_not_allowed(old.name, "%s.%s.%s" % (db.name, table.schema, table.name), "UPDATE")
            err.followups = [constraints.TERMINATED]
            raise err
        converted.append(r[:i] + (v,) + r[i + 1:])
    session.touch_object(reply, db, table)
    cols = list(table.columns)
    cols[i] = Column(old.name, st.type, st.nullable, old.identity, old.default, old.default_constraint)
    table.columns = cols
    table.rows = converted
    table.forget_keysets()


def AlterAddColumn(session, st, reply):
    db, table = _table_for_alter(session, st.table)
    session.touch_object(reply, db, table)
    saved = table.snapshot()
    try:
        _add_columns(session, db, table, st, reply)
        _add_constraints(session, db, table, getattr(st, "constraints", None) or [], getattr(st, "check", True))
    except errors.SqlError:
        table.restore(saved)
        raise


def _add_columns(session, db, table, st, reply):
    pending = set()
    for cd in st.columns:
        if table.column_index(cd.name) >= 0:
            raise errors.SqlError(2705, "Column names in each table must be unique. Column name '%s' in table '%s' is specified more than once." % (cd.name, table.name), 16, 3)
        if cd.identity and table.identity_column()[1] is not None:
            raise errors.SqlError(2744, "Multiple identity columns specified for table '%s'. Only one identity column per table is allowed." % table.name, 16, 2)
        is_pk = any(k.kind == "PK" for k in cd.constraints if type(k).__name__ == "KeyDef")
        nullable = cd.nullable if cd.nullable is not None else not (cd.identity or is_pk)
        dc = None
        if cd.default is not None:
            dc = _make_default(session, db, table, cd.name, cd.default, cd.default_text, cd.default_name, pending)
        if not nullable and dc is None and not cd.identity and table.rows and cd.type.name != "timestamp":
            raise errors.SqlError(4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '%s' cannot be added to non-empty table '%s' because it does not satisfy these conditions." % (cd.name, table.name), 16, 1)
        column = Column(cd.name, cd.type, nullable, cd.identity, None).with_default(dc)
        table.columns = table.columns + [column]
        fill = []
        from . import constraints
        for _ in table.rows:
            if cd.type.name == "timestamp":
                fill.append(db.next_timestamp())
            elif cd.identity:
                # existing rows are numbered from the seed
                v = table.identity_next_value()
                table.identity_given(v)
                fill.append(v)
            elif dc is not None and not nullable:
                fill.append(constraints.default_value(session, column))
            else:
                fill.append(None)
        table.rows = [r + (v,) for r, v in zip(table.rows, fill)]
        for k in cd.constraints:
            if type(k).__name__ == "KeyDef":
                _add_key(session, db, table, k, pending, bool(table.rows))
            elif type(k).__name__ == "CheckDef":
                _add_check(session, db, table, k, pending, getattr(st, "check", True))
            else:
                _add_foreign_key(session, db, table, k, pending, getattr(st, "check", True))


def Truncate(session, st, reply):
    db = session.database_for(st.table)
    obj = session.find_object(db, st.table)
    if obj is None or obj.kind != "U":
        raise errors.SqlError(4701, "Cannot find the object \"%s\" because it does not exist or you do not have permissions." % _plain(st.table), 16, 1)
    if any(child is not obj for child, _ in db.referencing(obj)):
        raise errors.SqlError(4712, "Cannot truncate table '%s' because it is being referenced by a FOREIGN KEY constraint." % obj.name, 16, 1)
    session.touch_object(reply, db, obj)
    obj.rows = []
    obj.forget_keysets()
    obj.identity_last = None  # the next row gets the seed again
    obj.identity_unused = False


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


def _inherited_identity(session, st, cols):
    """SELECT ... INTO keeps a column's IDENTITY property, as SQL Server does,
    when the column is selected as it is, once, from one table, without a
    join, grouping or UNION: (position, (seed, increment)) or None."""
    from . import query
    source = getattr(st, "source", None)
    if type(st).__name__ != "Select" or st.group_by or st.having is not None or not isinstance(source, ast.TableSource) \
            or source.name is None or any(query._has_aggregate(e) for e, _ in st.items):
        return None
    flagged = [i for i, c in enumerate(cols) if c.identity]
    if len(flagged) != 1:
        return None
    try:
        db = session.database_for(source.name)
    except errors.SqlError:
        return None
    table = session.find_object(db, source.name)
    if table is None or table.kind != "U":
        return None
    _, col = table.identity_column()
    if col is None:
        return None
    return flagged[0], col.identity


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
    identity = _inherited_identity(session, st, cols)
    if identity is not None:
        i, identity_def = identity
        columns[i] = Column(columns[i].name, columns[i].type, False, identity_def, None)
    table = Table(schema, into.name, columns, db.new_object_id())
    table.rows = [tuple(r) for r in rows]
    if identity is not None:
        for r in table.rows:
            if r[identity[0]] is not None:
                table.identity_seen(r[identity[0]])
    k = catalog.key(schema, into.name)
    session.touch_name(reply, db, k)
    db.objects[k] = table
    return len(rows)
