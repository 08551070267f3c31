# The statement grammar: turns a batch's text into a list of statements
# (ast.py). A syntax error anywhere fails the whole batch before any of it
# runs, as SQL Server compiles a batch before running it.
from . import syntax as ast
from . import bulk_values
from . import errors
from . import lexer
from .lexer import IDENT, QIDENT, OP, EOF, VAR
from .parse_expr import Cursor
import decimal

_STATEMENT_WORDS = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "EXEC", "EXECUTE", "DBCC",
                    "USE", "SET", "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "DECLARE", "IF", "PRINT",
                    "TRUNCATE", "WITH", "RETURN", "END", "ELSE", "GO", "WHILE", "BREAK", "CONTINUE"}


_CACHE = {}
_CACHE_LIMIT = 512


def parse_batch(sql):
    """The statements of a batch. Short texts are cached: a prepared INSERT
    runs once per row with the same text."""
    if len(sql) > 4000:
        return _parse(sql)
    cached = _CACHE.get(sql)
    if cached is None:
        cached = _parse(sql)
        if len(_CACHE) >= _CACHE_LIMIT:
            _CACHE.clear()
        _CACHE[sql] = cached
    return cached


def _parse(sql):
    # Literal-only multi-row INSERTs (the bulk path) are read by a fast
    # scanner; the first statement it cannot take goes to the general parser
    # together with the rest of the batch.
    statements = []
    pos = 0
    while True:
        fast = (bulk_values.try_parse(sql, pos) or bulk_values.try_parse_transaction(sql, pos) or
                (statements and bulk_values.try_parse_guard(sql, pos)))
        if not fast:
            break
        node, pos = fast
        if type(node) is ast.Insert and len(node.rows) > 1000:
            raise errors.SqlError(10738, "The number of row value expressions in the INSERT statement exceeds the maximum allowed number of 1000 row values.", 15, 1, True)
        statements.append(node)
    if sql[pos:].strip():
        try:
            tokens = lexer.tokenize(sql, pos)
        except lexer.LexError as e:
            if e.text.startswith("Unclosed"):
                raise errors.SqlError(105, e.text, 15, 1, True)
            raise errors.SqlError(102, e.text, 15, 1, True)
        p = Parser(tokens, sql)
        statements.extend(p.batch(first=not statements))
    return statements


