# System stored procedures: sp_executesql and the prepare/execute family that
# carry parameterized statements, sp_rename, and the catalog procedures the
# ODBC driver calls (sp_tables, sp_columns). Each runs inside procedure
# framing: DONEINPROC per statement, then RETURNSTATUS and DONEPROC.
from . import catalog
from . import errors
from . import lexer
from . import parser
from . import query
from . import sqltypes
from . import values
from . import catalog_procs
from .parse_expr import Cursor
from .sqltypes import NStr, SqlType


class Param:
    __slots__ = ("name", "value", "type", "output")

    def __init__(self, name, value, sqltype=None, output=False):
        self.name = name
        self.value = value
        self.type = sqltype
        self.output = output


SIGNATURES = {
    "sp_executesql": ["@stmt", "@params"],
    "sp_prepare": ["@handle", "@params", "@stmt", "@options"],
    "sp_execute": ["@handle"],
    "sp_prepexec": ["@handle", "@params", "@stmt"],
    "sp_unprepare": ["@handle"],
    "sp_rename": ["@objname", "@newname", "@objtype"],
    "sp_tables": ["@table_name", "@table_owner", "@table_qualifier", "@table_type", "@fUsePattern"],
    "sp_columns": ["@table_name", "@table_owner", "@table_qualifier", "@column_name", "@ODBCVer", "@fUsePattern"],
    "sp_pkeys": ["@table_name", "@table_owner", "@table_qualifier"],
    "sp_statistics": ["@table_name", "@table_owner", "@table_qualifier", "@index_name", "@is_unique", "@accuracy"],
    "sp_fkeys": ["@pktable_name", "@pktable_owner", "@pktable_qualifier", "@fktable_name", "@fktable_owner",
                 "@fktable_qualifier"],
    "sp_special_columns": ["@table_name", "@table_owner", "@table_qualifier", "@col_type", "@scope", "@nullable",
                           "@ODBCVer"],
}


def call(session, st, reply):
    """EXEC from a batch: evaluates the arguments and runs the procedure."""
    params = []
    for name, expr, output in st.args:
        if output and name is None and type(expr).__name__ == "Variable":
            params.append(Param(None, session.scalar(expr), None, True))
            continue
        params.append(Param(name, session.scalar(expr), None, output))
    run(session, st.proc.name, params, reply, from_batch=True)


def run(session, proc_name, params, reply, from_batch=False):
    name = proc_name.lower()
    if name.startswith("sys."):
        name = name[4:]
    handler = _HANDLERS.get(name)
    if handler is None:
        raise errors.SqlError(2812, "Could not find stored procedure '%s'." % proc_name, 16, 62)
    signature = SIGNATURES.get(name)
    if signature is not None and name not in ("sp_executesql", "sp_prepare", "sp_execute", "sp_prepexec", "sp_unprepare"):
        known = {s.lower() for s in signature}
        for p in params:
            if p.name and p.name.lower() not in known:
                raise errors.SqlError(8145, "%s is not a parameter for procedure %s." % (p.name, name), 16, 2)
    reply.in_proc += 1
    status = 0
    outputs = []
    try:
        status = handler(session, params, reply, outputs) or 0
    except errors.SqlError as e:
        if e.batch_abort and name in ("sp_executesql", "sp_execute", "sp_prepexec"):
            raise
        reply.error(e)
        status = 1
    finally:
        reply.in_proc -= 1
    reply.return_status(status)
    for ordinal, pname, ptype, value in outputs:
        reply.return_value(ordinal, pname, ptype, value)
    reply.done_proc()


def _arg(params, signature, index, default=None):
    """The argument for the index-th parameter of the signature (by name or position)."""
    pname = signature[index].lower()
    for p in params:
        if p.name and p.name.lower() == pname:
            return p.value
    positional = [p for p in params if not p.name]
    if index < len(positional) and all(not p.name for p in params[:index + 1]):
        return positional[index].value
    return default


def _text(v):
    if v is None:
        return None
    return sqltypes.convert(v, SqlType("nvarchar", -1), explicit=True)


# --- parameterized statements -------------------------------------------------

def parse_declarations(text):
    """'@P1 int,@P2 nvarchar(50) OUTPUT' -> [(name, type, output)]."""
    if not text or not text.strip():
        return []
    c = Cursor(lexer.tokenize(text), text)
    out = []
    while True:
        t = c.next()
        if t.kind != lexer.VAR:
            raise c.error(t)
        c.accept_word("AS")
        typ = c.type_name()
        output = bool(c.accept_word("OUTPUT", "OUT"))
        out.append((t.value, typ, output))
        if not c.accept_op(","):
            break
    if c.tok.kind != lexer.EOF:
        raise c.error()
    return out


