# SELECT: resolves the FROM clause (tables, views, catalog views, joins,
# derived tables), filters, groups and aggregates, orders, applies DISTINCT
# and TOP, and projects the select list into result columns and rows. A view
# is queried by running its stored SELECT.
import functools

from . import syntax as ast
from . import errors
from . import sysviews
from . import values
from .catalog import Column
from .evaluate import AGGREGATES, Compiler, Scope, ScopeColumn, run_aggregate
from .rowformat import ResultColumn
from .sqltypes import SqlType

INT = SqlType("int")
ROW_ID = "%%row"  # hidden column of the target of UPDATE/DELETE ... FROM (no name can reach it)


class Source:
    """Rows of a FROM clause with the scope describing them."""

    def __init__(self, columns, rows):
        self.columns = columns  # list of ScopeColumn
        self.rows = rows


def resolve_source(session, node, depth=0):
    if isinstance(node, ast.Join):
        left = resolve_source(session, node.left, depth)
        right = resolve_source(session, node.right, depth)
        width = len(left.columns)
        # the outer side of an outer join may come back as NULLs
        left_null = node.kind in ("RIGHT", "FULL")
        right_null = node.kind in ("LEFT", "FULL")
        cols = [ScopeColumn(c.qualifier, c.name, c.index, c.type, c.nullable or left_null, c.table, c.identity)
                for c in left.columns] + \
               [ScopeColumn(c.qualifier, c.name, c.index + width, c.type, c.nullable or right_null, c.table, c.identity)
                for c in right.columns]
        scope = Scope(cols)
        cond = None
        if node.condition is not None:
            cond = Compiler(scope, session, subquery=lambda s: run_select(session, s)[1]).compile(node.condition)[0]
        rows = []
        nulls_right = (None,) * len(right.columns)
        nulls_left = (None,) * width
        matched_right = set()
        for lrow in left.rows:
            hit = False
            for j, rrow in enumerate(right.rows):
                row = lrow + rrow
                if cond is None or cond(row) is True:
                    rows.append(row)
                    hit = True
                    matched_right.add(j)
            if not hit and node.kind in ("LEFT", "FULL"):
                rows.append(lrow + nulls_right)
        if node.kind in ("RIGHT", "FULL"):
            for j, rrow in enumerate(right.rows):
                if j not in matched_right:
                    rows.append(nulls_left + rrow)
        return Source(cols, rows)
    if node.select is not None:
        cols, rows = run_select(session, node.select)
        qual = node.alias.lower()
        return Source([ScopeColumn(qual, c.name, i, c.type, c.nullable) for i, c in enumerate(cols)], rows)
    name = node.name
    qual = (node.alias or name.name).lower()
    if name.schema is None and name.database is None:
        for level in range(len(session.cte_stack) - 1, -1, -1):
            found = session.cte_stack[level].get(name.name.lower())
            if found is not None:
                return _cte_source(session, level, found, qual)
    db = session.database_for(name)
    obj = session.find_object(db, name)
    if obj is None:
        sv = sysviews.find(name.schema, name.name)
        if sv is None:
            raise errors.invalid_object(name.plain)
        cols, rows = sysviews.build(session, db, *sv)
        return Source([ScopeColumn(qual, n, i, t) for i, (n, t) in enumerate(cols)], [tuple(r) for r in rows])
    if obj.kind == "U":
        columns = [ScopeColumn(qual, c.name, i, c.type, c.nullable, obj.name, bool(c.identity))
                   for i, c in enumerate(obj.columns)]
        if node is getattr(session, "tagged_source", None):
            # UPDATE/DELETE ... FROM: each row carries its place in the table
            columns.append(ScopeColumn(qual, ROW_ID, len(columns), INT, False))
            return Source(columns, [tuple(r) + (i,) for i, r in enumerate(obj.rows)])
        return Source(columns, obj.rows)
    if depth > 30:
        raise errors.SqlError(217, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).", 16, 1, True)
    cols, rows = run_view(session, obj, depth + 1)
    return Source([ScopeColumn(qual, c.name, i, c.type, c.nullable) for i, c in enumerate(cols)], rows)


