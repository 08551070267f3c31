# Data manipulation: INSERT (VALUES with up to 1000 rows, SELECT, DEFAULT
# VALUES), UPDATE and DELETE. Each statement is all-or-nothing: every row is
# converted and checked before any is stored.
from . import constraints
from . import errors
from . import query
from . import sqltypes
from . import syntax as ast
from .bulk_values import CastLiteral
from .evaluate import Compiler, Scope

_Literal = ast.Literal
_DefaultValue = ast.DefaultValue


def _table(session, name):
    db = session.database_for(name)
    obj = session.find_object(db, name)
    if obj is None:
        raise errors.invalid_object(name.plain)
    if obj.kind != "U":
        raise errors.SqlError(4405, "View or function '%s' is not updatable because the modification affects multiple base tables." % name.name, 16, 1)
    return db, obj


def _table_label(db, table):
    return "%s.%s.%s" % (db.name, table.schema, table.name)


def insert(session, st, reply):
    db, table = _table(session, st.table)
    cols = table.columns
    id_pos, id_col = table.identity_column()
    ii = getattr(session, "identity_insert", None)
    identity_insert = getattr(st, "keep_identity", False) or (ii is not None and ii[1] is table)
    if id_col is not None and identity_insert and not getattr(st, "keep_identity", False):
        if st.columns is None:
            raise errors.SqlError(8101, "An explicit value for the identity column in table '%s' can only be specified when a column list is used and IDENTITY_INSERT is ON." % _written(st.table), 16, 1)
        if not any(n.lower() == id_col.name.lower() for n in st.columns):
            raise errors.SqlError(545, "Explicit value must be specified for identity column in table '%s' either when IDENTITY_INSERT is set to ON or when a replication user is inserting into a NOT FOR REPLICATION identity column." % table.name, 16, 1)
    if st.columns is not None:
        targets = []
        for name in st.columns:
            i = table.column_index(name)
            if i < 0:
                raise errors.invalid_column(name)
            if i in targets:
                raise errors.SqlError(264, "The column name '%s' is specified more than once in the SET clause or column list of an INSERT. A column cannot be assigned more than one value in the same clause. Modify the clause to make sure that a column is updated only once." % cols[i].name, 16, 1)
            if cols[i].identity and not identity_insert:
                raise errors.SqlError(544, "Cannot insert explicit value for identity column in table '%s' when IDENTITY_INSERT is set to OFF." % table.name, 16, 1)
            if cols[i].type.name == "timestamp":
                raise errors.SqlError(273, "Cannot insert an explicit value into a timestamp column. Use INSERT with a column list to exclude the timestamp column, or insert a DEFAULT into the timestamp column.", 16, 1)
            targets.append(i)
        explicit_list = True
    else:
        targets = [i for i, c in enumerate(cols) if not c.identity and c.type.name != "timestamp"]
        explicit_list = False

    if st.default_values:
        source_rows = [[]]
        targets = []
    elif st.rows is not None:
        source_rows = st.rows
        for r in source_rows:
            if len(r) != len(targets):
                if not explicit_list and id_col is not None and len(r) == len(targets) + 1:
                    raise errors.SqlError(8101, "An explicit value for the identity column in table '%s' can only be specified when a column list is used and IDENTITY_INSERT is ON." % _written(st.table), 16, 1)
                if not explicit_list:
                    raise errors.SqlError(213, "Column name or number of supplied values does not match table definition.", 16, 1)
                if len(r) < len(targets):
                    raise errors.SqlError(109, "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.", 15, 1, True)
                raise errors.SqlError(110, "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.", 15, 1, True)
    else:
        _, rows = query.run_select(session, st.select)
        if rows and len(rows[0]) != len(targets) or (not rows and len(query.run_select(session, st.select, max_rows=0)[0]) != len(targets)):
            raise errors.SqlError(213 if not explicit_list else 121, "Column name or number of supplied values does not match table definition." if not explicit_list else
                                  "The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns.", 16, 1)
        source_rows = [[_Literal(value=v) for v in r] for r in rows]

    compiler = None
    convert = sqltypes.convert
    width = len(cols)
    target_types = [cols[i].type for i in targets]
    filled = set(targets)
    fillers = []
    for i, c in enumerate(cols):
        if i in filled:
            continue
        fillers.append((i, c))
    default_of = constraints.default_value
    new_rows = []
    explicit_identity = []
    raw = getattr(st, "raw", False)
    # values already of the column's type need no conversion (a bulk load
    # whose column metadata matches the table's)
    exact = getattr(st, "exact", None) or [False] * len(targets)
    generate_identity = id_col is not None and id_pos not in filled
    for r in source_rows:
        row = [None] * width
        if generate_identity:
            # given out first: a row that then fails leaves a gap, as on SQL Server
            value = table.identity_next_value()
            try:
                row[id_pos] = convert(value, id_col.type)
            except errors.SqlError:
                raise errors.terminated(errors.SqlError(
                    8115, "Arithmetic overflow error converting IDENTITY to data type %s." % id_col.type.name, 16, 1))
            table.identity_given(value)
            db.dirty = True
        for i, t, e, same in zip(targets, target_types, r, exact):
            if same:
                row[i] = e
                continue
            static = None  # the expression's own type, kept by sql_variant
            if type(e) is _DefaultValue:
                if i == id_pos:
                    raise errors.SqlError(339, "DEFAULT or NULL are not allowed as explicit identity values.", 16, 1)
                row[i] = db.next_timestamp() if cols[i].type.name == "timestamp" else default_of(session, cols[i])
                continue
            if raw:
                if type(e) is CastLiteral:
                    v = e.value()
                    static = e.type()
                else:
                    v = e
            elif type(e) is _Literal:
                v = e.value
            else:
                if compiler is None:
                    compiler = Compiler(Scope([]), session, subquery=lambda s: query.run_select(session, s)[1])
                f, static = compiler.compile(e)
                v = f(())
            if v is not None:
                if static is not None and t.name == "sql_variant" and not isinstance(v, sqltypes.Variant):
                    v = sqltypes.Variant(static, v)
                else:
                    v = convert(v, t)
            row[i] = v
        for i, c in fillers:
            if c.identity:
                pass
            elif c.type.name == "timestamp":
                row[i] = db.next_timestamp()
            elif c.default is not None or c.default_constraint is not None:
                row[i] = default_of(session, c)
        if id_pos in filled:
            if row[id_pos] is None:
                raise errors.SqlError(339, "DEFAULT or NULL are not allowed as explicit identity values.", 16, 1)
            explicit_identity.append(row[id_pos])
        new_rows.append(tuple(row))
    for i, c in enumerate(cols):
        if not c.nullable:
            for row in new_rows:
                if row[i] is None:
                    raise errors.null_not_allowed(c.name, _table_label(db, table))
    for v in explicit_identity:
        table.identity_seen(v)
    if table.checks and getattr(st, "check_references", True):
        constraints.check_rows(session, db, table, new_rows, "INSERT")
    additions = constraints.check_insert_unique(session, table, new_rows)
    if table.foreign_keys and getattr(st, "check_references", True):
        self_ref = any(fk.ref_table_id == table.object_id for fk in table.foreign_keys)
        constraints.check_references(db, table, new_rows, "INSERT",
                                     all_rows=table.rows + new_rows if self_ref else None)
    session.touch_object(reply, db, table)
    table.rows.extend(new_rows)
    for existing, batch in additions:
        existing.update(batch)
    if id_col is not None and new_rows:
        session.last_identity = new_rows[-1][id_pos]
    if getattr(st, "output", None):
        st.output_result = _output(session, table, st.output, new_rows)
    return len(new_rows)