def _bind(declarations, params):
    bound = {}
    positional = [p for p in params if not p.name]
    named = {p.name.lower(): p for p in params if p.name}
    for i, (name, typ, output) in enumerate(declarations):
        p = named.get(name.lower())
        if p is None and i < len(positional):
            p = positional[i]
        if p is None:
            raise errors.SqlError(8178, "The parameterized query '(%s)' expects the parameter '%s', which was not supplied." % (
                ",".join("%s %s" % (n, t.declaration()) for n, t, _ in declarations)[:60], name), 16, 1)
        value = p.value
        if value is not None:
            try:
                value = sqltypes.convert(value, typ)
            except errors.SqlError as e:
                if e.number in (8152,):
                    raise
                # SQL Server reports a parameter that does not fit its declared type so
                raise errors.error_converting(sqltypes.type_word(value), typ.name)
        bound[name.lower()] = [typ, value]
    return bound


def _run_with_params(session, sql, declarations, params, reply, outputs=None, first_ordinal=0):
    saved = session.variables
    session.variables = dict(saved)
    session.variables.update(_bind(declarations, params))
    try:
        statements = parser.parse_batch(sql)
        session.run_statements(statements, reply)
        if outputs is not None:
            for i, (name, typ, output) in enumerate(declarations):
                if output:
                    outputs.append((first_ordinal + i, name, typ, session.variables[name.lower()][1]))
    finally:
        session.variables = saved


def sp_executesql(session, params, reply, outputs):
    # The statement and the declarations are taken by position whatever
    # their names (drivers call them @stmt or @statement); the parameters
    # that follow bind by name or position.
    if not params:
        raise errors.SqlError(201, "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied.", 16, 4)
    sql = _text(params[0].value)
    if sql is None:
        return 0
    decls = parse_declarations(_text(params[1].value) or "") if len(params) > 1 else []
    _run_with_params(session, sql, decls, params[2:], reply, outputs, 2)
    return 0


def sp_prepare(session, params, reply, outputs):
    decls_text = _text(params[1].value) if len(params) > 1 else ""
    sql = _text(params[2].value) if len(params) > 2 else ""
    options = params[3].value if len(params) > 3 else 0
    decls = parse_declarations(decls_text or "")
    statements = parser.parse_batch(sql)  # a statement that does not compile fails at prepare time
    handle = session.next_handle
    session.next_handle += 1
    session.prepared[handle] = (sql, decls)
    outputs.append((0, params[0].name or "@handle", SqlType("int"), handle))
    if options and int(options) & 1 and statements and type(statements[0]).__name__ in ("Select", "Union"):
        # Asked for metadata (ODBC's SQLNumResultCols before SQLExecute): the
        # result's columns, without rows.
        saved = session.variables
        session.variables = dict(saved)
        session.variables.update({n.lower(): [t, None] for n, t, _ in decls})
        try:
            cols, _ = query.run_select(session, statements[0], max_rows=0)
        finally:
            session.variables = saved
        reply.result(cols, [])
    return 0


def sp_execute(session, params, reply, outputs):
    handle = params[0].value if params else None
    if handle not in session.prepared:
        raise errors.SqlError(8179, "Could not find prepared statement with handle %s." % handle, 16, 4)
    sql, decls = session.prepared[handle]
    _run_with_params(session, sql, decls, params[1:], reply, outputs, 1)
    return 0


def sp_prepexec(session, params, reply, outputs):
    decls = parse_declarations(_text(params[1].value) or "")
    sql = _text(params[2].value)
    handle = session.next_handle
    session.next_handle += 1
    session.prepared[handle] = (sql, decls)
    outputs.append((0, params[0].name or "@handle", SqlType("int"), handle))
    _run_with_params(session, sql, decls, params[3:], reply, outputs, 3)
    return 0


def sp_unprepare(session, params, reply, outputs):
    if params:
        session.prepared.pop(params[0].value, None)
    return 0


# --- sp_rename ---------------------------------------------------------------

