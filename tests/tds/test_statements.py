# Unit tests of statement execution without the network: a session runs
# batches against an in-memory server and a recording reply keeps what it
# sent (result sets, counts, errors and messages).
import decimal
import tempfile
import unittest

from tdsserver import catalog, executor, procedures, reply, storage, tokens
from tdsserver.sqltypes import NStr


class RecordingReply(reply.Reply):
    def __init__(self):
        super().__init__(tokens.TDS74)
        self.results = []
        self.errors = []
        self.infos = []
        self.counts = []

    def result(self, columns, rows, nocount=False):
        self.results.append(([c.name for c in columns], [c.type.declaration() for c in columns], rows))
        super().result(columns, rows, nocount)

    def error(self, err):
        self.errors.append((err.number, err.text))
        super().error(err)

    def info(self, number, text, state=1, severity=0):
        self.infos.append((number, text))
        super().info(number, text, state, severity)

    def done(self, rows=0, cmd=tokens.CMD_OTHER, count=False):
        if count and cmd != tokens.CMD_SELECT:
            self.counts.append(rows)
        super().done(rows, cmd, count)


class Base(unittest.TestCase):
    def setUp(self):
        self.server = catalog.Server()
        self.db = self.server.add_database("master")
        self.session = executor.Session(self.server, self.db, "u", 51)

    def run_sql(self, sql):
        r = RecordingReply()
        self.session.execute_batch(sql, r)
        r.finish()
        return r

    def ok(self, sql):
        r = self.run_sql(sql)
        self.assertEqual(r.errors, [], sql)
        return r

    def rows(self, sql):
        return self.ok(sql).results[-1][2]

    def error(self, sql):
        r = self.run_sql(sql)
        self.assertTrue(r.errors, "no error from " + sql)
        return r.errors[0]


class TablesAndSchemas(Base):
    def test_schema_qualified_and_bracketed_names(self):
        self.ok("CREATE SCHEMA sales")
        self.ok("CREATE TABLE sales.[Big Leads] ([Id] INT NOT NULL, [x y] NVARCHAR(5) NULL)")
        self.ok("INSERT INTO [sales].[Big Leads] ([Id],[x y]) VALUES (1, N'a')")
        self.assertEqual(self.rows("SELECT * FROM sales.[Big Leads]"), [(1, "a")])
        self.assertEqual(self.error("SELECT * FROM [Big Leads]"), (208, "Invalid object name 'Big Leads'."))
        self.assertEqual(self.error("CREATE TABLE nope.T (a INT)")[0], 2760)

    def test_same_name_in_two_schemas(self):
        self.ok("CREATE SCHEMA sales; ")
        self.ok("CREATE TABLE T (a INT); CREATE TABLE sales.T (b INT)")
        self.assertEqual(self.rows("SELECT * FROM sales.T"), [])

    def test_every_customization_type_creates(self):
        types = ["bigint", "Binary (50)", "Bit", "Char (10)", "DateTime", "decimal(18, 0)", "Float", "Image", "int",
                 "Money", "nchar (10)", "ntext", "numeric(18, 0)", "nvarchar (50)", "Real", "smalldatetime", "SmallInt",
                 "smallmoney", "sql_variant", "Text", "TimeStamp", "tinyint", "uniqueidentifier", "VarBinary (50)",
                 "VarChar (50)", "xml", "VARCHAR(2000)", "NVARCHAR(MAX)", "DATE", "TIME", "DATETIME2", "DATETIMEOFFSET"]
        cols = ",".join("[c%d] %s" % (i, t) for i, t in enumerate(types))
        self.ok("CREATE TABLE AllTypes ( [tempid0] INT NOT NULL,%s)" % cols)
        names, decls, rows = self.ok("SELECT top 1 * FROM [AllTypes]").results[0]
        self.assertEqual(len(names), len(types) + 1)
        self.assertEqual(decls[1:7], ["bigint", "binary(50)", "bit", "char(10)", "datetime", "decimal(18,0)"])

    def test_create_drop_errors(self):
        self.ok("CREATE TABLE T (a INT)")
        self.assertEqual(self.error("CREATE TABLE [T] (a INT)"), (2714, "There is already an object named 'T' in the database."))
        self.assertEqual(self.error("CREATE TABLE U (a INT, A INT)")[0], 2705)
        self.assertEqual(self.error("DROP TABLE dbo.Nope"),
                         (3701, "Cannot drop the table 'dbo.Nope', because it does not exist or you do not have permission."))
        self.assertEqual(self.error("DROP VIEW T"),
                         (3705, "Cannot use DROP VIEW with 'T' because 'T' is a table. Use DROP TABLE."))
        self.assertEqual(self.error("CREATE TABLE W (a INT, b MEMO)"),
                         (2715, "Column, parameter, or variable #2: Cannot find data type MEMO."))
        self.assertEqual(self.error("CREATE TABLE W ( [tempid0] INT NOT NULL,[c] )"), (102, "Incorrect syntax near ')'."))
        self.assertEqual(self.error("CREATE TABLE W ([Memo] VARCHAR(9000))"),
                         (131, "The size (9000) given to the column 'Memo' exceeds the maximum allowed for any data type (8000)."))

    def test_syntax_error_runs_nothing_of_the_batch(self):
        r = self.run_sql("CREATE TABLE T (a INT); SELECT FROM")
        self.assertEqual(r.errors[0][0], 156)
        self.assertIsNone(self.db.find("dbo", "T"))