def _output(session, table, items, rows):
    """OUTPUT INSERTED...: the stored rows as the clause names them."""
    from .rowformat import ResultColumn
    scope = Scope([query.ScopeColumn("inserted", c.name, i, c.type, c.nullable, table.name, bool(c.identity))
                   for i, c in enumerate(table.columns)])
    comp = Compiler(scope, session)
    columns, fns = [], []
    for expr, alias in items:
        if isinstance(expr, ast.Star):
            qual = expr.qualifier[-1].lower() if expr.qualifier else "inserted"
            if qual != "inserted":
                raise errors.SqlError(4104, 'The multi-part identifier "%s.*" could not be bound.' % ".".join(expr.qualifier), 16, 1, True)
            for i, c in enumerate(table.columns):
                columns.append(ResultColumn(c.name, c.type, c.nullable, updatable=False))
                fns.append(lambda row, i=i: row[i])
            continue
        if isinstance(expr, ast.ColumnRef) and (len(expr.parts) < 2 or expr.parts[-2].lower() != "inserted"):
            raise errors.SqlError(4104, 'The multi-part identifier "%s" could not be bound.' % expr.text, 16, 1, True)
        f, t = comp.compile(expr)
        name = alias if alias is not None else (expr.parts[-1] if isinstance(expr, ast.ColumnRef) else "")
        if t is None:
            t = sqltypes.SqlType("sql_variant")
        nullable = True
        if isinstance(expr, ast.ColumnRef):
            c = table.columns[table.column_index(expr.parts[-1])]
            t, nullable = c.type, c.nullable
        columns.append(ResultColumn(name, t, nullable, updatable=False))
        fns.append(f)
    return columns, [tuple(f(r) for f in fns) for r in rows]