def _parse_name(text):
    """The parts of a one- to four-part name as PARSENAME splits it: at the
    dots outside [brackets] and "quotes"; blanks belong to the name, so
    'Order Details' is one part."""
    parts = []
    part = []
    quoted = False
    i = 0
    n = len(text)
    while i < n:
        ch = text[i]
        if ch in "[\"" and not part and not quoted:
            close = "]" if ch == "[" else ch
            j = i + 1
            while True:
                k = text.find(close, j)
                if k < 0:
                    raise ValueError(text)
                if text.startswith(close * 2, k):
                    part.append(text[j:k + 1])
                    j = k + 2
                    continue
                part.append(text[j:k])
                i = k + 1
                break
            quoted = True
            continue
        if ch == ".":
            parts.append("".join(part))
            part = []
            quoted = False
        elif quoted:
            raise ValueError(text)  # text after a closing bracket
        else:
            part.append(ch)
        i += 1
    parts.append("".join(part))
    if len(parts) > 4 or not parts[-1].strip():
        raise ValueError(text)
    return parts


def sp_rename(session, params, reply, outputs):
    sig = SIGNATURES["sp_rename"]
    objname = _text(_arg(params, sig, 0))
    newname = _text(_arg(params, sig, 1))
    objtype = _text(_arg(params, sig, 2))
    kind = (objtype or "").strip().upper()
    shown = objtype if objtype is not None else "(null)"
    ambiguous = errors.SqlError(15248, "Either the parameter @objname is ambiguous or the claimed @objtype (%s) is wrong." % shown, 11, 1)
    if objname is None or newname is None:
        raise ambiguous
    if newname == "":
        raise errors.SqlError(15223, "Error: The input parameter 'newname' is not allowed to be null.", 11, 1)
    try:
        parts = _parse_name(objname)
    except (ValueError, errors.SqlError, lexer.LexError):
        raise ambiguous
    db = session.database
    if kind == "COLUMN":
        if len(parts) < 2:
            raise ambiguous
        col_name = parts[-1]
        schema = (parts[-3] if len(parts) >= 3 else "") or "dbo"
        table = db.find(schema, parts[-2])
        if table is None or table.kind != "U":
            raise ambiguous
        i = table.column_index(col_name)
        if i < 0:
            raise ambiguous
        if table.column_index(newname) >= 0 and newname.lower() != col_name.lower():
            raise errors.SqlError(15335, "Error: The new name '%s' is already in use as a COLUMN name and would cause a duplicate that is not permitted." % newname, 11, 1)
        session.touch_object(reply, db, table)
        cols = list(table.columns)
        cols[i] = cols[i].renamed(newname)
        table.columns = cols
        _rename_in_conditions(table, col_name, newname)
    elif kind in ("", "OBJECT"):
        if len(parts) == 3 and parts[0] and parts[0].lower() != db.name.lower():
            raise ambiguous
        if len(parts) > 3:
            raise ambiguous
        schema = (parts[-2] if len(parts) >= 2 else "") or "dbo"
        obj = db.find(schema, parts[-1])
        if obj is None:
            found = db.find_constraint(schema, parts[-1])
            if found is None:
                raise ambiguous
            # a constraint is an object too: PK, UNIQUE, FOREIGN KEY, DEFAULT
            table, _, constraint = found
            if db.find(table.schema, newname) is not None or (db.find_constraint(table.schema, newname) is not None
                                                              and newname.lower() != constraint.name.lower()):
                raise errors.SqlError(15335, "Error: The new name '%s' is already in use as a object name and would cause a duplicate that is not permitted." % newname, 11, 1)
            session.touch_object(reply, db, table)
            _rename_constraint(table, constraint, newname)
            reply.info(15477, "Caution: Changing any part of an object name could break scripts and stored procedures.", 1, 10)
            return 0
        if db.find(obj.schema, newname) is not None and newname.lower() != obj.name.lower():
            raise errors.SqlError(15335, "Error: The new name '%s' is already in use as a object name and would cause a duplicate that is not permitted." % newname, 11, 1)
        old_key = catalog.key(obj.schema, obj.name)
        new_key = catalog.key(obj.schema, newname)
        session.touch_name(reply, db, old_key)
        session.touch_name(reply, db, new_key)
        session.touch_object(reply, db, obj)
        del db.objects[old_key]
        obj.name = newname
        db.objects[new_key] = obj
    elif kind == "INDEX":
        # 'table.index' or 'schema.table.index'
        if len(parts) < 2:
            raise ambiguous
        schema = (parts[-3] if len(parts) >= 3 else "") or "dbo"
        table = db.find(schema, parts[-2])
        ix = table.index(parts[-1]) if table is not None and table.kind == "U" else None
        if ix is None:
            raise ambiguous
        if table.index(newname) is not None and newname.lower() != ix.name.lower():
            raise errors.SqlError(15335, "Error: The new name '%s' is already in use as a INDEX name and would cause a duplicate that is not permitted." % newname, 11, 1)
        if ix.kind and (db.find(table.schema, newname) is not None or db.find_constraint(table.schema, newname) is not None):
            raise errors.SqlError(15335, "Error: The new name '%s' is already in use as a OBJECT name and would cause a duplicate that is not permitted." % newname, 11, 1)
        session.touch_object(reply, db, table)
        _rename_constraint(table, ix, newname)
    elif kind == "DATABASE":
        raise errors.SqlError(15225, "No item by the name of '%s' could be found in the current database '%s', given that @itemtype was input as '(null)'." % (objname, db.name), 11, 1)
    else:
        raise errors.SqlError(15249, "Error: Explicit @objtype '%s' is unrecognized." % objtype, 11, 1)
    reply.info(15477, "Caution: Changing any part of an object name could break scripts and stored procedures.", 1, 10)
    return 0