class Inserting(Base):
    def setUp(self):
        super().setUp()
        self.ok("CREATE TABLE T (id INT NOT NULL, name VARCHAR(5), amount NUMERIC, flag BIT, at DATETIME)")

    def test_counts_and_values(self):
        r = self.ok("INSERT INTO T (id, name, amount, flag, at) VALUES (1, 'a', 2.5, 'true', '2000-01-01'),(2, NULL, -2.5, 0, NULL)")
        self.assertEqual(r.counts, [2])
        rows = self.rows("SELECT id, amount, flag FROM T ORDER BY id")
        self.assertEqual(rows, [(1, decimal.Decimal(3), 1), (2, decimal.Decimal(-3), 0)])

    def test_statement_is_all_or_nothing(self):
        self.assertEqual(self.error("INSERT INTO T (id, name) VALUES (1, 'ok'), (2, 'toolong')")[0], 8152)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM T"), [(0,)])

    def test_null_into_not_null(self):
        self.assertEqual(self.error("INSERT INTO T (name) VALUES ('a')"),
                         (515, "Cannot insert the value NULL into column 'id', table 'master.dbo.T'; column does not allow nulls. INSERT fails."))

    def test_conversion_error_aborts_the_rest_of_the_batch(self):
        r = self.run_sql("INSERT INTO T (id) VALUES ('x'); INSERT INTO T (id) VALUES (5)")
        self.assertEqual(r.errors[0][0], 245)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM T"), [(0,)])

    def test_statement_error_lets_the_batch_go_on(self):
        r = self.run_sql("INSERT INTO T (id, name) VALUES (1, 'toolong'); INSERT INTO T (id) VALUES (5)")
        self.assertEqual(r.errors[0][0], 8152)
        self.assertEqual(self.rows("SELECT id FROM T"), [(5,)])

    def test_wrong_value_count(self):
        self.assertEqual(self.error("INSERT INTO T VALUES (1)")[0], 213)
        self.assertEqual(self.error("INSERT INTO T (id, name) VALUES (1)")[0], 109)
        self.assertEqual(self.error("INSERT INTO T (zz) VALUES (1)"), (207, "Invalid column name 'zz'."))

    def test_select_where_and_top(self):
        self.ok("INSERT INTO T (id) VALUES (1),(2),(3)")
        self.assertEqual(self.rows("select * from T where id=0"), [])
        names, _, _ = self.ok("select * from T where id=0").results[0]
        self.assertEqual(names, ["id", "name", "amount", "flag", "at"])
        self.assertEqual(self.rows("SELECT TOP 2 id FROM T ORDER BY id DESC"), [(3,), (2,)])
        self.assertEqual(self.rows("SELECT COUNT(*) FROM (SELECT * FROM T WHERE id > 1) AS c"), [(2,)])


