# Keys and relationships as SQL Server keeps them: PRIMARY KEY and UNIQUE
# constraints and unique indexes (duplicates refused with 2627/2601),
# FOREIGN KEY constraints (547, with ON DELETE/UPDATE CASCADE, SET NULL and
# SET DEFAULT), column DEFAULTs and their stored definitions, and the checks
# that run before a statement changes any row.
import decimal

from . import errors
from . import lexer
from . import sqltypes
from . import values
from .evaluate import Compiler, Scope, ScopeColumn
from .sqltypes import SqlType

TERMINATED = (3621, "The statement has been terminated.", 0, 0)


def key_of(row, positions):
    sk = values.sort_key
    return tuple(sk(row[p]) for p in positions)


def _value_text(v):
    if v is None:
        return "<NULL>"
    if isinstance(v, sqltypes.Variant):
        v = v.value
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, (bytes, bytearray)):
        return "0x" + bytes(v).hex().upper()
    if isinstance(v, float):
        return repr(v)
    if isinstance(v, (int, decimal.Decimal, str)):
        return str(v)
    try:
        from . import textstyles
        from .temporal import Moment
        if isinstance(v, Moment):
            return textstyles.date_text(v, 121, 3)
        return str(sqltypes.convert(v, SqlType("nvarchar", 4000), explicit=True))
    except Exception:
        return str(v)


def key_text(row, positions):
    return ", ".join(_value_text(row[p]) for p in positions)


def _plain(table):
    return "%s.%s" % (table.schema, table.name)


def _terminated(err):
    err.followups = [TERMINATED]
    return err


def duplicate(table, ix, row):
    """2627 for a PRIMARY KEY/UNIQUE constraint, 2601 for a unique index."""
    value = key_text(row, ix.positions)
    if ix.kind:
        word = "PRIMARY KEY" if ix.kind == "PK" else "UNIQUE KEY"
        return _terminated(errors.SqlError(
            2627, "Violation of %s constraint '%s'. Cannot insert duplicate key in object '%s'. The duplicate key value is (%s)."
            % (word, ix.name, _plain(table), value), 14, 1))
    return _terminated(errors.SqlError(
        2601, "Cannot insert duplicate key row in object '%s' with unique index '%s'. The duplicate key value is (%s)."
        % (_plain(table), ix.name, value), 14, 1))


# --- filters of filtered indexes ----------------------------------------------

def _row_filter(session, table, ix):
    if ix.filter_expr is None:
        return None
    scope = Scope([ScopeColumn(table.name.lower(), c.name, i, c.type, c.nullable, table.name)
                   for i, c in enumerate(table.columns)])
    f = Compiler(scope, session).compile(ix.filter_expr)[0]
    return lambda row: f(row) is True


def _unique_indexes(table):
    return [ix for ix in table.indexes if ix.unique]


def build_keyset(session, table, ix, rows):
    keep = _row_filter(session, table, ix)
    out = set()
    for r in rows:
        if keep is None or keep(r):
            out.add(key_of(r, ix.positions))
    return out


def check_insert_unique(session, table, new_rows):
    """Refuses new rows that repeat a unique key (of the table or of each other);
    returns the key sets to add once the rows are stored."""
    additions = []
    for ix in _unique_indexes(table):
        existing = table.keyset(ix, lambda ix=ix: build_keyset(session, table, ix, table.rows))
        keep = _row_filter(session, table, ix)
        batch = set()
        pos = ix.positions
        for row in new_rows:
            if keep is not None and not keep(row):
                continue
            k = key_of(row, pos)
            if k in existing or k in batch:
                raise duplicate(table, ix, row)
            batch.add(k)
        additions.append((existing, batch))
    return additions