def _rename_in_conditions(table, old, new):
    """CHECK conditions and index filters read columns by name: a renamed
    column is renamed there too (new objects, so a rollback keeps the old)."""
    import copy
    import re
    from . import syntax as ast

    def rewrite(expr):
        expr = copy.deepcopy(expr)
        stack = [expr]
        while stack:
            node = stack.pop()
            if isinstance(node, ast.ColumnRef) and node.parts[-1].lower() == old.lower():
                node.parts = node.parts[:-1] + [new]
                node.text = new
            elif isinstance(node, ast.Node):
                for v in node.__dict__.values():
                    if isinstance(v, (list, tuple)):
                        for x in v:
                            stack.extend(x if isinstance(x, (list, tuple)) else [x])
                    else:
                        stack.append(v)
        return expr

    def redefine(text):
        return re.sub(r"\[%s\]" % re.escape(old), lambda m: "[%s]" % new, text, flags=re.IGNORECASE)
    checks = []
    for ck in table.checks:
        ck = copy.copy(ck)
        ck.expr = rewrite(ck.expr)
        ck.definition = redefine(ck.definition)
        checks.append(ck)
    table.checks = checks
    indexes = []
    for ix in table.indexes:
        if ix.filter_expr is not None:
            ix = copy.copy(ix)
            ix.filter_expr = rewrite(ix.filter_expr)
            ix.filter_text = redefine(ix.filter_text)
        indexes.append(ix)
    table.indexes = indexes
    table.forget_keysets()


def _rename_constraint(table, item, newname):
    """Gives an index or constraint a new name through new objects, so that a
    rollback brings the old ones back."""
    import copy
    renamed = copy.copy(item)
    renamed.name = newname
    renamed.system_named = False
    if item in table.indexes:
        table.indexes = [renamed if x is item else x for x in table.indexes]
        table.forget_keysets()
    elif item in table.foreign_keys:
        table.foreign_keys = [renamed if x is item else x for x in table.foreign_keys]
    else:
        table.columns = [c.with_default(renamed) if c.default_constraint is item else c for c in table.columns]


_HANDLERS = {
    "sp_executesql": sp_executesql,
    "sp_prepare": sp_prepare,
    "sp_execute": sp_execute,
    "sp_prepexec": sp_prepexec,
    "sp_unprepare": sp_unprepare,
    "sp_rename": sp_rename,
    "sp_tables": lambda s, p, r, o: catalog_procs.sp_tables(s, p, r, _arg, SIGNATURES["sp_tables"]),
    "sp_columns": lambda s, p, r, o: catalog_procs.sp_columns(s, p, r, _arg, SIGNATURES["sp_columns"]),
    "sp_pkeys": lambda s, p, r, o: catalog_procs.sp_pkeys(s, p, r, _arg, SIGNATURES["sp_pkeys"]),
    "sp_statistics": lambda s, p, r, o: catalog_procs.sp_statistics(s, p, r, _arg, SIGNATURES["sp_statistics"]),
    "sp_fkeys": lambda s, p, r, o: catalog_procs.sp_fkeys(s, p, r, _arg, SIGNATURES["sp_fkeys"]),
    "sp_special_columns": lambda s, p, r, o: catalog_procs.sp_special_columns(s, p, r, _arg, SIGNATURES["sp_special_columns"]),
    "sp_datatype_info": lambda s, p, r, o: catalog_procs.sp_datatype_info(s, p, r),
    "sp_server_info": lambda s, p, r, o: catalog_procs.sp_server_info(s, p, r),
}