class ChangingRows(Base):
    def setUp(self):
        super().setUp()
        self.ok("CREATE TABLE T (id INT IDENTITY(1,1) NOT NULL, name NVARCHAR(10) NOT NULL, PRIMARY KEY (id))")
        self.ok("INSERT INTO T (name) VALUES (N'a'), (N'b'), (N'c')")

    def test_identity_numbers_rows_and_refuses_explicit_values(self):
        self.assertEqual(self.rows("SELECT id FROM T"), [(1,), (2,), (3,)])
        self.assertEqual(self.rows("SELECT @@IDENTITY"), [(3,)])
        self.assertEqual(self.error("INSERT INTO T (id, name) VALUES (9, N'x')")[0], 544)

    def test_update_and_delete_count_their_rows(self):
        self.assertEqual(self.ok("UPDATE T SET name = name + N'!' WHERE id >= 2").counts, [2])
        self.assertEqual(self.rows("SELECT name FROM T WHERE id = 3"), [("c!",)])
        self.assertEqual(self.error("UPDATE T SET name = NULL")[0], 515)
        self.assertEqual(self.ok("DELETE FROM T WHERE name LIKE N'%!'").counts, [2])
        self.assertEqual(self.rows("SELECT COUNT(*) FROM T"), [(1,)])

    def test_insert_select_copies_rows(self):
        self.ok("CREATE TABLE U (n NVARCHAR(10))")
        self.assertEqual(self.ok("INSERT INTO U (n) SELECT name FROM T WHERE id < 3").counts, [2])
        self.assertEqual(self.rows("SELECT n FROM U ORDER BY n DESC"), [("b",), ("a",)])


class ViewsAndRenames(Base):
    def setUp(self):
        super().setUp()
        self.ok("CREATE TABLE Orders (Id INT, Total MONEY)")
        self.ok("INSERT INTO Orders (Id, Total) VALUES (1, 50), (2, 150)")

    def test_view_runs_its_select_each_time(self):
        self.ok("CREATE VIEW [Big Orders] AS SELECT * FROM Orders WHERE Total > 100;")
        self.assertEqual(len(self.rows("SELECT * FROM [Big Orders]")), 1)
        self.ok("INSERT INTO Orders (Id, Total) VALUES (3, 500)")
        self.assertEqual(len(self.rows("SELECT * FROM [Big Orders]")), 2)

    def test_access_syntax_fails_like_sql_server(self):
        self.assertEqual(self.error("CREATE VIEW V1 AS SELECT DISTINCTROW Id FROM Orders;")[0], 207)
        # Access's Nz is unknown to SQL Server; FORMAT exists there, and a view
        # of an unnamed expression fails for want of a column name
        self.assertEqual(self.error("CREATE VIEW V2 AS SELECT Nz(Total, 0) FROM Orders;")[0], 195)
        self.assertEqual(self.error("CREATE VIEW V2 AS SELECT Format(Total, 'x') FROM Orders;")[0], 4511)
        self.assertEqual(self.error("CREATE VIEW V3 AS SELECT * FROM Orders WHERE Id = #1/1/2000#;")[0], 102)
        self.assertEqual(self.error("CREATE VIEW V4 AS SELECT Total & ' EUR' FROM Orders;")[0], 402)

    def test_view_must_start_its_batch(self):
        self.assertEqual(self.error("SELECT 1; CREATE VIEW V AS SELECT * FROM Orders")[0], 111)

    def test_rename_object_and_column(self):
        r = self.ok("sp_rename 'Orders', 'Orders2'")
        self.assertIn((15477, "Caution: Changing any part of an object name could break scripts and stored procedures."), r.infos)
        self.ok("EXEC sp_rename N'Orders2.Total', N'2013', 'COLUMN'")
        names, _, _ = self.ok("SELECT * FROM Orders2").results[0]
        self.assertEqual(names, ["Id", "2013"])
        self.assertEqual(self.error("sp_rename 'Nope', 'X'"),
                         (15248, "Either the parameter @objname is ambiguous or the claimed @objtype ((null)) is wrong."))
        self.assertEqual(self.error("sp_rename N'Orders2.Nope', N'X', 'COLUMN'"),
                         (15248, "Either the parameter @objname is ambiguous or the claimed @objtype (COLUMN) is wrong."))

    def test_alter_table_drop_column(self):
        self.ok("ALTER TABLE Orders DROP COLUMN Total")
        self.assertEqual(self.rows("SELECT * FROM Orders"), [(1,), (2,)])
        self.assertEqual(self.error("ALTER TABLE Orders DROP COLUMN Id")[0], 4923)