class Parser(Cursor):
    def batch(self, first=True):
        statements = []
        after_semicolon = True
        while self.tok.kind != EOF:
            if self.accept_op(";"):
                after_semicolon = True
                continue
            if self.is_word("WITH") and not after_semicolon:
                raise errors.SqlError(319, "Incorrect syntax near the keyword 'with'. If this statement is a common table "
                                           "expression, an xmlnamespaces clause or a change tracking context clause, the "
                                           "previous statement must be terminated with a semicolon.", 15, 1, True)
            after_semicolon = False
            st = self.statement(first)
            if isinstance(st, (ast.CreateView, ast.CreateSchema)) and not first:
                word = "CREATE VIEW" if isinstance(st, ast.CreateView) else "CREATE SCHEMA"
                raise errors.SqlError(111, "'%s' must be the first statement in a query batch." % word, 15, 1, True)
            statements.append(st)
            first = False
        return statements

    def statement(self, first=False):
        t = self.tok
        start = t.pos
        if t.kind != IDENT:
            if t.kind == OP and t.value == "(":
                node = self.select_statement()
                node.text = self.sql[start:self.end_pos()]
                return node
            raise self.error()
        u = t.value.upper()
        if u == "SELECT":
            node = self.select_statement()
        elif u == "WITH":
            node = self.with_select()
        elif u == "INSERT":
            node = self.insert()
        elif u == "UPDATE":
            node = self.update()
        elif u == "DELETE":
            node = self.delete()
        elif u == "CREATE":
            node = self.create()
        elif u == "DROP":
            node = self.drop()
        elif u == "ALTER":
            node = self.alter()
        elif u == "TRUNCATE":
            self.next()
            self.expect_word("TABLE")
            node = ast.Truncate(table=self.object_name())
        elif u in ("EXEC", "EXECUTE"):
            self.next()
            if self.is_op("("):
                # EXEC ('...' + @text): the text runs as a batch of its own
                self.next()
                text = self.expression()
                self.expect_op(")")
                node = ast.ExecText(expr=text)
            else:
                node = self.exec_call()
        elif u == "USE":
            self.next()
            node = ast.Use(database=self.identifier())
        elif u == "SET":
            node = self.set_statement()
        elif u == "BEGIN":
            node = self.begin()
        elif u == "COMMIT":
            self.next()
            self._tran_tail()
            node = ast.CommitTran()
        elif u == "ROLLBACK":
            self.next()
            node = ast.RollbackTran(name=self._tran_tail())
        elif u == "SAVE":
            self.next()
            self.expect_word("TRAN", "TRANSACTION")
            node = ast.SaveTran(name=self.identifier())
        elif u == "DECLARE":
            node = self.declare()
        elif u == "IF":
            self.next()
            cond = self.condition()
            then = self.statement()
            otherwise = None
            if self.accept_word("ELSE"):
                otherwise = self.statement()
            node = ast.If(condition=cond, then=then, otherwise=otherwise)
        elif u == "PRINT":
            self.next()
            node = ast.Print(expr=self.expression())
        elif u == "RETURN":
            self.next()
            node = ast.Return()
        elif u == "WHILE":
            self.next()
            cond = self.condition()
            node = ast.While(condition=cond, body=self.statement())
        elif u == "DBCC":
            node = self.dbcc()
        elif u in ("BREAK", "CONTINUE"):
            self.next()
            node = ast.Break() if u == "BREAK" else ast.Continue()
        elif u not in lexer.RESERVED and (first or u.startswith("SP_")) and self.peek().kind != OP:
            # A procedure name at the start of a batch runs the procedure.
            node = self.exec_call()
        elif u not in lexer.RESERVED and first and self.peek().kind == EOF:
            node = self.exec_call()
        else:
            raise self.error()
        if not hasattr(node, "text") or node.text is None:
            node.text = self.sql[start:self.end_pos()]
        return node

    def end_pos(self):
        if self.i == 0:
            return 0
        t = self.tokens[self.i - 1]
        return t.pos + len(t.text)

    def _tran_tail(self):
        """The transaction or savepoint name after COMMIT/ROLLBACK TRANSACTION, if any."""
        if self.accept_word("TRAN", "TRANSACTION", "WORK"):
            if self.tok.kind in (IDENT, QIDENT) and not self.tok.is_keyword() and self.tok.value.upper() not in _STATEMENT_WORDS:
                return self.next().value
        return None

    # --- SELECT ------------------------------------------------------------
    def subselect(self):
        return self.select_statement()

    def select_statement(self):
        start = self.tok.pos
        first = self.select_term()
        if not self.is_word("UNION"):
            return first
        # SELECT ... UNION [ALL] SELECT ... [ORDER BY]: only the last member
        # may carry the ORDER BY, and it orders the whole result.
        members = [first]
        all_flags = []
        while self.is_word("UNION"):
            if members[-1].order_by:
                raise self.error()
            self.next()
            all_flags.append(bool(self.accept_word("ALL")))
            members.append(self.select_term())
        order_by = members[-1].order_by if not getattr(members[-1], "parenthesized", False) else []
        if order_by:
            members[-1].order_by = []
        node = ast.Union(members=members, all_flags=all_flags, order_by=order_by, distinct=False, top=None,
                         percent=False, items=first.items, source=None, where=None, group_by=[], having=None,
                         text=None)
        node.text = self.sql[start:self.end_pos()]
        return node

    def select_term(self):
        if self.accept_op("("):
            sel = self.select_statement()
            self.expect_op(")")
            sel.parenthesized = True
            return sel
        start = self.tok.pos
        self.expect_word("SELECT")
        distinct = False
        if self.accept_word("DISTINCT"):
            distinct = True
        else:
            self.accept_word("ALL")
        top = None
        percent = False
        with_ties = False
        if self.accept_word("TOP"):
            if self.accept_op("("):
                top = self.expression()
                self.expect_op(")")
            else:
                t = self.next()
                if t.kind not in (lexer.INT, lexer.VAR):
                    raise self.error(t)
                top = ast.Literal(value=int(t.value)) if t.kind == lexer.INT else ast.Variable(name=t.value)
            if self.accept_word("PERCENT"):
                percent = True
            if self.is_word("WITH") and self.peek().kind == IDENT and self.peek().value.upper() == "TIES":
                self.next()
                self.next()
                with_ties = True
        items = [self.select_item()]
        while self.accept_op(","):
            items.append(self.select_item())
        into = self.object_name() if self.accept_word("INTO") else None
        source = None
        if self.accept_word("FROM"):
            source = self.from_clause()
        where = self.condition() if self.accept_word("WHERE") else None
        group_by = []
        if self.accept_word("GROUP"):
            self.expect_word("BY")
            group_by.append(self.expression())
            while self.accept_op(","):
                group_by.append(self.expression())
        having = self.condition() if self.accept_word("HAVING") else None
        order_by = []
        if self.accept_word("ORDER"):
            self.expect_word("BY")
            while True:
                e = self.expression()
                desc = self.accept_word("DESC", "ASC") == "DESC"
                order_by.append((e, desc))
                if not self.accept_op(","):
                    break
        if with_ties and not order_by:
            raise errors.SqlError(1062, "The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause.", 16, 1, True)
        sel = ast.Select(distinct=distinct, top=top, percent=percent, items=items, source=source, where=where,
                         group_by=group_by, having=having, order_by=order_by, text=None, with_ties=with_ties)
        if into is not None:
            sel.into = into
        sel.text = self.sql[start:self.end_pos()]
        return sel

    def select_item(self):
        # alias = expression form
        if self.tok.kind in (IDENT, QIDENT) and self.peek().kind == OP and self.peek().value == "=" \
                and not self.tok.is_keyword():
            alias = self.next().value
            self.next()
            return (self.expression(), alias)
        if self.tok.kind == lexer.STRING and self.peek().kind == OP and self.peek().value == "=":
            alias = self.next().value
            self.next()
            return (self.expression(), alias)
        e = self.expression()
        alias = None
        if self.accept_word("AS"):
            t = self.next()
            if t.kind not in (IDENT, QIDENT, lexer.STRING):
                raise self.error(t)
            alias = t.value
        elif self.tok.kind == QIDENT or self.tok.kind == lexer.STRING or (self.tok.kind == IDENT and not self.tok.is_keyword()):
            alias = self.next().value
        return (e, alias)

    def from_clause(self):
        left = self.table_source()
        while True:
            if self.accept_op(","):
                right = self.table_source()
                left = ast.Join(kind="CROSS", left=left, right=right, condition=None)
                continue
            kind = None
            if self.accept_word("INNER"):
                kind = "INNER"
            elif self.is_word("LEFT", "RIGHT", "FULL"):
                kind = self.next().value.upper()
                self.accept_word("OUTER")
            elif self.accept_word("CROSS"):
                kind = "CROSS"
            if kind is None and not self.is_word("JOIN"):
                return left
            self.expect_word("JOIN")
            right = self.table_source()
            cond = None
            if kind != "CROSS":
                self.expect_word("ON")
                cond = self.condition()
            left = ast.Join(kind=kind or "INNER", left=left, right=right, condition=cond)

    def table_source(self):
        if self.accept_op("("):
            if self.is_word("SELECT"):
                sel = self.select_statement()
                self.expect_op(")")
                self.accept_word("AS")
                alias = self.identifier()
                return ast.TableSource(name=None, select=sel, alias=alias)
            src = self.from_clause()
            self.expect_op(")")
            return src
        name = self.object_name()
        alias = None
        if self.accept_word("AS"):
            alias = self.identifier()
        elif self.tok.kind == QIDENT or (self.tok.kind == IDENT and not self.tok.is_keyword()
                                         and self.tok.value.upper() not in ("INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN")):
            alias = self.identifier()
        if self.accept_word("WITH"):
            self.expect_op("(")
            while not self.accept_op(")"):
                self.next()
        return ast.TableSource(name=name, select=None, alias=alias)

    # --- INSERT / UPDATE / DELETE ------------------------------------------
    def insert(self):
        self.next()
        if self.is_word("BULK") and self.peek().kind in (IDENT, QIDENT) and \
                self.peek().value.upper() not in ("VALUES", "SELECT", "DEFAULT", "EXEC", "EXECUTE"):
            return self.insert_bulk()
        self.accept_word("INTO")
        table = self.object_name()
        columns = None
        if self.accept_op("("):
            columns = [self.identifier(allow_keywords=True)]
            while self.accept_op(","):
                columns.append(self.identifier(allow_keywords=True))
            self.expect_op(")")
        return self._insert_source(table, columns)

    def _insert_source(self, table, columns):
        output = None
        if self.accept_word("OUTPUT"):
            # OUTPUT INSERTED.column | INSERTED.* | expression [AS alias], ...
            output = [self.select_item()]
            while self.accept_op(","):
                output.append(self.select_item())
            if self.is_word("INTO"):
                raise self.error()
        node = self._insert_rows(table, columns)
        node.output = output
        return node

    def _insert_rows(self, table, columns):
        if self.accept_word("DEFAULT"):
            self.expect_word("VALUES")
            return ast.Insert(table=table, columns=columns, rows=None, select=None, default_values=True)
        if self.accept_word("VALUES"):
            rows = [self.value_row()]
            while self.accept_op(","):
                rows.append(self.value_row())
            if len(rows) > 1000:
                raise errors.SqlError(10738, "The number of row value expressions in the INSERT statement exceeds the maximum allowed number of 1000 row values.", 15, 1, True)
            return ast.Insert(table=table, columns=columns, rows=rows, select=None, default_values=False)
        if self.is_word("SELECT") or self.is_op("("):
            return ast.Insert(table=table, columns=columns, rows=None, select=self.select_statement(), default_values=False)
        if self.is_word("EXEC", "EXECUTE"):
            raise self.error()
        raise self.error()

    def with_select(self):
        # WITH name [(columns)] AS (SELECT ...) [, ...] SELECT ...
        self.next()
        ctes = []
        while True:
            name = self.identifier()
            columns = None
            if self.accept_op("("):
                columns = [self.identifier()]
                while self.accept_op(","):
                    columns.append(self.identifier())
                self.expect_op(")")
            self.expect_word("AS")
            self.expect_op("(")
            sel = self.select_statement()
            self.expect_op(")")
            ctes.append((name, columns, sel))
            if not self.accept_op(","):
                break
        if not self.is_word("SELECT") and not self.is_op("("):
            raise self.error()
        node = self.select_statement()
        node.ctes = ctes
        return node

    def insert_bulk(self):
        # INSERT BULK table (column type [COLLATE c] [NULL], ...) [WITH (hint, ...)]:
        # the statement a bulk-copy client sends before its rows.
        self.next()
        table = self.object_name()
        columns = []
        if self.accept_op("("):
            while True:
                columns.append(self.column_def(len(columns) + 1))
                if self.accept_op(")"):
                    break
                self.expect_op(",")
        hints = set()
        if self.accept_word("WITH"):
            self.expect_op("(")
            depth = 1
            while depth:
                t = self.next()
                if t.kind == EOF:
                    raise self.error(t)
                if t.kind == OP and t.value == "(":
                    depth += 1
                elif t.kind == OP and t.value == ")":
                    depth -= 1
                elif t.kind == IDENT and depth == 1:
                    hints.add(t.value.upper())
        return ast.InsertBulk(table=table, columns=columns, hints=hints)

    def value_row(self):
        self.expect_op("(")
        values = []
        tokens = self.tokens
        while True:
            t = tokens[self.i]
            nxt = tokens[self.i + 1] if self.i + 1 < len(tokens) else t
            k = t.kind
            # literal fast path: most values of a bulk insert are plain literals
            if nxt.kind == OP and nxt.value in (",", ")") and k in (lexer.STRING, lexer.NSTRING, lexer.INT, lexer.DECIMAL):
                values.append(self._primary())
            elif k == IDENT and t.value.upper() == "DEFAULT" and nxt.kind == OP and nxt.value in (",", ")"):
                self.next()
                values.append(ast.DefaultValue())
            else:
                values.append(self.expression())
            if self.accept_op(")"):
                return values
            self.expect_op(",")

    def update(self):
        self.next()
        table = self.object_name()
        self.expect_word("SET")
        assignments = []
        while True:
            ref = self._column_ref()
            self.expect_op("=")
            assignments.append((ref.parts[-1], self.expression()))
            if not self.accept_op(","):
                break
        source = self.from_clause() if self.accept_word("FROM") else None
        where = self.condition() if self.accept_word("WHERE") else None
        return ast.Update(table=table, assignments=assignments, where=where, source=source)

    def delete(self):
        self.next()
        self.accept_word("FROM")
        table = self.object_name()
        source = self.from_clause() if self.accept_word("FROM") else None
        where = self.condition() if self.accept_word("WHERE") else None
        return ast.Delete(table=table, where=where, source=source)

    # --- DDL ---------------------------------------------------------------
    def create(self):
        self.next()
        if self.is_word("UNIQUE", "INDEX", "CLUSTERED", "NONCLUSTERED"):
            return self.create_index(bool(self.accept_word("UNIQUE")))
        w = self.expect_word("TABLE", "VIEW", "DATABASE", "SCHEMA")
        if w == "TABLE":
            return self.create_table()
        if w == "VIEW":
            name = self.object_name()
            columns = None
            if self.accept_op("("):
                columns = [self.identifier()]
                while self.accept_op(","):
                    columns.append(self.identifier())
                self.expect_op(")")
            self.expect_word("AS")
            body_start = self.tok.pos
            sel = self.with_select() if self.is_word("WITH") else self.select_statement()
            return ast.CreateView(name=name, columns=columns, select=sel, body_text=self.sql[body_start:])
        if w == "DATABASE":
            return ast.CreateDatabase(name=self.identifier())
        if w == "SCHEMA":
            name = self.identifier()
            if self.accept_word("AUTHORIZATION"):
                self.identifier()
            # Schema elements: the CREATE TABLE and CREATE VIEW statements
            # that follow directly create their objects in the new schema.
            elements = []
            while self.is_word("CREATE") and self.peek().kind == IDENT and self.peek().value.upper() in ("TABLE", "VIEW"):
                start = self.tok.pos
                element = self.create()
                element.text = self.sql[start:self.end_pos()]
                elements.append(element)
            return ast.CreateSchema(name=name, elements=elements)
        raise self.error()

    def create_table(self):
        name = self.object_name()
        self.expect_op("(")
        columns = []
        constraints = []
        while True:
            if self.is_word("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK"):
                constraints.append(self.table_constraint())
            else:
                columns.append(self.column_def(len(columns) + 1))
            if self.accept_op(")"):
                break
            self.expect_op(",")
            if self.is_op(")"):
                raise self.error()
        self._storage_options()
        return ast.CreateTable(name=name, columns=columns, constraints=constraints)

    def _storage_options(self):
        # WITH (option = value, ...) and ON [filegroup]: accepted, nothing to keep
        if self.is_word("WITH") and self.peek().kind == OP and self.peek().value == "(":
            self.next()
            self._skip_parens()
        if self.is_word("ON") and self.peek().kind in (IDENT, QIDENT):
            self.next()
            self.next()
            if self.accept_op("("):
                self.identifier()
                self.expect_op(")")

    def _skip_parens(self):
        self.expect_op("(")
        depth = 1
        while depth:
            t = self.next()
            if t.kind == EOF:
                raise self.error(t)
            if t.kind == OP and t.value == "(":
                depth += 1
            elif t.kind == OP and t.value == ")":
                depth -= 1

    def _key_columns(self):
        self.expect_op("(")
        cols = []
        while True:
            col = self.identifier()
            desc = self.accept_word("ASC", "DESC") == "DESC"
            cols.append((col, desc))
            if self.accept_op(")"):
                return cols
            self.expect_op(",")

    def _name_list(self):
        self.expect_op("(")
        names = [self.identifier()]
        while self.accept_op(","):
            names.append(self.identifier())
        self.expect_op(")")
        return names

    def _clustering(self):
        w = self.accept_word("CLUSTERED", "NONCLUSTERED")
        return None if w is None else w == "CLUSTERED"

    def _references(self, name, columns):
        self.expect_word("REFERENCES")
        ref = self.object_name()
        ref_columns = self._name_list() if self.is_op("(") else None
        actions = {"DELETE": "NO_ACTION", "UPDATE": "NO_ACTION"}
        while self.is_word("ON") and self.peek().kind == IDENT and self.peek().value.upper() in ("DELETE", "UPDATE"):
            self.next()
            event = self.next().value.upper()
            if self.accept_word("CASCADE"):
                actions[event] = "CASCADE"
            elif self.accept_word("NO"):
                self.expect_word("ACTION")
                actions[event] = "NO_ACTION"
            elif self.accept_word("SET"):
                actions[event] = "SET_" + self.expect_word("NULL", "DEFAULT")
            else:
                raise self.error()
        if self.accept_word("NOT"):
            self.expect_word("FOR")
            self.expect_word("REPLICATION")
        return ast.ForeignKeyDef(name=name, columns=columns, ref=ref, ref_columns=ref_columns,
                                 on_delete=actions["DELETE"], on_update=actions["UPDATE"])

    def table_constraint(self):
        cname = None
        if self.accept_word("CONSTRAINT"):
            cname = self.identifier()
        kind = self.expect_word("PRIMARY", "UNIQUE", "FOREIGN", "DEFAULT", "CHECK")
        if kind == "CHECK":
            return self._check(cname, None)
        if kind == "DEFAULT":
            # ALTER TABLE ... ADD [CONSTRAINT name] DEFAULT value FOR column
            expr, text = self._default_value()
            self.expect_word("FOR")
            return ast.DefaultDef(name=cname, expr=expr, text=text, column=self.identifier())
        if kind == "FOREIGN":
            self.expect_word("KEY")
            return self._references(cname, self._name_list())
        if kind == "PRIMARY":
            self.expect_word("KEY")
        clustered = self._clustering()
        cols = self._key_columns()
        self._storage_options()
        return ast.KeyDef(kind="PK" if kind == "PRIMARY" else "UQ", name=cname, columns=cols, clustered=clustered)

    def _check(self, name, column):
        # CHECK [NOT FOR REPLICATION] (condition)
        if self.accept_word("NOT"):
            self.expect_word("FOR")
            self.expect_word("REPLICATION")
        self.expect_op("(")
        start = self.tok.pos
        cond = self.condition()
        text = self.sql[start:self.end_pos()]
        self.expect_op(")")
        return ast.CheckDef(name=name, expr=cond, text=text, column=column)

    def _default_value(self):
        """A DEFAULT's expression and its text: a constant (signed), a
        function call such as GETDATE(), or either in parentheses."""
        start = self.tok.pos
        if self.is_op("-", "+"):
            sign = self.next().value
            operand = self._primary()
            expr = ast.Unary(op=sign, operand=operand) if sign == "-" else operand
        else:
            expr = self._primary()
        return expr, self.sql[start:self.end_pos()]

    def column_def(self, ordinal=1):
        name = self.identifier()
        try:
            typ = self.type_name(ordinal)
        except errors.SqlError as e:
            if e.number == 131:  # in a column the message names the column
                e.text = e.text.replace("given to the type '%s'" % e.text.split("'")[1], "given to the column '%s'" % name)
                e.args = (e.text,)
            raise
        col = ast.ColumnDef(name=name, type=typ, nullable=None, identity=None, default=None, default_name=None,
                            default_text=None, constraints=[])
        while True:
            cname = None
            if self.accept_word("CONSTRAINT"):
                cname = self.identifier()
                if not self.is_word("PRIMARY", "UNIQUE", "DEFAULT", "REFERENCES", "FOREIGN", "CHECK"):
                    raise self.error()
            if self.accept_word("NOT"):
                self.expect_word("NULL")
                col.nullable = False
            elif self.accept_word("NULL"):
                col.nullable = True
            elif self.accept_word("IDENTITY"):
                seed, inc = 1, 1
                if self.accept_op("("):
                    seed = self._signed_number()
                    self.expect_op(",")
                    inc = self._signed_number()
                    self.expect_op(")")
                col.identity = (int(seed), int(inc))
            elif self.accept_word("PRIMARY"):
                self.expect_word("KEY")
                col.constraints.append(ast.KeyDef(kind="PK", name=cname, columns=[(name, False)],
                                                  clustered=self._clustering()))
            elif self.accept_word("UNIQUE"):
                col.constraints.append(ast.KeyDef(kind="UQ", name=cname, columns=[(name, False)],
                                                  clustered=self._clustering()))
            elif self.accept_word("DEFAULT"):
                col.default, col.default_text = self._default_value()
                col.default_name = cname
            elif self.accept_word("CHECK"):
                col.constraints.append(self._check(cname, name))
            elif self.is_word("REFERENCES", "FOREIGN"):
                if self.accept_word("FOREIGN"):
                    self.expect_word("KEY")
                col.constraints.append(self._references(cname, [name]))
            elif self.accept_word("COLLATE"):
                self.identifier()
            else:
                return col

    def _signed_number(self):
        negative = bool(self.accept_op("-"))
        t = self.next()
        if t.kind not in (lexer.INT, lexer.DECIMAL):
            raise self.error(t)
        v = int(decimal.Decimal(t.value))
        return -v if negative else v

    def create_index(self, unique):
        clustered = self._clustering()
        self.expect_word("INDEX")
        name = self.identifier()
        self.expect_word("ON")
        table = self.object_name()
        keys = self._key_columns()
        included = self._name_list() if self.accept_word("INCLUDE") else []
        where = None
        where_text = None
        if self.accept_word("WHERE"):
            start = self.tok.pos
            where = self.condition()
            where_text = self.sql[start:self.end_pos()]
        self._storage_options()
        return ast.CreateIndex(name=name, table=table, unique=unique, clustered=clustered, keys=keys,
                               included=included, where=where, where_text=where_text)

    def drop(self):
        self.next()
        kind = self.expect_word("TABLE", "VIEW", "DATABASE", "SCHEMA", "PROCEDURE", "PROC", "INDEX")
        if_exists = False
        if self.is_word("IF") and self.peek().kind == IDENT and self.peek().value.upper() == "EXISTS":
            self.next()
            self.next()
            if_exists = True
        if kind == "INDEX":
            # DROP INDEX name ON table, ... or DROP INDEX table.name, ...
            items = []
            while True:
                first = self.object_name()
                if self.accept_word("ON"):
                    items.append((first.name, self.object_name()))
                else:
                    if first.schema is None:
                        raise self.error()
                    table = ast.ObjectName(database=None, schema=first.database, name=first.schema,
                                           text=first.text, plain=".".join(p for p in (first.database, first.schema) if p))
                    items.append((first.name, table))
                if not self.accept_op(","):
                    break
            return ast.DropIndex(items=items, if_exists=if_exists)
        names = [self.object_name()]
        while self.accept_op(","):
            names.append(self.object_name())
        return ast.Drop(kind=kind, names=names, if_exists=if_exists)

    def alter(self):
        self.next()
        if self.accept_word("SCHEMA"):
            # ALTER SCHEMA target TRANSFER [OBJECT::]schema.name
            schema = self.identifier()
            self.expect_word("TRANSFER")
            if self.is_word("OBJECT") and self.peek().kind == OP and self.peek().value == "::":
                self.next()
                self.next()
            return ast.TransferObject(schema=schema, name=self.object_name())
        self.expect_word("TABLE")
        table = self.object_name()
        check = True
        with_given = False
        if self.is_word("WITH") and self.peek().kind == IDENT and self.peek().value.upper() in ("CHECK", "NOCHECK"):
            self.next()
            check = self.next().value.upper() == "CHECK"
            with_given = True
        if self.is_word("CHECK", "NOCHECK") and self.peek().kind == IDENT and self.peek().value.upper() == "CONSTRAINT":
            # [WITH CHECK|NOCHECK] {CHECK|NOCHECK} CONSTRAINT {ALL | name, ...}
            enable = self.next().value.upper() == "CHECK"
            self.next()
            names = None
            if not self.accept_word("ALL"):
                names = [self.identifier()]
                while self.accept_op(","):
                    names.append(self.identifier())
            return ast.AlterCheckConstraint(table=table, names=names, enable=enable, check=check and enable and with_given)
        if self.is_word("DROP") and self.peek().kind == IDENT and self.peek().value.upper() == "CONSTRAINT":
            self.next()
            self.next()
            if_exists = False
            if self.is_word("IF") and self.peek().kind == IDENT and self.peek().value.upper() == "EXISTS":
                self.next()
                self.next()
                if_exists = True
            names = [self.identifier()]
            while self.accept_op(","):
                self.accept_word("CONSTRAINT")
                names.append(self.identifier())
            return ast.AlterDropConstraint(table=table, names=names, if_exists=if_exists)
        if self.is_word("ALTER") and self.peek().kind == IDENT and self.peek().value.upper() == "COLUMN":
            self.next()
            self.next()
            name = self.identifier()
            typ = self.type_name()
            if self.accept_word("COLLATE"):
                self.identifier()
            nullable = True  # without NULL/NOT NULL the column allows nulls afterwards
            if self.accept_word("NOT"):
                self.expect_word("NULL")
                nullable = False
            elif self.accept_word("NULL"):
                nullable = True
            return ast.AlterColumn(table=table, column=name, type=typ, nullable=nullable)
        if self.accept_word("DROP"):
            self.accept_word("COLUMN")
            if_exists = False
            if self.is_word("IF") and self.peek().kind == IDENT and self.peek().value.upper() == "EXISTS":
                self.next()
                self.next()
                if_exists = True
            cols = [self.identifier()]
            while self.accept_op(","):
                cols.append(self.identifier())
            return ast.AlterDropColumn(table=table, columns=cols, if_exists=if_exists)
        if self.accept_word("ADD"):
            cols = []
            constraints = []
            while True:
                if self.is_word("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "DEFAULT", "CHECK"):
                    constraints.append(self.table_constraint())
                else:
                    cols.append(self.column_def())
                if not self.accept_op(","):
                    break
            if constraints and not cols:
                return ast.AlterAddConstraint(table=table, constraints=constraints, check=check)
            return ast.AlterAddColumn(table=table, columns=cols, constraints=constraints, check=check)
        raise self.error()

    # --- procedures, sessions, transactions ------------------------------------
    def exec_call(self):
        ret_var = None
        if self.tok.kind == VAR and self.peek().kind == OP and self.peek().value == "=":
            ret_var = self.next().value
            self.next()
        proc = self.object_name()
        args = []
        if self.tok.kind != EOF and not self.is_op(";") and not (self.tok.kind == IDENT and self.tok.value.upper() in _STATEMENT_WORDS):
            while True:
                pname = None
                if self.tok.kind == VAR and self.peek().kind == OP and self.peek().value == "=":
                    pname = self.next().value
                    self.next()
                if self.tok.kind == IDENT and not self.tok.is_keyword() and self.peek().kind != OP:
                    # bare words are character strings in procedure arguments
                    expr = ast.Literal(value=self.next().value)
                elif self.tok.kind == IDENT and not self.tok.is_keyword() and self.peek().kind == OP and self.peek().value in (",", ";"):
                    expr = ast.Literal(value=self.next().value)
                else:
                    expr = self.expression()
                output = bool(self.accept_word("OUTPUT", "OUT"))
                args.append((pname, expr, output))
                if not self.accept_op(","):
                    break
        return ast.Exec(proc=proc, args=args, ret_var=ret_var)

    def dbcc(self):
        # DBCC CHECKIDENT ('table' [, NORESEED | RESEED [, value]]) [WITH NO_INFOMSGS]
        self.next()
        command = self.identifier(allow_keywords=True).upper()
        if command != "CHECKIDENT":
            raise errors.SqlError(2526, "Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options.", 16, 1, True)
        self.expect_op("(")
        table = self.expression()
        mode = None
        value = None
        if self.accept_op(","):
            mode = self.expect_word("RESEED", "NORESEED")
            if mode == "RESEED" and self.accept_op(","):
                value = self.expression()
        self.expect_op(")")
        quiet = False
        if self.accept_word("WITH"):
            quiet = self.identifier(allow_keywords=True).upper() == "NO_INFOMSGS"
        return ast.CheckIdent(table=table, mode=mode, value=value, quiet=quiet)

    def set_statement(self):
        self.next()
        if self.is_word("IDENTITY_INSERT"):
            self.next()
            table = self.object_name()
            return ast.SetIdentityInsert(table=table, on=self.expect_word("ON", "OFF") == "ON")
        if self.tok.kind == VAR:
            name = self.next().value
            # SET @v += x and the other compound assignments
            if self.is_op("+", "-", "*", "/", "%", "&", "|", "^") and self.peek().kind == OP and self.peek().value == "=":
                op = self.next().value
                self.next()
                right = self.expression()
                return ast.SetVariable(name=name, expr=ast.Binary(op=op, left=ast.Variable(name=name), right=right))
            self.expect_op("=")
            return ast.SetVariable(name=name, expr=self.expression())
        words = []
        while self.tok.kind not in (EOF,) and not self.is_op(";"):
            if self.tok.kind == IDENT and self.tok.value.upper() in _STATEMENT_WORDS and words:
                break
            t = self.next()
            words.append(t.value)
            if len(words) >= 2 and words[-1].upper() in ("ON", "OFF") and not self.is_op(","):
                break
            if self.is_op(","):
                self.next()
                words.append(",")
        if not words:
            raise self.error()
        upper = [w.upper() for w in words]
        if upper[0] == "TRANSACTION" and len(upper) > 1:
            return ast.SetOption(option="TRANSACTION ISOLATION LEVEL", value=" ".join(upper[3:]))
        value = upper[-1]
        options = [w for w in upper[:-1] if w != ","]
        if len(upper) >= 2 and upper[0] in ("TEXTSIZE", "ROWCOUNT", "LOCK_TIMEOUT", "DATEFIRST", "DEADLOCK_PRIORITY",
                                             "LANGUAGE", "DATEFORMAT", "QUERY_GOVERNOR_COST_LIMIT"):
            return ast.SetOption(option=upper[0], value=words[1], options=[upper[0]])
        return ast.SetOption(option=options[0] if options else upper[0], value=value, options=options)

    def begin(self):
        self.next()
        if self.accept_word("TRAN", "TRANSACTION"):
            name = None
            if self.tok.kind in (IDENT, QIDENT) and not self.tok.is_keyword() and self.tok.value.upper() not in _STATEMENT_WORDS:
                name = self.next().value
            return ast.BeginTran(name=name)
        if self.is_word("DISTRIBUTED"):
            raise self.error()
        stmts = []
        while not self.is_word("END"):
            if self.tok.kind == EOF:
                raise self.error()
            if self.accept_op(";"):
                continue
            stmts.append(self.statement())
        self.next()
        return ast.Block(statements=stmts)

    def declare(self):
        self.next()
        variables = []
        while True:
            t = self.next()
            if t.kind != VAR:
                raise self.error(t)
            self.accept_word("AS")
            typ = self.type_name()
            expr = None
            if self.accept_op("="):
                expr = self.expression()
            variables.append((t.value, typ, expr))
            if not self.accept_op(","):
                break
        return ast.Declare(variables=variables)