def _cte_source(session, level, cte, qual):
    """A common table expression used as a table: its SELECT runs with
    only the expressions defined before it visible (no recursion)."""
    name, columns, select = cte
    saved = session.cte_stack
    visible = dict(saved[level])
    visible.pop(name.lower(), None)
    session.cte_stack = saved[:level] + [visible]
    try:
        cols, rows = run_select(session, select)
    finally:
        session.cte_stack = saved
    if columns:
        if len(columns) != len(cols):
            raise errors.SqlError(8158, "'%s' has more columns than were specified in the column list." % name
                                  if len(cols) > len(columns) else
                                  "'%s' has fewer columns than were specified in the column list." % name, 16, 1, True)
        cols = [ResultColumn(n, c.type, c.nullable) for n, c in zip(columns, cols)]
    for i, c in enumerate(cols):
        if not c.name:
            raise errors.SqlError(8155, "No column name was specified for column %d of '%s'." % (i + 1, name), 16, 1, True)
    return Source([ScopeColumn(qual, c.name, i, c.type, c.nullable) for i, c in enumerate(cols)], rows)


def _check_exposed_names(node):
    """Two sources of one FROM clause may not be known by the same name
    (sales.Orders and dbo.Orders need correlation names)."""
    seen = {}

    def walk(n):
        if isinstance(n, ast.Join):
            walk(n.left)
            walk(n.right)
            return
        exposed = (n.alias or n.name.name).lower()
        other = seen.get(exposed)
        if other is not None:
            if n.alias is not None or other.alias is not None:
                raise errors.SqlError(1011, "The correlation name '%s' is specified multiple times in a FROM clause." % (n.alias or other.alias), 16, 1, True)
            raise errors.SqlError(1013, 'The objects "%s" and "%s" in the FROM clause have the same exposed names. Use correlation names to distinguish them.' % (n.name.plain, other.name.plain), 16, 1, True)
        seen[exposed] = n
    walk(node)


def run_view(session, view, depth=0):
    saved = session.view_depth, session.module_schema
    session.view_depth = depth
    session.module_schema = view.schema
    try:
        cols, rows = run_select(session, view.select, view_db=session.database_of(view))
    finally:
        session.view_depth, session.module_schema = saved
    # A view keeps the columns it had when it was created: a SELECT * does
    # not take in columns added to its tables later, and a table that lost
    # columns leaves the view with more names than columns.
    bound = getattr(view, "bound_names", None) or view.column_names
    if bound:
        if len(cols) < len(bound):
            raise errors.SqlError(4502, "View or function '%s' has more column names specified than columns defined." % view.name, 16, 1, True)
        if len(cols) > len(bound):
            width = len(bound)
            rows = [r[:width] for r in rows]
            cols = cols[:width]
        cols = [ResultColumn(n, c.type, c.nullable, table=c.table, updatable=c.updatable, identity=c.identity)
                for n, c in zip(bound, cols)]
    return cols, rows


def _has_aggregate(e):
    if isinstance(e, ast.Call) and e.name in AGGREGATES:
        return True
    if isinstance(e, (ast.Subquery, ast.Exists)):
        return False
    for v in getattr(e, "__dict__", {}).values():
        if isinstance(v, ast.Node) and _has_aggregate(v):
            return True
        if isinstance(v, list):
            for x in v:
                if isinstance(x, ast.Node) and _has_aggregate(x):
                    return True
                if isinstance(x, tuple) and any(isinstance(y, ast.Node) and _has_aggregate(y) for y in x):
                    return True
    return False


def _column_refs(e, out):
    if isinstance(e, ast.ColumnRef):
        out.append(e)
    elif isinstance(e, ast.Call) and e.name in AGGREGATES:
        return
    elif isinstance(e, (ast.Subquery, ast.Exists)):
        return  # a subquery's names are its own (its own FROM binds them)
    elif isinstance(e, ast.Node):
        for v in e.__dict__.values():
            if isinstance(v, ast.Node):
                _column_refs(v, out)
            elif isinstance(v, list):
                for x in v:
                    if isinstance(x, ast.Node):
                        _column_refs(x, out)
                    elif isinstance(x, tuple):
                        for y in x:
                            if isinstance(y, ast.Node):
                                _column_refs(y, out)


