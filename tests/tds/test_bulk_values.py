# Unit tests of the bulk INSERT fast path: what it takes, what it leaves to
# the general parser, and that both give the same rows.
import decimal
import unittest

from tdsserver import bulk_values, catalog, executor, reply, tokens
from tdsserver.parser import parse_batch
from tdsserver.sqltypes import NStr


class FastPath(unittest.TestCase):
    def test_literal_rows_are_taken(self):
        node, end = bulk_values.try_parse("INSERT INTO [dbo].[T] ([a],[b c]) VALUES (1,N'x''y'),(NULL,-2.5E+00);", 0)
        self.assertEqual(node.table.plain, "dbo.T")
        self.assertEqual(node.columns, ["a", "b c"])
        self.assertEqual(node.rows, [[1, NStr("x'y")], [None, -2.5]])

    def test_cast_literals_are_taken(self):
        node, _ = bulk_values.try_parse("INSERT INTO T (a) VALUES (CAST('2013-01-02T03:04:05.0000000' AS datetime2(7)))", 0)
        self.assertEqual(node.rows[0][0].value().text(7), "2013-01-02 03:04:05.0000000")

    def test_every_literal_form_of_the_odbc_bulk_inserter_is_taken(self):
        # the forms platform/odbc/odbc_sql_literals writes, statements joined by ";\n"
        row = ("(NULL, 1, -42, 9223372036854775807, -1.25E+02, 5E-324, -12.3456, N'O''Brien', 0x, 0xCAFE, "
               "CAST('2013-01-02T03:04:05.1234567' AS datetime2(7)), "
               "CAST('2013-01-02T03:04:05.1234567+02:00' AS datetimeoffset(7)), "
               "CAST('6F9619FF-8B86-D011-B42D-00C04FC964FF' AS uniqueidentifier))")
        sql = "INSERT INTO [T] ([a]) VALUES %s, %s;\nINSERT INTO [T] ([a]) VALUES %s" % (row, row, row)
        node, end = bulk_values.try_parse(sql, 0)
        self.assertEqual(len(node.rows), 2)
        values = node.rows[0]
        self.assertEqual(values[:8], [None, 1, -42, decimal.Decimal(2**63 - 1), -125.0, 5e-324,
                                      decimal.Decimal("-12.3456"), NStr("O'Brien")])
        self.assertEqual(values[8:10], [b"", b"\xca\xfe"])
        self.assertEqual([v.value().text(7) for v in values[10:12]],
                         ["2013-01-02 03:04:05.1234567", "2013-01-02 03:04:05.1234567 +02:00"])
        self.assertEqual(str(values[12].value()), "6f9619ff-8b86-d011-b42d-00c04fc964ff")
        second, _ = bulk_values.try_parse(sql, end)
        self.assertEqual(len(second.rows), 1)

    def test_the_guard_between_bulk_inserts_keeps_the_batch_on_the_fast_path(self):
        sql = "INSERT INTO [T] ([a]) VALUES (1);\nIF @@ERROR <> 0 RETURN;\nINSERT INTO [T] ([a]) VALUES (2)"
        node, end = bulk_values.try_parse(sql, 0)
        guard, end = bulk_values.try_parse_guard(sql, end)
        self.assertEqual(type(guard.then).__name__, "Return")
        self.assertEqual(bulk_values.try_parse(sql, end)[0].rows, [[2]])
        self.assertEqual([type(s).__name__ for s in parse_batch(sql)], ["Insert", "If", "Insert"])
        self.assertIsNone(bulk_values.try_parse_guard("IF @@ERROR <> 1 RETURN", 0))

    def test_expressions_go_to_the_general_parser(self):
        self.assertIsNone(bulk_values.try_parse("INSERT INTO T (a) VALUES (1+1)", 0))
        self.assertIsNone(bulk_values.try_parse("INSERT INTO T SELECT 1", 0))

    def test_mixed_batch_keeps_statement_order(self):
        st = parse_batch("INSERT INTO T (a) VALUES (1); SELECT 2; INSERT INTO T (a) VALUES (3)")
        self.assertEqual([type(s).__name__ for s in st], ["Insert", "Select", "Insert"])


class SameRowsEitherWay(unittest.TestCase):
    def run_batch(self, session, sql):
        r = reply.Reply(tokens.TDS74)
        session.execute_batch(sql, r)
        return r

    def test_fast_and_general_paths_store_the_same_values(self):
        srv = catalog.Server()
        db = srv.add_database("master")
        s = executor.Session(srv, db, "u", 51)
        self.run_batch(s, "CREATE TABLE T (a INT, b NUMERIC(10,2), c VARCHAR(5), d DATETIME, e FLOAT)")
        self.run_batch(s, "INSERT INTO T (a,b,c,d,e) VALUES (1, 2.345, N'Żx', '2013-01-02 03:04:05.001', 1.5E+00)")
        self.run_batch(s, "INSERT INTO T (a,b,c,d,e) VALUES (1+0, 2.345, N'Żx', '2013-01-02 03:04:05.001', 1.5E+00)")
        rows = db.find("dbo", "T").rows
        self.assertEqual(rows[0], rows[1])
        self.assertEqual(rows[0][1], decimal.Decimal("2.35"))
        self.assertEqual(rows[0][2], "?x")


class StoppingAfterAFailedStatement(unittest.TestCase):
    run_batch = SameRowsEitherWay.run_batch

    def test_return_after_a_failed_insert_ends_the_batch(self):
        # what the ODBC bulk inserter puts between its INSERT statements
        srv = catalog.Server()
        db = srv.add_database("master")
        s = executor.Session(srv, db, "u", 51)
        self.run_batch(s, "CREATE TABLE E (v VARCHAR(2))")
        guard = ";\nIF @@ERROR <> 0 RETURN;\n"
        self.run_batch(s, guard.join(["INSERT INTO [E] ([v]) VALUES (N'a'), (N'b')",
                                      "INSERT INTO [E] ([v]) VALUES (N'c'), (N'too long')",
                                      "INSERT INTO [E] ([v]) VALUES (N'd')"]))
        self.assertEqual(db.find("dbo", "E").rows, [("a",), ("b",)])
        self.run_batch(s, "INSERT INTO [E] ([v]) VALUES (N'e')" + guard + "INSERT INTO [E] ([v]) VALUES (N'f')")
        self.assertEqual(len(db.find("dbo", "E").rows), 4)
        self.run_batch(s, "RETURN; INSERT INTO [E] ([v]) VALUES (N'g')")
        self.assertEqual(len(db.find("dbo", "E").rows), 4)


if __name__ == "__main__":
    unittest.main()