class Variants(Base):
    def test_sql_variant_keeps_the_type_of_what_was_stored(self):
        self.ok("CREATE TABLE V (v SQL_VARIANT)")
        self.ok("INSERT INTO V (v) VALUES (CAST('2013-01-02' AS datetime)), (N'x'), (1.5)")
        types = [row[0].type.name for row in self.db.find("dbo", "V").rows]
        self.assertEqual(types[:3], ["datetime", "nvarchar", "numeric"])


class Transactions(Base):
    def test_rollback_restores_rows_and_objects(self):
        self.ok("CREATE TABLE T (a INT); INSERT INTO T (a) VALUES (1)")
        self.ok("BEGIN TRAN; INSERT INTO T (a) VALUES (2); DROP TABLE T; CREATE TABLE U (b INT)")
        self.assertIsNone(self.db.find("dbo", "T"))
        self.ok("ROLLBACK")
        self.assertEqual(self.rows("SELECT a FROM T"), [(1,)])
        self.assertIsNone(self.db.find("dbo", "U"))
        self.assertEqual(self.error("COMMIT")[0], 3902)

    def test_implicit_transactions_start_on_write(self):
        self.ok("CREATE TABLE T (a INT)")
        self.ok("SET IMPLICIT_TRANSACTIONS ON")
        self.ok("INSERT INTO T (a) VALUES (1)")
        self.assertEqual(self.rows("SELECT @@TRANCOUNT"), [(1,)])
        self.ok("IF @@TRANCOUNT > 0 ROLLBACK")
        self.assertEqual(self.rows("SELECT COUNT(*) FROM T"), [(0,)])

    def test_rollback_to_a_savepoint_keeps_the_transaction(self):
        self.ok("CREATE TABLE T (a INT)")
        self.ok("BEGIN TRANSACTION; INSERT INTO T (a) VALUES (1); SAVE TRANSACTION s1; INSERT INTO T (a) VALUES (2); "
                "SAVE TRANSACTION s2; CREATE TABLE U (b INT); INSERT INTO T (a) VALUES (3)")
        self.ok("ROLLBACK TRANSACTION s1")
        self.assertEqual(self.rows("SELECT a, @@TRANCOUNT FROM T"), [(1, 1)])
        self.assertIsNone(self.db.find("dbo", "U"))
        # the savepoint stays: the work after it can be undone again
        self.ok("INSERT INTO T (a) VALUES (4); ROLLBACK TRAN s1; INSERT INTO T (a) VALUES (5); COMMIT")
        self.assertEqual(self.rows("SELECT a FROM T"), [(1,), (5,)])
        self.assertEqual(self.error("SAVE TRANSACTION s1")[0], 628)

    def test_what_a_refused_row_ends_with_xact_abort_off(self):
        # A statement-ending error (NULL into NOT NULL, too long, overflow)
        # undoes the statement alone; a conversion error ends the batch and
        # rolls back the whole transaction.
        self.ok("CREATE TABLE T (a INT NOT NULL, b VARCHAR(3), c TINYINT)")
        self.ok("BEGIN TRAN; INSERT INTO T VALUES (1, 'x', 1)")
        r = self.run_sql("INSERT INTO T VALUES (2, 'x', 1), (NULL, 'x', 1); INSERT INTO T VALUES (3, 'long', 1); "
                         "INSERT INTO T VALUES (4, 'x', 300); INSERT INTO T VALUES (5, 'x', 1)")
        self.assertEqual([n for n, _ in r.errors], [515, 8152, 220])
        self.assertEqual(self.rows("SELECT a, @@TRANCOUNT FROM T"), [(1, 1), (5, 1)])
        r = self.run_sql("INSERT INTO T VALUES ('abc', 'x', 1); INSERT INTO T VALUES (6, 'x', 1)")
        self.assertEqual(r.errors[0], (245, "Conversion failed when converting the varchar value 'abc' to data type int."))
        self.assertEqual(self.rows("SELECT COUNT(*), @@TRANCOUNT FROM T"), [(0, 0)])