def check_rows_unique(session, table, rows, changed=None, statement_error=None):
    """Every unique index over `rows` (the table's rows after a change); the
    first repeated key is reported (with a changed row's value when one is
    involved). statement_error(table, ix, row): the error to raise instead."""
    for ix in _unique_indexes(table):
        if changed is not None and rows is not table.rows and not any(
                [rows[i][p] for p in ix.included + ix.positions] != [table.rows[i][p] for p in ix.included + ix.positions]
                for i in changed) and ix.filter_expr is None:
            continue  # no key of this index moved
        keep = _row_filter(session, table, ix)
        seen = {}
        pos = ix.positions
        order = list(range(len(rows)))
        if changed:
            # changed rows last, so a clash is reported with the new value
            order = [i for i in order if i not in changed] + [i for i in order if i in changed]
        for i in order:
            row = rows[i]
            if keep is not None and not keep(row):
                continue
            k = key_of(row, pos)
            if k in seen:
                if statement_error is not None:
                    raise statement_error(table, ix, row)
                raise duplicate(table, ix, row)
            seen[k] = i


# --- foreign keys ---------------------------------------------------------------

def _fk_error(statement, kind, fk, db, table, columns):
    where = 'The conflict occurred in database "%s", table "%s"' % (db.name, _plain(table))
    if len(columns) == 1:
        where += ", column '%s'" % table.columns[columns[0]].name
    return _terminated(errors.SqlError(
        547, 'The %s statement conflicted with the %s constraint "%s". %s.' % (statement, kind, fk.name, where), 16, 0))


def parent_keys(db, fk, extra_rows=(), session=None):
    parent = db.by_id(fk.ref_table_id)
    ix = next((x for x in parent.indexes if x.index_id == fk.key_index_id), None)
    if ix is not None and ix.positions == fk.ref_columns and ix.filter_expr is None and not extra_rows:
        # the referenced key's own set, kept by the inserts into the parent
        return parent, parent.keyset(ix, lambda: {key_of(r, fk.ref_columns) for r in parent.rows})
    keys = {key_of(r, fk.ref_columns) for r in parent.rows}
    for r in extra_rows:
        keys.add(key_of(r, fk.ref_columns))
    return parent, keys


def check_references(db, table, rows, statement="INSERT", fks=None, all_rows=None):
    """Each row's foreign key values (all non-NULL) must exist in the
    referenced table. all_rows: the table's rows after the change, for a
    table that references itself."""
    for fk in (fks if fks is not None else table.foreign_keys):
        if fk.disabled:
            continue
        self_ref = fk.ref_table_id == table.object_id
        parent, keys = parent_keys(db, fk, (all_rows if all_rows is not None else rows) if self_ref else ())
        if self_ref and all_rows is not None:
            keys = {key_of(r, fk.ref_columns) for r in all_rows}
        for row in rows:
            vals = [row[p] for p in fk.columns]
            if any(v is None for v in vals):
                continue
            if key_of(row, fk.columns) not in keys:
                raise _fk_error(statement, "FOREIGN KEY", fk, db, parent, fk.ref_columns)


class Plan:
    """The rows a DELETE or key UPDATE removes or changes, in every table
    its cascades reach; applied only once every check has passed."""

    def __init__(self):
        self.entries = {}  # id(table) -> [table, deleted positions, {position: new row}]
        self.checks = []   # (statement, child, fk, parent, key values gone from the parent)

    def entry(self, table):
        return self.entries.setdefault(id(table), [table, set(), {}])

    def current(self, table, i):
        return self.entry(table)[2].get(i, table.rows[i])

    def verify(self, db):
        """NO ACTION holds once every cascade has run: no remaining row may
        reference a key value that is gone from its referenced table."""
        for statement, child, fk, parent, gone in self.checks:
            pentry = self.entry(parent)
            still = {key_of(self.current(parent, i), fk.ref_columns)
                     for i in range(len(parent.rows)) if i not in pentry[1]}
            missing = gone - still
            if not missing:
                continue
            centry = self.entry(child)
            for j in range(len(child.rows)):
                if j in centry[1]:
                    continue
                row = self.current(child, j)
                if all(row[p] is not None for p in fk.columns) and key_of(row, fk.columns) in missing:
                    raise _fk_error(statement, "REFERENCE", fk, db, child, fk.columns)

    def apply(self, session, reply, db):
        self.verify(db)
        for table, deleted, changed in self.entries.values():
            if not deleted and not changed:
                continue
            session.touch_object(reply, db, table)
            if deleted:
                table.rows = [changed.get(i, r) for i, r in enumerate(table.rows) if i not in deleted]
            else:
                for i, r in changed.items():
                    table.rows[i] = r
            table.forget_keysets()