def _written(name):
    return name.plain


def _store_update(session, reply, db, table, changed):
    """Checks keys and relationships of an UPDATE's new rows, follows ON UPDATE
    in the tables that reference the changed keys, then stores the rows."""
    if not changed:
        return
    after = [changed.get(j, r) for j, r in enumerate(table.rows)]
    if table.checks:
        constraints.check_rows(session, db, table, [changed[j] for j in changed], "UPDATE")
    constraints.check_rows_unique(session, table, after, changed=set(changed))
    if table.foreign_keys:
        touched = [fk for fk in table.foreign_keys
                   if any(table.rows[j][p] != r[p] for j, r in changed.items() for p in fk.columns)]
        constraints.check_references(db, table, [changed[j] for j in changed], "UPDATE", fks=touched, all_rows=after)
    plan = constraints.Plan()
    plan.entry(table)[2].update(changed)
    constraints.plan_key_update(session, db, table, table.rows, changed, plan)
    plan.apply(session, reply, db)  # checks everything first, then stores


def _store_delete(session, reply, db, table, hits):
    plan = constraints.Plan()
    constraints.plan_delete(session, db, table, hits, plan)
    plan.apply(session, reply, db)


def sqltypes_key(v):
    from . import values
    return values.sort_key(v)


def _matching(session, table, where):
    if where is None:
        return list(range(len(table.rows)))
    scope = Scope([query.ScopeColumn(table.name.lower(), c.name, i, c.type, c.nullable, table.name)
                   for i, c in enumerate(table.columns)])
    f = Compiler(scope, session, subquery=lambda s: query.run_select(session, s)[1]).compile(where)[0]
    return [i for i, r in enumerate(table.rows) if f(r) is True]