class Parameters(Base):
    def test_sp_executesql_binds_by_position_and_name(self):
        self.ok("CREATE TABLE T (a INT, b NVARCHAR(10))")
        r = RecordingReply()
        procedures.run(self.session, "sp_executesql", [
            procedures.Param(None, NStr("INSERT INTO T (a, b) VALUES (@P1, @P2)")),
            procedures.Param(None, NStr("@P1 int,@P2 nvarchar(10)")),
            procedures.Param("@P2", NStr("x")), procedures.Param("@P1", 5)], r)
        self.assertEqual(r.errors, [])
        self.assertEqual(r.counts, [1])
        self.assertEqual(self.rows("SELECT a, b FROM T"), [(5, "x")])

    def test_parameter_that_does_not_fit_its_type_is_8114(self):
        r = RecordingReply()
        procedures.run(self.session, "sp_executesql", [
            procedures.Param(None, NStr("SELECT @P1")), procedures.Param(None, NStr("@P1 int")),
            procedures.Param(None, NStr("abc"))], r)
        self.assertEqual(r.errors, [(8114, "Error converting data type nvarchar to int.")])

    def test_prepared_statement_runs_again_by_handle(self):
        self.ok("CREATE TABLE T (a INT)")
        r = RecordingReply()
        procedures.run(self.session, "sp_prepare", [
            procedures.Param(None, None, None, True), procedures.Param(None, NStr("@P1 int")),
            procedures.Param(None, NStr("INSERT INTO T (a) VALUES (@P1)")), procedures.Param(None, 1)], r)
        handle = max(self.session.prepared)
        for v in (1, 2):
            procedures.run(self.session, "sp_execute", [procedures.Param(None, handle), procedures.Param(None, v)], r)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM T"), [(2,)])
        procedures.run(self.session, "sp_unprepare", [procedures.Param(None, handle)], r)
        r2 = RecordingReply()
        procedures.run(self.session, "sp_execute", [procedures.Param(None, handle), procedures.Param(None, 3)], r2)
        self.assertEqual(r2.errors[0][0], 8179)


class Catalog(Base):
    def test_sp_tables_order_and_kinds(self):
        self.ok("CREATE SCHEMA sales; CREATE TABLE sales.Leads (a INT); CREATE TABLE Orders (a INT)")
        self.ok("CREATE VIEW V AS SELECT * FROM Orders")
        r = RecordingReply()
        procedures.run(self.session, "sp_tables", [], r)
        rows = r.results[0][2]
        kinds = [row[3] for row in rows]
        self.assertEqual(kinds, sorted(kinds))
        user = [(row[1], row[2], row[3]) for row in rows if row[1] in ("dbo", "sales")]
        self.assertEqual(user, [("dbo", "Orders", "TABLE"), ("sales", "Leads", "TABLE"), ("dbo", "V", "VIEW")])
        self.assertEqual(r.results[0][0], ["TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"])

    def test_information_schema_views_query(self):
        self.ok("CREATE TABLE Orders (a INT)")
        self.assertEqual(self.rows("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"),
                         [("Orders",)])


class Persistence(unittest.TestCase):
    def test_a_restarted_server_finds_committed_data(self):
        with tempfile.TemporaryDirectory() as folder:
            store = storage.Storage(folder)
            server = catalog.Server()
            store.load(server)
            s = executor.Session(server, server.database("master"), "u", 51)
            r = RecordingReply()
            s.execute_batch("CREATE DATABASE Shop", r)
            s.use("Shop", r)
            s.execute_batch("CREATE TABLE T (a NVARCHAR(5)); INSERT INTO T (a) VALUES (N'Żx')", r)
            s.execute_batch("CREATE VIEW V AS SELECT * FROM T", r)
            self.assertEqual(r.errors, [])
            for db in server.databases.values():
                store.save(db)
            again = catalog.Server()
            store.load(again)
            s2 = executor.Session(again, again.database("shop"), "u", 52)
            r2 = RecordingReply()
            s2.execute_batch("SELECT * FROM V", r2)
            self.assertEqual(r2.results[0][2], [(NStr("Żx"),)])


if __name__ == "__main__":
    unittest.main()