def _default_row_values(session, child, fk):
    out = {}
    for p in fk.columns:
        c = child.columns[p]
        out[p] = default_value(session, c)
    return out


def plan_delete(session, db, table, positions, plan, statement="DELETE"):
    entry = plan.entry(table)
    new = set(positions) - entry[1]
    if not new:
        return
    entry[1].update(new)
    for child, fk in db.enforced_referencing(table):
        gone = {key_of(table.rows[i], fk.ref_columns) for i in new}
        remaining = {key_of(plan.current(table, i), fk.ref_columns)
                     for i in range(len(table.rows)) if i not in entry[1]}
        gone -= remaining
        if not gone:
            continue
        centry = plan.entry(child)
        hits = [j for j in range(len(child.rows)) if j not in centry[1]
                and all(child.rows[j][p] is not None for p in fk.columns)
                and key_of(plan.current(child, j), fk.columns) in gone]
        if not hits:
            continue
        if fk.on_delete == "CASCADE":
            plan_delete(session, db, child, hits, plan, statement)
        elif fk.on_delete in ("SET_NULL", "SET_DEFAULT"):
            fill = _default_row_values(session, child, fk) if fk.on_delete == "SET_DEFAULT" else {}
            for j in hits:
                row = list(plan.current(child, j))
                for p in fk.columns:
                    row[p] = fill.get(p)
                    if row[p] is None and not child.columns[p].nullable:
                        raise errors.null_not_allowed(child.columns[p].name, "%s.%s.%s" % (db.name, child.schema, child.name), statement)
                centry[2][j] = tuple(row)
        else:
            plan.checks.append((statement, child, fk, table, gone))


def plan_key_update(session, db, table, old_rows, new_rows, plan):
    """An UPDATE of `table` (old_rows/new_rows by position): children that
    reference a key value that no longer exists follow ON UPDATE."""
    for child, fk in db.enforced_referencing(table):
        before = {i: key_of(old_rows[i], fk.ref_columns) for i in new_rows}
        after = {i: key_of(new_rows[i], fk.ref_columns) for i in new_rows}
        moved = {before[i]: new_rows[i] for i in new_rows if before[i] != after[i]}
        if not moved:
            continue
        still = {key_of(new_rows.get(i, r), fk.ref_columns) for i, r in enumerate(table.rows)}
        gone = {k: r for k, r in moved.items() if k not in still}
        if not gone:
            continue
        centry = plan.entry(child)
        hits = [j for j in range(len(child.rows)) if j not in centry[1]
                and all(child.rows[j][p] is not None for p in fk.columns)
                and key_of(plan.current(child, j), fk.columns) in gone]
        if not hits:
            continue
        if fk.on_update == "NO_ACTION":
            plan.checks.append(("UPDATE", child, fk, table, set(gone)))
            continue
        fill = _default_row_values(session, child, fk) if fk.on_update == "SET_DEFAULT" else {}
        for j in hits:
            row = list(plan.current(child, j))
            source = gone[key_of(row, fk.columns)]
            for p, rp in zip(fk.columns, fk.ref_columns):
                if fk.on_update == "CASCADE":
                    row[p] = source[rp]
                else:
                    row[p] = fill.get(p)
                if row[p] is None and not child.columns[p].nullable:
                    raise errors.null_not_allowed(child.columns[p].name, "%s.%s.%s" % (db.name, child.schema, child.name), "UPDATE")
            centry[2][j] = tuple(row)


# --- CHECK constraints ------------------------------------------------------------

def column_refs(expr, out):
    """Names of the columns an expression reads."""
    from . import syntax as ast
    if isinstance(expr, ast.ColumnRef):
        out.append(expr.parts[-1])
    elif isinstance(expr, ast.Node):
        for v in expr.__dict__.values():
            if isinstance(v, (list, tuple)):
                for x in v:
                    if isinstance(x, (list, tuple)):
                        for y in x:
                            column_refs(y, out)
                    else:
                        column_refs(x, out)
            else:
                column_refs(v, out)