def _joined_target(session, st):
    """UPDATE/DELETE ... FROM: the table changed (named by its alias or name
    in the FROM clause), the FROM rows with each target row's place, and
    their scope."""
    target = None
    candidates = []

    def walk(n):
        if isinstance(n, ast.Join):
            walk(n.left)
            walk(n.right)
        elif n.name is not None:
            candidates.append(n)
    walk(st.source)
    wanted = st.table.name.lower()
    for n in candidates:
        if n.alias is not None and n.alias.lower() == wanted and st.table.schema is None:
            target = n
    if target is None:
        for n in candidates:
            if n.alias is None and n.name.name.lower() == wanted and (st.table.schema or "dbo").lower() == (n.name.schema or "dbo").lower():
                target = n
    if target is None:
        raise errors.SqlError(4104, 'The multi-part identifier "%s" could not be bound.' % st.table.plain, 16, 1, True)
    db, table = _table(session, target.name)
    query._check_exposed_names(st.source)
    session.tagged_source = target
    try:
        source = query.resolve_source(session, st.source)
    finally:
        session.tagged_source = None
    scope = Scope(source.columns)
    qual = (target.alias or target.name.name).lower()
    row_id = next(c.index for c in source.columns if c.name == query.ROW_ID and c.qualifier == qual)
    rows = source.rows
    if st.where is not None:
        f = Compiler(scope, session, subquery=lambda s: query.run_select(session, s)[1]).compile(st.where)[0]
        rows = [r for r in rows if f(r) is True]
    return db, table, scope, rows, row_id


def _update_from(session, st, reply):
    db, table, scope, rows, row_id = _joined_target(session, st)
    comp = Compiler(scope, session, subquery=lambda s: query.run_select(session, s)[1])
    assigns = []
    for name, expr in st.assignments:
        i = table.column_index(name)
        if i < 0:
            raise errors.invalid_column(name)
        if table.columns[i].identity:
            raise errors.SqlError(8102, "Cannot update identity column '%s'." % table.columns[i].name, 16, 1)
        assigns.append((i, comp.compile(expr)[0]))
    changed = {}
    for r in rows:
        j = r[row_id]
        if j in changed:
            continue  # a row that joins several times is changed once
        row = list(table.rows[j])
        for i, f in assigns:
            v = f(r)
            row[i] = sqltypes.convert(v, table.columns[i].type) if v is not None else None
            if row[i] is None and not table.columns[i].nullable:
                raise errors.null_not_allowed(table.columns[i].name, _table_label(db, table), "UPDATE")
        changed[j] = tuple(row)
    _store_update(session, reply, db, table, changed)
    return len(changed)


def update(session, st, reply):
    if getattr(st, "source", None) is not None:
        return _update_from(session, st, reply)
    db, table = _table(session, st.table)
    scope = Scope([query.ScopeColumn(table.name.lower(), c.name, i, c.type, c.nullable, table.name)
                   for i, c in enumerate(table.columns)])
    comp = Compiler(scope, session, subquery=lambda s: query.run_select(session, s)[1])
    assigns = []
    for name, expr in st.assignments:
        i = table.column_index(name)
        if i < 0:
            raise errors.invalid_column(name)
        if table.columns[i].identity:
            raise errors.SqlError(8102, "Cannot update identity column '%s'." % table.columns[i].name, 16, 1)
        assigns.append((i, comp.compile(expr)[0]))
    hits = _matching(session, table, st.where)
    changed = {}
    for j in hits:
        row = list(table.rows[j])
        old = table.rows[j]
        for i, f in assigns:
            v = f(old)
            row[i] = sqltypes.convert(v, table.columns[i].type) if v is not None else None
            if row[i] is None and not table.columns[i].nullable:
                raise errors.null_not_allowed(table.columns[i].name, _table_label(db, table), "UPDATE")
        changed[j] = tuple(row)
    _store_update(session, reply, db, table, changed)
    return len(changed)


def delete(session, st, reply):
    if getattr(st, "source", None) is not None:
        db, table, _, rows, row_id = _joined_target(session, st)
        hits = {r[row_id] for r in rows}
        _store_delete(session, reply, db, table, hits)
        return len(hits)
    db, table = _table(session, st.table)
    hits = set(_matching(session, table, st.where))
    _store_delete(session, reply, db, table, hits)
    return len(hits)
