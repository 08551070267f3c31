# The test server seen through pyodbc and the real FreeTDS driver, held to
# what SQL Server documents: schemas and two-part names, catalog calls, login
# failures, renames, date strings, functions and views.
import datetime
import decimal
import re
import unittest

from running_server import ServerCase, need_pyodbc


def setUpModule():
    need_pyodbc()


def native(error):
    """The SQL Server message numbers in a pyodbc error's text."""
    return [int(n) for n in re.findall(r"\((\d+)\)", str(error))]


class Schemas(ServerCase):
    def setUp(self):
        self.conn = self.server.odbc()
        self.cur = self.conn.cursor()

    def tearDown(self):
        self.conn.close()

    def run_sql(self, *statements):
        for sql in statements:
            self.cur.execute(sql)

    def fails(self, sql, number):
        import pyodbc
        with self.assertRaises(pyodbc.Error, msg=sql) as caught:
            self.cur.execute(sql)
        self.assertIn(number, native(caught.exception), str(caught.exception))
        return str(caught.exception)

    def test_same_name_in_several_schemas_through_two_part_names(self):
        self.run_sql("CREATE DATABASE shop")
        self.run_sql("USE shop")
        self.run_sql("CREATE SCHEMA sales")
        self.run_sql("CREATE SCHEMA hr AUTHORIZATION dbo CREATE TABLE Orders (Staff INT) CREATE VIEW Staff AS SELECT Staff FROM hr.Orders")
        self.run_sql("CREATE TABLE Orders (Id INT, Note NVARCHAR(20))",
                     "CREATE TABLE sales.Orders (Id INT, Amount MONEY)",
                     "INSERT INTO Orders VALUES (1, N'dbo row')",
                     "INSERT INTO sales.Orders (Id, Amount) VALUES (2, 9.5)",
                     "INSERT INTO [hr].[Orders] SELECT Id FROM dbo.Orders",
                     "CREATE VIEW sales.Big AS SELECT * FROM sales.Orders WHERE Amount > 1")
        self.assertEqual(self.cur.execute("SELECT Note FROM Orders").fetchall()[0][0], "dbo row")
        self.assertEqual(self.cur.execute("SELECT Amount FROM sales.Orders").fetchall()[0][0], decimal.Decimal("9.5000"))
        self.assertEqual(self.cur.execute("SELECT Staff FROM hr.Staff").fetchall()[0][0], 1)
        self.assertEqual(tuple(self.cur.execute("SELECT s.Id, d.Id FROM sales.Orders s CROSS JOIN dbo.Orders d").fetchone()), (2, 1))
        self.fails("SELECT * FROM sales.Orders JOIN dbo.Orders ON 1 = 1", 1013)
        self.fails("SELECT * FROM Staff", 208)  # the view lives in hr, not dbo
        self.fails("CREATE SCHEMA sales", 2714)
        self.fails("CREATE TABLE nowhere.T (a INT)", 2760)
        self.fails("SELECT 1 CREATE SCHEMA late", 111)

        # SQLTables lists each object once with its schema; SQLColumns by owner.
        listed = sorted((r.table_schem, r.table_name, r.table_type) for r in self.cur.tables()
                        if r.table_schem not in ("sys", "INFORMATION_SCHEMA"))
        self.assertEqual(listed, [("dbo", "Orders", "TABLE"), ("hr", "Orders", "TABLE"), ("hr", "Staff", "VIEW"),
                                  ("sales", "Big", "VIEW"), ("sales", "Orders", "TABLE")])
        self.assertEqual([r.column_name for r in self.cur.columns(table="Orders", schema="sales")], ["Id", "Amount"])
        # without an owner an exact name means the dbo table, a pattern every schema
        self.assertEqual([r.column_name for r in self.cur.columns(table="Orders")], ["Id", "Note"])
        self.assertEqual(sorted({r.table_schem for r in self.cur.columns(table="Order%")}), ["dbo", "hr", "sales"])
        self.assertEqual(sorted(tuple(r) for r in self.cur.execute(
            "SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'VIEW'").fetchall()),
            [("hr", "Staff"), ("sales", "Big")])
        self.assertEqual([tuple(r) for r in self.cur.execute(
            "SELECT s.name, s.schema_id, SCHEMA_NAME(t.schema_id), OBJECT_SCHEMA_NAME(t.object_id) "
            "FROM sys.tables t JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE s.name = 'sales'").fetchall()],
            [("sales", 5, "sales", "sales")])
        self.assertEqual(tuple(self.cur.execute("SELECT SCHEMA_ID('hr'), SCHEMA_ID('nope'), OBJECT_NAME(OBJECT_ID('hr.Staff'))").fetchone()),
                         (6, None, "Staff"))

        # renames, ALTER, TRUNCATE and DROP keep to their schema
        self.run_sql("EXEC sp_rename 'sales.Orders', 'Sold'",
                     "sp_rename 'sales.Sold.Amount', 'Total', 'COLUMN'",
                     "ALTER TABLE sales.Sold ADD Paid BIT NULL",
                     "UPDATE sales.Sold SET Paid = 1 WHERE Id = 2",
                     "DELETE FROM dbo.Orders WHERE Id = 1")
        self.assertEqual(tuple(self.cur.execute("SELECT Id, Total, Paid FROM sales.Sold").fetchone()), (2, decimal.Decimal("9.5000"), True))
        self.assertEqual(self.cur.execute("SELECT COUNT(*) FROM Orders").fetchone()[0], 0)
        self.fails("SELECT * FROM sales.Orders", 208)
        self.run_sql("TRUNCATE TABLE hr.Orders", "DROP VIEW hr.Staff", "DROP TABLE hr.Orders")
        self.fails("DROP SCHEMA sales", 3729)
        self.run_sql("DROP VIEW sales.Big", "DROP TABLE sales.Sold", "DROP SCHEMA sales", "DROP SCHEMA hr")
        self.fails("DROP TABLE sales.Sold", 3701)
        self.assertEqual(self.cur.execute("SELECT COUNT(*) FROM sys.schemas WHERE name IN ('sales', 'hr')").fetchone()[0], 0)
        self.run_sql("USE master")