def check_function(session, table, ck):
    scope = Scope([ScopeColumn(table.name.lower(), c.name, i, c.type, c.nullable, table.name)
                   for i, c in enumerate(table.columns)])
    return Compiler(scope, session).compile(ck.expr)[0]


def check_error(statement, db, table, ck):
    refs = []
    column_refs(ck.expr, refs)
    names = {r.lower() for r in refs}
    where = 'The conflict occurred in database "%s", table "%s"' % (db.name, _plain(table))
    if len(names) == 1:
        i = table.column_index(refs[0])
        where += ", column '%s'" % (table.columns[i].name if i >= 0 else refs[0])
    return _terminated(errors.SqlError(
        547, 'The %s statement conflicted with the CHECK constraint "%s". %s.' % (statement, ck.name, where), 16, 0))


def check_rows(session, db, table, rows, statement):
    """Each row must not make an enabled CHECK constraint false (NULL passes)."""
    for ck in table.checks:
        if ck.disabled:
            continue
        test = check_function(session, table, ck)
        for row in rows:
            if test(row) is False:
                raise check_error(statement, db, table, ck)


# --- defaults -------------------------------------------------------------------

def default_value(session, column):
    """The value a column's DEFAULT gives a new row (None without one)."""
    dc = column.default_constraint
    if dc is None:
        if column.default is None:
            return None
        return sqltypes.convert(column.default, column.type)
    if dc.value is not None or dc.expr is None:
        v = dc.value
    else:
        v = Compiler(Scope([]), session).compile(dc.expr)[0](())
    return None if v is None else sqltypes.convert(v, column.type)


def constant_value(expr):
    """The value of a constant default expression, or None when it must be
    evaluated for each row (GETDATE(), NEWID() ...)."""
    from . import syntax as ast
    while True:
        if type(expr).__name__ == "Literal":
            return expr.value, True
        if isinstance(expr, ast.Unary) and expr.op == "-" and type(expr.operand).__name__ == "Literal":
            v = expr.operand.value
            if isinstance(v, (int, float, decimal.Decimal)):
                return -v, True
        return None, False


def default_definition(text):
    """The definition SQL Server stores for a DEFAULT (sys.default_constraints,
    COLUMN_DEF): in parentheses, a number in its own, a function name in
    lower case, CURRENT_TIMESTAMP as getdate()."""
    t = text.strip()
    while t.startswith("(") and t.endswith(")") and _balanced(t[1:-1]):
        t = t[1:-1].strip()
    try:
        toks = [x for x in lexer.tokenize(t) if x.kind != lexer.EOF]
    except Exception:
        return "(" + t + ")"
    if toks and all(x.kind in (lexer.INT, lexer.DECIMAL, lexer.FLOAT) or (x.kind == lexer.OP and x.value in "+-") for x in toks):
        return "((" + t.replace(" ", "") + "))"
    if len(toks) == 1 and toks[0].kind == lexer.IDENT and toks[0].value.upper() in ("CURRENT_TIMESTAMP",):
        return "(getdate())"
    if toks and toks[0].kind == lexer.IDENT and len(toks) >= 3 and toks[1].kind == lexer.OP and toks[1].value == "(":
        return "(" + toks[0].value.lower() + t[len(toks[0].text):].replace(" ", "") + ")"
    return "(" + t + ")"


def _balanced(t):
    depth = 0
    for ch in t:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0


def filter_definition(text):
    """A filtered index's WHERE as SQL Server stores it: "([a]>(0))",
    "([b] IS NOT NULL)"."""
    try:
        toks = [x for x in lexer.tokenize(text) if x.kind != lexer.EOF]
    except Exception:
        return "(" + text + ")"
    out = []
    for x in toks:
        if x.kind == lexer.QIDENT or (x.kind == lexer.IDENT and not x.is_keyword()):
            out.append("[%s]" % x.value)
        elif x.kind in (lexer.INT, lexer.DECIMAL, lexer.FLOAT):
            out.append("(%s)" % x.text)
        elif x.kind == lexer.IDENT:
            out.append(" %s " % x.value.upper())
        else:
            out.append(x.text)
    body = "".join(out).replace("  ", " ").strip()
    return "(" + body + ")"