def _item_name(expr, alias):
    if alias is not None:
        return alias
    if isinstance(expr, ast.ColumnRef):
        return expr.parts[-1]
    return ""


def run_select(session, sel, view_db=None, max_rows=None):
    """Runs a SELECT; returns (result columns, list of row tuples)."""
    if view_db is not None:
        saved_db = session.database
        session.database = view_db
        try:
            return run_select(session, sel, None, max_rows)
        finally:
            session.database = saved_db
    ctes = getattr(sel, "ctes", None)
    if ctes:
        session.cte_stack.append({name.lower(): (name, columns, select) for name, columns, select in ctes})
        try:
            sel.ctes = None
            return run_select(session, sel, None, max_rows)
        finally:
            sel.ctes = ctes
            session.cte_stack.pop()
    if type(sel) is ast.Union:
        return run_union(session, sel, max_rows)
    if sel.source is not None:
        _check_exposed_names(sel.source)
        source = resolve_source(session, sel.source, session.view_depth)
    else:
        source = Source([], [()])
    scope = Scope(source.columns)
    sub = lambda s: run_select(session, s)[1]
    plain = Compiler(scope, session, subquery=sub)

    # expand the select list
    items = []
    for expr, alias in sel.items:
        if isinstance(expr, ast.Star):
            if sel.source is None:
                raise errors.SqlError(263, "Must specify table to select from.", 16, 1, True)
            qual = expr.qualifier[-1].lower() if expr.qualifier else None
            cols = [c for c in source.columns if qual is None or c.qualifier == qual]
            if qual is not None and not cols:
                raise errors.SqlError(4104, 'The multi-part identifier "%s" could not be bound.' % ".".join(expr.qualifier), 16, 1, True)
            for c in cols:
                items.append((ast.ColumnRef(parts=[c.qualifier, c.name], text=c.name), None, c))
        else:
            items.append((expr, alias, None))

    where = plain.compile(sel.where)[0] if sel.where is not None else None
    grouped = bool(sel.group_by) or any(_has_aggregate(e) for e, _, _ in items) or \
        (sel.having is not None)
    rows = source.rows
    if where is not None:
        rows = [r for r in rows if where(r) is True]

    width = len(source.columns)
    if grouped:
        aggs = []
        comp = Compiler(scope, session, aggregates=aggs, agg_base=width, subquery=sub)
        group_fns = [plain.compile(g)[0] for g in sel.group_by]
        group_texts = {g.text.lower() for g in sel.group_by if isinstance(g, ast.ColumnRef)}
        group_names = {g.parts[-1].lower() for g in sel.group_by if isinstance(g, ast.ColumnRef)}
        for expr, _, _ in items:
            refs = []
            _column_refs(expr, refs)
            for ref in refs:
                if ref.parts[-1].lower() not in group_names:
                    c = scope.resolve(ref.parts, ref.text)
                    raise errors.SqlError(8120, "Column '%s.%s' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause." % (c.table or c.qualifier, c.name), 16, 1, True)
        compiled = [comp.compile(e) for e, _, _ in items]
        having = comp.compile(sel.having)[0] if sel.having is not None else None
        order = [(comp.compile(e)[0], d) for e, d in sel.order_by] if sel.order_by else []
        groups = {}
        if group_fns:
            for r in rows:
                k = tuple(values.sort_key(f(r)) for f in group_fns)
                groups.setdefault(k, []).append(r)
            group_list = list(groups.values())
        else:
            group_list = [rows]
        grouped_rows = []
        for g in group_list:
            base = g[0] if g else (None,) * width
            agg_vals = tuple(run_aggregate(kind, arg, distinct, g) for kind, arg, distinct in aggs)
            grouped_rows.append(tuple(base) + agg_vals)
        rows = grouped_rows
        if having is not None:
            rows = [r for r in rows if having(r) is True]
    else:
        compiled = [plain.compile(e) if c is None else _direct(c) for e, _, c in items]
        order = []
        if sel.order_by:
            order = _order_functions(sel, items, compiled, plain)

    if order:
        def cmp(a, b):
            for f, desc in order:
                x, y = values.sort_key(f(a)), values.sort_key(f(b))
                if x != y:
                    r = -1 if x < y else 1
                    return -r if desc else r
            return 0
        rows = sorted(rows, key=functools.cmp_to_key(cmp))

    top = None
    if sel.top is not None:
        top = Compiler(Scope([]), session).compile(sel.top)[0](())
        if sel.percent:
            top = -(-len(rows) * int(top) // 100)
        top = int(top)
        if getattr(sel, "with_ties", False) and 0 < top < len(rows):
            # the rows that tie with the last one on the ORDER BY keys come too
            last = [values.sort_key(f(rows[top - 1])) for f, _ in order]
            while top < len(rows) and [values.sort_key(f(rows[top])) for f, _ in order] == last:
                top += 1
    if max_rows is not None:
        top = max_rows if top is None else min(top, max_rows)

    fns = [f for f, _ in compiled]
    if len(fns) == width and all(c is not None and c.index == i for i, (_, _, c) in enumerate(items)) and not grouped:
        out = rows if isinstance(rows, list) else list(rows)
        if top is not None and not sel.distinct:
            out = out[:top]
        out = [tuple(r) for r in out] if out and not isinstance(out[0], tuple) else list(out)
    else:
        limit = top if top is not None and not sel.distinct else None
        out = []
        for r in rows:
            out.append(tuple(f(r) for f in fns))
            if limit is not None and len(out) >= limit:
                break
    if sel.distinct:
        seen = set()
        unique = []
        for r in out:
            k = tuple(values.sort_key(v) for v in r)
            if k not in seen:
                seen.add(k)
                unique.append(r)
        out = unique[:top] if top is not None else unique

    result_cols = []
    for (expr, alias, c), (_, t) in zip(items, compiled):
        name = _item_name(expr, alias) if c is None else c.name
        if t is None:
            t = _infer_type(out, len(result_cols))
        nullable = c.nullable if c is not None else True
        ref = None
        if c is None and isinstance(expr, ast.ColumnRef) and not grouped:
            # a column selected by name keeps its NOT NULL, as SQL Server describes it
            try:
                ref = scope.resolve(expr.parts, expr.text)
                nullable = ref.nullable
            except errors.SqlError:
                ref = None
        result_cols.append(ResultColumn(name, t, nullable, table=c.table if c is not None else "", updatable=c is not None,
                                        identity=c is not None and c.identity))
    return result_cols, out


def _direct(c):
    i = c.index
    return (lambda row: row[i]), c.type


def _order_functions(sel, items, compiled, compiler):
    order = []
    aliases = {}
    for pos, (expr, alias, c) in enumerate(items):
        name = alias if alias is not None else (c.name if c is not None else _item_name(expr, None))
        if name:
            aliases.setdefault(name.lower(), pos)
    for e, desc in sel.order_by:
        if isinstance(e, ast.Literal) and isinstance(e.value, int):
            pos = e.value - 1
            if pos < 0 or pos >= len(items):
                raise errors.SqlError(108, "The ORDER BY position number %d is out of range of the number of items in the select list." % e.value, 15, 1, True)
            order.append((compiled[pos][0], desc))
        elif isinstance(e, ast.ColumnRef) and len(e.parts) == 1 and e.parts[0].lower() in aliases:
            order.append((compiled[aliases[e.parts[0].lower()]][0], desc))
        else:
            order.append((compiler.compile(e)[0], desc))
    return order


def _infer_type(rows, index):
    from .sqltypes import type_of, MAX
    t = None
    for r in rows:
        v = r[index]
        if v is not None:
            vt = type_of(v)
            if t is None:
                t = vt
            elif vt.name == t.name and t.length != MAX and (vt.length == MAX or vt.length > t.length):
                t = vt
    return t or INT


# --- UNION ---------------------------------------------------------------------
# Data type precedence, highest first: a UNION column takes the highest type
# of its members and the other members' values are converted to it.
_PRECEDENCE = ["sql_variant", "xml", "datetimeoffset", "datetime2", "datetime", "smalldatetime", "date", "time",
               "float", "real", "decimal", "numeric", "money", "smallmoney", "bigint", "int", "smallint", "tinyint",
               "bit", "ntext", "text", "image", "timestamp", "uniqueidentifier", "nvarchar", "nchar", "varchar",
               "char", "varbinary", "binary"]
_RANK = {n: i for i, n in enumerate(_PRECEDENCE)}
_VARYING = {"char": "varchar", "nchar": "nvarchar", "binary": "varbinary"}
_LENGTHS = {"nvarchar": 4000, "nchar": 4000, "varchar": 8000, "char": 8000, "varbinary": 8000, "binary": 8000}


def _union_type(a, b):
    from .sqltypes import MAX
    if a == b:
        return a
    hi, lo = (a, b) if _RANK.get(a.name, 99) <= _RANK.get(b.name, 99) else (b, a)
    n = hi.name
    if n in ("decimal", "numeric"):
        def digits(t):  # (integer digits, scale) a type needs
            if t.name in ("decimal", "numeric"):
                return t.precision - t.scale, t.scale
            return {"money": (15, 4), "smallmoney": (6, 4), "bigint": (19, 0), "int": (10, 0), "smallint": (5, 0),
                    "tinyint": (3, 0), "bit": (1, 0)}.get(t.name, (18, 0))
        (ia, sa), (ib, sb) = digits(hi), digits(lo)
        scale = max(sa, sb)
        return SqlType(n, 0, min(38, max(ia, ib) + scale), scale)
    if n in _LENGTHS:
        if lo.name not in _LENGTHS:
            return hi
        varying = _VARYING.get(n, n)
        if MAX in (hi.length, lo.length):
            return SqlType(varying, MAX)
        length = max(hi.length, lo.length)
        if length > _LENGTHS[n]:
            return SqlType(varying, MAX)
        # char(5) UNION char(3) stays char; with any varying member it varies
        return SqlType(n if lo.name == n else varying, length)
    if n in ("time", "datetime2", "datetimeoffset") and lo.name == n:
        return SqlType(n, 0, 0, max(hi.scale, lo.scale))
    return hi


def run_union(session, u, max_rows=None):
    """SELECT ... UNION [ALL] SELECT ...: members run in turn, left to right;
    a UNION without ALL drops duplicate rows of everything combined so far."""
    from .sqltypes import convert
    results = [run_select(session, m) for m in u.members]
    width = len(results[0][0])
    for cols, _ in results[1:]:
        if len(cols) != width:
            raise errors.SqlError(205, "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists.", 16, 1, True)
    types = [c.type for c in results[0][0]]
    for cols, _ in results[1:]:
        types = [_union_type(t, c.type) for t, c in zip(types, cols)]
    out = []
    for k, (cols, rows) in enumerate(results):
        for r in rows:
            out.append(tuple(v if v is None or c.type == t else convert(v, t, explicit=True)
                             for v, c, t in zip(r, cols, types)))
        if k > 0 and not u.all_flags[k - 1]:
            seen = set()
            unique = []
            for r in out:
                key = tuple(values.sort_key(v) for v in r)
                if key not in seen:
                    seen.add(key)
                    unique.append(r)
            out = unique
    first = results[0][0]
    if u.order_by:
        names = {}
        for i, c in enumerate(first):
            names.setdefault(c.name.lower(), i)
        keys = []
        for e, desc in u.order_by:
            if isinstance(e, ast.Literal) and isinstance(e.value, int):
                if e.value < 1 or e.value > width:
                    raise errors.SqlError(108, "The ORDER BY position number %d is out of range of the number of items in the select list." % e.value, 15, 1, True)
                keys.append((e.value - 1, desc))
            elif isinstance(e, ast.ColumnRef) and e.parts[-1].lower() in names:
                keys.append((names[e.parts[-1].lower()], desc))
            else:
                raise errors.SqlError(104, "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT operator.", 16, 1, True)
        for i, desc in reversed(keys):
            out.sort(key=lambda r: values.sort_key(r[i]), reverse=desc)
    if max_rows is not None:
        out = out[:max_rows]
    cols = [ResultColumn(c.name, t, True) for c, t in zip(first, types)]
    return cols, out
