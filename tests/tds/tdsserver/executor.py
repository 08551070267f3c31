# Statement execution for one session: the session's state (current database,
# variables, SET options, transaction) and the running of each parsed
# statement, writing result sets, counts and messages into the reply. DDL and
# DML live in ddl.py and dml.py; system procedures in procedures.py.
import decimal
import struct

from . import catalog
from . import errors
from . import parser
from . import query
from . import sqltypes
from . import syntax as ast
from . import tokens
from .catalog import Transaction
from .evaluate import Compiler, Scope
from .sqltypes import NStr, SqlType

INT = SqlType("int")



class _Return(Exception):
    """RETURN: the rest of the batch does not run."""


class _Abort(Exception):
    """A batch-aborting error inside a block or loop, already reported."""


class _Break(Exception):
    pass


class _Continue(Exception):
    pass


LOOP_LIMIT = 10_000_000

class Session:
    def __init__(self, server, database, user, spid, storage=None):
        self.server = server
        self.database = database
        self.user = user
        self.spid = spid
        self.storage = storage
        self.variables = {}
        self.trancount = 0
        self.transaction = None
        self.implicit_transactions = False
        self.nocount = False
        self.rowcount = 0
        self.last_identity = None
        self.identity_insert = None  # (database, table) with SET IDENTITY_INSERT ON
        self.error_number = 0
        self.view_depth = 0
        self.prepared = {}
        self.next_handle = 1
        self.textsize = 2147483647
        self.xact_abort = False
        self.pending_bulk = None  # where the next bulk-load message goes (after INSERT BULK)
        self.fmtonly = False      # SET FMTONLY ON: result sets without rows, nothing changed
        self.module_schema = None  # the schema of the view being bound or run
        self.tagged_source = None  # the FROM entry an UPDATE/DELETE ... FROM changes
        self.cte_stack = []       # common table expressions of the queries running
        self.outer_stack = []  # (scope, row) of the queries enclosing a running subquery

    # --- names ---------------------------------------------------------------
    def database_for(self, name):
        if name.database:
            db = self.server.database(name.database)
            if db is None:
                raise errors.SqlError(2702, "Database '%s' does not exist." % name.database, 16, 1, True)
            return db
        return self.database

    def find_object(self, db, name):
        if name.schema is None and self.module_schema is not None:
            # inside a view an unqualified name is looked up in the view's schema first
            found = db.find(self.module_schema, name.name)
            if found is not None:
                return found
        return db.find(name.schema or "dbo", name.name)

    def database_of(self, obj):
        for db in self.server.databases.values():
            if db.objects.get(catalog.key(obj.schema, obj.name)) is obj:
                return db
        return self.database

    def lookup_object_text(self, text):
        try:
            from .parse_expr import Cursor
            from . import lexer
            c = Cursor(lexer.tokenize(text), text)
            name = c.object_name()
        except Exception:
            return None
        try:
            db = self.database_for(name)
        except errors.SqlError:
            return None
        return self.find_object(db, name)

    def view_columns(self, view):
        try:
            cols, _ = query.run_view(self, view)
        except errors.SqlError:
            return []
        return [catalog.Column(c.name, c.type, c.nullable) for c in cols]

    def global_variable(self, name):
        n = name.upper()
        table = {
            "@@TRANCOUNT": (lambda: self.trancount, INT),
            "@@ROWCOUNT": (lambda: self.rowcount, INT),
            "@@IDENTITY": (lambda: None if self.last_identity is None else decimal.Decimal(self.last_identity), SqlType("numeric", 0, 38, 0)),
            "@@SPID": (lambda: self.spid, SqlType("smallint")),
            "@@ERROR": (lambda: self.error_number, INT),
            "@@VERSION": (lambda: NStr("Microsoft SQL Server 2022 (RTM-CU12) (KB5033663) - 16.0.4218.1 (X64) \n\tFerrolink test server\n"), SqlType("nvarchar", 300)),
            "@@SERVERNAME": (lambda: NStr(tokens.SERVER_NAME), SqlType("nvarchar", 128)),
            "@@SERVICENAME": (lambda: NStr("MSSQLSERVER"), SqlType("nvarchar", 128)),
            "@@LANGUAGE": (lambda: NStr("us_english"), SqlType("nvarchar", 128)),
            "@@MAX_PRECISION": (lambda: 38, SqlType("tinyint")),
            "@@TEXTSIZE": (lambda: self.textsize, INT),
            "@@DATEFIRST": (lambda: 7, SqlType("tinyint")),
            "@@OPTIONS": (lambda: 5496, INT),
            "@@LOCK_TIMEOUT": (lambda: -1, INT),
            "@@MICROSOFTVERSION": (lambda: 268439642, INT),
            "@@ROUND_TRIPS": (lambda: self.server.round_trips, INT),
        }
        if n not in table:
            raise errors.SqlError(137, 'Must declare the scalar variable "%s".' % name, 15, 2, True)
        f, t = table[n]
        return (lambda row: f()), t

    # --- transactions ----------------------------------------------------------
    def tran_for_write(self, reply):
        """The undo log to record a change in, starting an implicit transaction if on."""
        if self.trancount == 0 and self.implicit_transactions:
            self.begin(reply)
        return self.transaction

    def begin(self, reply):
        self.trancount += 1
        if self.trancount == 1:
            self.transaction = Transaction()
            if reply is not None:
                reply.env_bytes(tokens.ENV_BEGIN_TRAN, self.descriptor(), b"")

    def descriptor(self):
        return struct.pack("<Q", 0x10000 + self.spid)

    def commit(self, reply):
        if self.trancount == 0:
            raise errors.SqlError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16, 1)
        self.trancount -= 1
        if self.trancount == 0:
            for db in self.transaction.databases:
                db.dirty = True
            self.transaction = None
            if reply is not None:
                reply.env_bytes(tokens.ENV_COMMIT_TRAN, b"", self.descriptor())

    def rollback(self, reply):
        if self.trancount == 0:
            raise errors.SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16, 1)
        self.transaction.rollback()
        self.transaction = None
        self.trancount = 0
        if reply is not None:
            reply.env_bytes(tokens.ENV_ROLLBACK_TRAN, b"", self.descriptor())

    def touch_name(self, reply, db, k):
        t = self.tran_for_write(reply)
        if t is not None:
            t.touch_name(db, k)
        db.dirty = True

    def touch_object(self, reply, db, obj):
        t = self.tran_for_write(reply)
        if t is not None:
            t.touch_object(db, obj)
        db.dirty = True

    # --- running -----------------------------------------------------------------
    def execute_batch(self, sql, reply):
        with decimal.localcontext(sqltypes.EXACT):  # 38-digit numerics stay exact
            try:
                statements = parser.parse_batch(sql)
            except errors.SqlError as e:
                self.error_number = e.number
                reply.error(e)
                return
            self.run_statements(statements, reply)

    def run_statements(self, statements, reply):
        """Runs statements in order; False when a batch-aborting error stopped them."""
        for st in statements:
            try:
                if not self.run_statement(st, reply):
                    return False
            except _Return:  # RETURN ends the batch (or procedure) quietly
                return True
            except _Abort:
                return False
            except (_Break, _Continue):  # outside a loop they end nothing more
                continue
        return True

    def run_inner(self, st, reply):
        """A statement inside BEGIN...END or a loop: its error is reported and the
        block goes on, unless the error ends the batch."""
        if not self.run_statement(st, reply):
            raise _Abort()

    def run_statement(self, st, reply):
        try:
            self.dispatch(st, reply)
            self.error_number = 0
            return True
        except errors.SqlError as e:
            self.error_number = e.number
            reply.error(e)
            reply.done(0, tokens.CMD_OTHER)
            if self.xact_abort and self.trancount:
                self.rollback(reply)
                return False
            if e.batch_abort and getattr(e, "rolls_back", False) and self.trancount:
                # a conversion error ends the batch and the transaction alike
                self.rollback(reply)
            return not e.batch_abort

    def dispatch(self, st, reply):
        kind = type(st).__name__
        from . import ddl, dml, procedures
        if self.fmtonly and kind not in ("Select", "Union", "SetOption", "Use", "Declare"):
            return  # only the shape of result sets is asked for
        if kind == "Select" and getattr(st, "into", None) is not None:
            from . import ddl
            n = ddl.select_into(self, st, reply)
            self._count(reply, n, tokens.CMD_SELECT)
        elif kind == "Select" or kind == "Union":
            cols, rows = query.run_select(self, st, max_rows=0 if self.fmtonly else None)
            self.rowcount = len(rows)
            reply.result(cols, rows)
        elif kind == "Insert":
            n = dml.insert(self, st, reply)
            if getattr(st, "output", None):
                cols, rows = st.output_result
                st.output_result = None
                self.rowcount = n
                reply.result(cols, rows, cmd=tokens.CMD_INSERT)
            else:
                self._count(reply, n, tokens.CMD_INSERT)
        elif kind == "Update":
            n = dml.update(self, st, reply)
            self._count(reply, n, tokens.CMD_UPDATE)
        elif kind == "Delete":
            n = dml.delete(self, st, reply)
            self._count(reply, n, tokens.CMD_DELETE)
        elif kind in ("CreateTable", "CreateView", "CreateDatabase", "CreateSchema", "Drop", "AlterDropColumn",
                      "AlterAddColumn", "Truncate", "TransferObject", "CreateIndex", "DropIndex",
                      "AlterAddConstraint", "AlterDropConstraint", "AlterColumn", "AlterCheckConstraint"):
            getattr(ddl, kind)(self, st, reply)
            reply.done(0)
        elif kind in ("SetIdentityInsert", "CheckIdent"):
            getattr(ddl, kind)(self, st, reply)
        elif kind == "InsertBulk":
            from . import bulkcopy
            bulkcopy.prepare(self, st, reply)
        elif kind == "ExecText":
            text = self.scalar(st.expr)
            if text is not None:
                inner = parser.parse_batch(str(sqltypes.convert(text, SqlType("nvarchar", -1), explicit=True)))
                self.run_statements(inner, reply)
        elif kind == "Exec":
            procedures.call(self, st, reply)
        elif kind == "Use":
            self.use(st.database, reply)
        elif kind == "SetOption":
            self.set_option(st)
        elif kind == "BeginTran":
            self.begin(reply)
            reply.done(0)
        elif kind == "CommitTran":
            self.commit(reply)
            reply.done(0)
        elif kind == "RollbackTran":
            name = getattr(st, "name", None)
            if name and self.trancount and self.transaction.rollback_to(name):
                pass  # back to the savepoint; the transaction goes on
            else:
                self.rollback(reply)
            reply.done(0)
        elif kind == "SaveTran":
            if self.trancount == 0:
                raise errors.SqlError(628, "Cannot issue SAVE TRANSACTION when there is no BEGIN TRANSACTION.", 16, 1)
            self.transaction.save(st.name)
            reply.done(0)
        elif kind == "Declare":
            for name, typ, expr in st.variables:
                value = None
                if expr is not None:
                    value = sqltypes.convert(self.scalar(expr), typ)
                self.variables[name.lower()] = [typ, value]
        elif kind == "SetVariable":
            key = st.name.lower()
            if key not in self.variables:
                raise errors.SqlError(137, 'Must declare the scalar variable "%s".' % st.name, 15, 2, True)
            self.variables[key][1] = sqltypes.convert(self.scalar(st.expr), self.variables[key][0])
        elif kind == "If":
            cond = Compiler(Scope([]), self, subquery=lambda s: query.run_select(self, s)[1]).compile(st.condition)[0](())
            if cond is True:
                self.dispatch(st.then, reply)
            elif st.otherwise is not None:
                self.dispatch(st.otherwise, reply)
        elif kind == "Block":
            for inner in st.statements:
                self.run_inner(inner, reply)
        elif kind == "While":
            test = Compiler(Scope([]), self, subquery=lambda s: query.run_select(self, s)[1]).compile(st.condition)[0]
            rounds = 0
            while test(()) is True:
                rounds += 1
                if rounds > LOOP_LIMIT:
                    raise errors.SqlError(50000, "The test server stops a WHILE loop after %d rounds." % LOOP_LIMIT, 16, 1, True)
                try:
                    self.run_inner(st.body, reply)
                except _Break:
                    break
                except _Continue:
                    continue
        elif kind == "Break":
            raise _Break()
        elif kind == "Continue":
            raise _Continue()
        elif kind == "Print":
            v = self.scalar(st.expr)
            reply.info(0, "" if v is None else str(sqltypes.convert(v, SqlType("nvarchar", 4000), explicit=True)), 1, 0)
        elif kind == "Empty":
            pass
        elif kind == "Return":
            raise _Return()
        else:
            raise errors.syntax_near(kind)

    def _count(self, reply, n, cmd):
        self.rowcount = n
        reply.done(n, cmd, count=not self.nocount)

    def scalar(self, expr):
        f, _ = Compiler(Scope([]), self, subquery=lambda s: query.run_select(self, s)[1]).compile(expr)
        return f(())

    def use(self, name, reply):
        db = self.server.database(name)
        if db is None:
            raise errors.SqlError(911, "Database '%s' does not exist. Make sure that the name is entered correctly." % name, 16, 1)
        old = self.database.name
        self.database = db
        reply.env_text(tokens.ENV_DATABASE, db.name, old)
        reply.info(5701, "Changed database context to '%s'." % db.name, 1, 0)

    def set_option(self, st):
        opt = st.option.upper()
        value = st.value.upper() if isinstance(st.value, str) else st.value
        options = getattr(st, "options", [opt]) or [opt]
        for o in options:
            if o == "IMPLICIT_TRANSACTIONS":
                self.implicit_transactions = value == "ON"
            elif o == "NOCOUNT":
                self.nocount = value == "ON"
            elif o == "XACT_ABORT":
                self.xact_abort = value == "ON"
            elif o == "FMTONLY":
                self.fmtonly = value == "ON"
            elif o == "TEXTSIZE":
                try:
                    self.textsize = int(st.value)
                except ValueError:
                    pass
