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
        # inside a view an unqualified name means the view's schema first, then dbo
        self.run_sql("CREATE SCHEMA hr AUTHORIZATION dbo CREATE TABLE Orders (Staff INT) CREATE VIEW Staff AS SELECT Staff FROM Orders")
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
        self.fails("SELECT 1 WITH x AS (SELECT 1 AS a) SELECT a FROM x", 319)
        self.run_sql("BEGIN TRANSACTION", "CREATE SCHEMA undone", "ROLLBACK")
        self.assertIsNone(self.cur.execute("SELECT SCHEMA_ID('undone')").fetchone()[0])

        # SQLTables lists each object once with its schema; SQLColumns by owner.
        listed = sorted((r.table_schem, r.table_name, r.table_type) for r in self.cur.tables()
                        if r.table_schem not in ("sys", "INFORMATION_SCHEMA"))
        self.assertEqual(listed, [("dbo", "Orders", "TABLE"), ("hr", "Orders", "TABLE"), ("hr", "Staff", "VIEW"),
                                  ("sales", "Big", "VIEW"), ("sales", "Orders", "TABLE")])
        self.assertEqual([r.column_name for r in self.cur.columns(table="Orders", schema="sales")], ["Id", "Amount"])
        self.run_sql("CREATE TABLE sales.Keyed (A INT NOT NULL, B INT NOT NULL, CONSTRAINT PK_Keyed PRIMARY KEY (B, A))")
        self.assertEqual([(r.column_name, r.key_seq, r.pk_name) for r in self.cur.primaryKeys("Keyed", schema="sales")],
                         [("B", 1, "PK_Keyed"), ("A", 2, "PK_Keyed")])
        self.assertEqual(list(self.cur.primaryKeys("Keyed")), [])  # no owner: dbo
        self.assertEqual([tuple(r) for r in self.cur.execute(
            "SELECT k.COLUMN_NAME, k.ORDINAL_POSITION FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS c "
            "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
            "WHERE c.TABLE_SCHEMA = 'sales' AND c.CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY 2").fetchall()], [("B", 1), ("A", 2)])
        self.run_sql("DROP TABLE sales.Keyed")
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
        self.run_sql("CREATE TABLE Moved (a INT)", "ALTER SCHEMA hr TRANSFER OBJECT::dbo.Moved")
        self.assertEqual(self.cur.execute("SELECT COUNT(*) FROM hr.Moved").fetchone()[0], 0)
        self.fails("ALTER SCHEMA hr TRANSFER dbo.Moved", 15151)
        self.fails("ALTER SCHEMA hr TRANSFER dbo.Orders", 15530)
        self.run_sql("DROP TABLE hr.Moved")
        self.run_sql("TRUNCATE TABLE hr.Orders", "DROP VIEW hr.Staff", "DROP TABLE hr.Orders")
        self.fails("DROP SCHEMA sales", 3729)
        self.run_sql("DROP VIEW sales.Big", "DROP TABLE sales.Sold", "DROP SCHEMA sales", "DROP SCHEMA hr")
        self.fails("DROP TABLE sales.Sold", 3701)
        self.assertEqual(self.cur.execute("SELECT COUNT(*) FROM sys.schemas WHERE name IN ('sales', 'hr')").fetchone()[0], 0)
        self.run_sql("USE master")


class QueriesAndViews(ServerCase):
    """What a translated Access query or a user's view relies on."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.conn = cls.server.odbc()
        cls.cur = cls.conn.cursor()
        cls.cur.execute("CREATE DATABASE q")
        cls.cur.execute("USE q")
        cls.cur.execute("CREATE TABLE [Order Details] (Id INT, Product NVARCHAR(20), Qty INT, Price MONEY, Sold DATETIME)")
        cls.cur.execute("INSERT INTO [Order Details] VALUES (1, N'Tea', 3, 2.5, '01/31/00 10:30:00'), "
                        "(1, N'Coffee', 1, 12.25, '2000-02-29T23:59:59'), (2, N'Tea', 10, 2.5, '19991231')")

    @classmethod
    def tearDownClass(cls):
        cls.conn.close()
        super().tearDownClass()

    def one(self, sql):
        return tuple(self.cur.execute(sql).fetchone())

    def test_unbracketed_name_with_a_blank_renames(self):
        self.cur.execute("CREATE TABLE [Old Lines] (a INT)")
        self.cur.execute("sp_rename 'Old Lines', 'Order Lines'")
        self.assertEqual(self.one("SELECT COUNT(*) FROM [Order Lines]"), (0,))
        self.cur.execute("EXEC sp_rename 'Order Lines.a', 'b c', 'COLUMN'")
        self.assertEqual([r.column_name for r in self.cur.columns(table="Order Lines")], ["b c"])

    def test_us_english_date_strings(self):
        when = datetime.datetime
        self.assertEqual(self.one("SELECT CAST('01/01/00 00:00:00' AS datetime), CAST('12/31/49' AS date), "
                                  "CAST('1/2/50' AS datetime), CAST('2000-01-01T10:00:00' AS datetime2), "
                                  "CAST('20000101' AS datetime), CAST('Feb 3 2001 4:05PM' AS datetime)"),
                         (when(2000, 1, 1), datetime.date(2049, 12, 31), when(1950, 1, 2), when(2000, 1, 1, 10),
                          when(2000, 1, 1), when(2001, 2, 3, 16, 5)))
        self.assertEqual([r[0] for r in self.cur.execute("SELECT Sold FROM [Order Details] ORDER BY Sold").fetchall()],
                         [when(1999, 12, 31), when(2000, 1, 31, 10, 30), when(2000, 2, 29, 23, 59, 59)])
        import pyodbc
        for bad in ("13/01/2000", "01/01/2000T10:00", "2000-02-30"):
            with self.assertRaises(pyodbc.Error) as caught:
                self.cur.execute("SELECT CAST('%s' AS datetime)" % bad)
            self.assertIn(241, native(caught.exception), bad)

    def test_functions_a_view_commonly_uses(self):
        self.assertEqual(self.one(
            "SELECT DATEADD(month, 1, '2000-01-31'), DATEDIFF(day, '2000-01-01', '2000-03-01'), "
            "DATEPART(quarter, '2000-05-01'), DATEPART(weekday, '2026-12-08'), YEAR(Sold), MONTH(Sold), DAY(Sold), "
            "DATENAME(month, Sold), EOMONTH(Sold), DATEFROMPARTS(2000, 2, 29) FROM [Order Details] WHERE Product = 'Coffee'"),
            (datetime.datetime(2000, 2, 29), 60, 2, 3, 2000, 2, 29, "February", datetime.date(2000, 2, 29),
             datetime.date(2000, 2, 29)))
        self.assertEqual(self.one(
            "SELECT ISNULL(NULL, 'x'), COALESCE(NULL, NULL, 3), NULLIF(2, 2), IIF(1 < 2, 'yes', 'no'), "
            "CASE WHEN 1 > 2 THEN 'a' ELSE 'b' END, CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' END, CHOOSE(3, 'a', 'b', 'c'), "
            "TRY_CONVERT(int, 'x'), TRY_CAST('12' AS int)"),
            ("x", 3, None, "yes", "b", "two", "c", None, 12))
        # datetime moves by days; the newer date types do not take numbers
        self.assertEqual(self.one("SELECT Sold + 1, Sold - 0.5, Sold - CAST('2000-01-31' AS datetime) FROM [Order Details] "
                                  "WHERE Product = 'Coffee'"),
                         (datetime.datetime(2000, 3, 1, 23, 59, 59), datetime.datetime(2000, 2, 29, 11, 59, 59),
                          datetime.datetime(1900, 1, 30, 23, 59, 59)))
        import pyodbc
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT CAST('2000-01-01' AS date) + 1")
        self.assertIn(206, native(caught.exception))
        # the result type is the highest of the possible results
        self.assertEqual(self.one("SELECT CASE WHEN 1 = 0 THEN 1 ELSE 2.5 END, COALESCE(NULL, 1, 2.5), IIF(1 = 1, 1, 2.5)"),
                         (decimal.Decimal("2.5"), decimal.Decimal("1.0"), decimal.Decimal("1.0")))
        self.assertEqual(self.one("SELECT COUNT(*) FROM (SELECT '10%' AS t UNION ALL SELECT '105') x WHERE t LIKE '10!%' ESCAPE '!'"), (1,))
        import pyodbc
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("EXEC sp_tables @table_nam = 'x'")
        self.assertIn(8145, native(caught.exception))
        self.assertEqual(self.one(
            "SELECT LEN('ab  '), LEFT('abcd', 2), RIGHT('abcd', 3), SUBSTRING('abcd', 2, 2), CHARINDEX('c', 'abcd'), "
            "REPLACE('a-b-c', '-', '+'), UPPER('a') + LOWER('B'), LTRIM('  x') + RTRIM('y  ') + '|', "
            "SPACE(2) + REPLICATE('ab', 2) + REVERSE('xyz'), 'n' + CAST(5 AS varchar)"),
            (2, "ab", "bcd", "bc", 3, "a+b+c", "Ab", "xy|", "  ababzyx", "n5"))
        self.assertEqual(self.one(
            "SELECT ROUND(2.345, 2), ROUND(2.5, 0), ABS(-3), FLOOR(-2.5), CEILING(2.1), SIGN(-7), SQRT(16.0), "
            "POWER(2, 10), STR(3.14159, 6, 2), STR(12345678901.0)"),
            (decimal.Decimal("2.350"), decimal.Decimal("3.0"), 3, decimal.Decimal("-3"), decimal.Decimal("3"), -1, 4.0,
             1024, "  3.14", "**********"))

    def test_cast_and_convert_styles(self):
        self.assertEqual(self.one(
            "SELECT CONVERT(varchar(10), Sold, 101), CONVERT(varchar(10), Sold, 103), CONVERT(varchar, Sold, 112), "
            "CONVERT(varchar(19), Sold, 120), CONVERT(varchar(23), Sold, 121), CONVERT(char(8), Sold, 108), "
            "CAST(Sold AS varchar(20)), CONVERT(varchar, Price, 1), CAST(Price * 1000 AS varchar), "
            "CAST(1234567.0E0 AS varchar), CONVERT(datetime, '31/01/2000', 103) "
            "FROM [Order Details] WHERE Product = 'Tea' AND Id = 1"),
            ("01/31/2000", "31/01/2000", "20000131", "2000-01-31 10:30:00", "2000-01-31 10:30:00.000", "10:30:00",
             "Jan 31 2000 10:30AM", "2.50", "2500.00", "1.23457e+006", datetime.datetime(2000, 1, 31)))
        # the newer date types as text; CONCAT writes each argument as CAST would
        self.assertEqual(self.one("SELECT CAST(CAST('2000-01-02' AS date) AS varchar), "
                                  "CAST(CAST('2000-01-02 03:04' AS datetime2(2)) AS varchar), CAST(CAST('03:04' AS time(0)) AS varchar), "
                                  "CONCAT(N'at ', Sold, N' for ', Price, N' or ', 1.5E0) FROM [Order Details] WHERE Product = 'Coffee'"),
                         ("2000-01-02", "2000-01-02 03:04:00.00", "03:04:00", "at Feb 29 2000 11:59PM for 12.25 or 1.5"))
        self.assertEqual(self.one("SELECT FORMAT(1234.5, 'N2'), FORMAT(0.256, 'P1'), FORMAT(7, '000'), "
                                  "FORMAT(CAST('2000-01-31' AS date), 'dd.MM.yyyy'), FORMAT(Price, 'C') "
                                  "FROM [Order Details] WHERE Product = 'Coffee'"),
                         ("1,234.50", "25.6%", "007", "31.01.2000", "$12.25"))

    def test_subqueries_top_percent_and_union(self):
        rows = self.cur.execute(
            "SELECT Product, Qty FROM [Order Details] o WHERE Qty = (SELECT MAX(Qty) FROM [Order Details] i "
            "WHERE i.Product = o.Product) ORDER BY Product").fetchall()
        self.assertEqual([tuple(r) for r in rows], [("Coffee", 1), ("Tea", 10)])
        self.assertEqual(self.one("SELECT COUNT(*) FROM [Order Details] o WHERE EXISTS "
                                  "(SELECT 1 FROM [Order Details] i WHERE i.Id = o.Id AND i.Product <> o.Product)"), (2,))
        self.assertEqual([r[0] for r in self.cur.execute(
            "SELECT TOP 50 PERCENT Qty FROM [Order Details] ORDER BY Qty DESC").fetchall()], [10, 3])
        self.assertEqual([r[0] for r in self.cur.execute(
            "SELECT Product FROM [Order Details] UNION SELECT N'Milk' ORDER BY 1").fetchall()], ["Coffee", "Milk", "Tea"])
        # SELECT ... INTO makes a table of the result: NOT NULL kept, except on the outer side of a join
        self.cur.execute("CREATE TABLE Keys (K INT NOT NULL)")
        self.cur.execute("INSERT INTO Keys VALUES (1), (99)")
        self.cur.execute("SELECT k.K, o.Id, o.Qty * 2 AS Twice INTO Joined FROM Keys k LEFT JOIN [Order Details] o ON o.Id = k.K")
        self.assertEqual(self.cur.rowcount, 3)
        self.assertEqual([(r.column_name, r.nullable) for r in self.cur.columns(table="Joined")],
                         [("K", 0), ("Id", 1), ("Twice", 1)])
        self.assertEqual(sorted(tuple(r) for r in self.cur.execute("SELECT K, Twice FROM Joined").fetchall()),
                         [(1, 2), (1, 6), (99, None)])
        # loops, compound assignment, and a block that goes on after a statement's error
        self.cur.execute("CREATE TABLE Numbers (i INT PRIMARY KEY)")
        self.assertEqual(self.one("SET NOCOUNT ON; DECLARE @i INT = 0; WHILE @i < 10 BEGIN SET @i += 1; IF @i = 3 CONTINUE; "
                                  "IF @i > 6 BREAK; INSERT INTO Numbers VALUES (@i) END; SELECT COUNT(*), SUM(i) FROM Numbers"), (5, 18))
        self.cur.execute("SET NOCOUNT OFF")
        import pyodbc
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("BEGIN INSERT INTO Numbers VALUES (1); INSERT INTO Numbers VALUES (100) END")
        self.assertIn(2627, native(caught.exception))
        self.assertEqual(self.one("SELECT MAX(i) FROM Numbers"), (100,))
        # UPDATE and DELETE with a FROM clause change the target named by its alias
        self.cur.execute("UPDATE n SET i = n.i * 10 FROM Numbers n JOIN Keys k ON k.K = n.i")
        self.assertEqual(self.cur.rowcount, 1)
        self.cur.execute("DELETE Numbers FROM Numbers JOIN Joined j ON j.K * 10 = Numbers.i WHERE j.Twice = 2")
        self.assertEqual(self.cur.rowcount, 1)
        self.assertEqual(self.one("SELECT COUNT(*), MIN(i) FROM Numbers"), (5, 2))
        # common table expressions, in a query and in a view; EXEC of a text
        self.cur.execute("CREATE VIEW [Per Product] AS WITH s (p, n) AS (SELECT Product, SUM(Qty) FROM [Order Details] "
                         "GROUP BY Product) SELECT p, n FROM s WHERE n > 1")
        self.assertEqual([tuple(r) for r in self.cur.execute(
            "WITH big AS (SELECT p FROM [Per Product] WHERE n > 5) SELECT v.p, v.n FROM [Per Product] v "
            "WHERE v.p IN (SELECT p FROM big)").fetchall()], [("Tea", 13)])
        self.assertEqual(self.one("DECLARE @q NVARCHAR(100) = N'SELECT COUNT(*) FROM [Order Details]'; EXEC (@q)"), (3,))
        # what the Access query translator writes: TOP ... WITH TIES in a view, the statistical aggregates
        self.cur.execute("CREATE VIEW [Cheapest] AS SELECT TOP 1 WITH TIES Product, Price FROM [Order Details] ORDER BY Price")
        self.assertEqual(sorted(tuple(r) for r in self.cur.execute("SELECT * FROM [Cheapest]").fetchall()),
                         [("Tea", decimal.Decimal("2.5000")), ("Tea", decimal.Decimal("2.5000"))])
        self.assertEqual(self.one("SELECT ROUND(STDEV(Qty), 4), ROUND(VARP(Qty), 4), FORMAT(12345.678, '0.00E+00'), "
                                  "CONCAT(CASE WHEN 1 >= 0 THEN N' ' END, 5) FROM [Order Details]"),
                         (4.7258, 14.8889, "1.23E+04", " 5"))

    def test_a_view_made_with_select_star_keeps_its_columns(self):
        self.cur.execute("CREATE TABLE Wide (a INT, b INT, c INT)")
        self.cur.execute("INSERT INTO Wide VALUES (1, 2, 3)")
        self.cur.execute("CREATE VIEW WideAll AS SELECT * FROM Wide")
        self.cur.execute("ALTER TABLE Wide ADD d INT")
        self.assertEqual([d[0] for d in self.cur.execute("SELECT * FROM WideAll").description], ["a", "b", "c"])
        self.assertEqual([r.column_name for r in self.cur.columns(table="WideAll")], ["a", "b", "c"])
        self.cur.execute("ALTER TABLE Wide DROP COLUMN b, c, d")
        import pyodbc
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT * FROM WideAll")
        self.assertIn(4502, native(caught.exception))

    def test_forms_the_access_query_translator_writes(self):
        when = datetime.datetime
        self.assertEqual(self.one(
            "SELECT ((DATEPART(weekday, CAST('2026-12-08' AS DATETIME2)) + @@DATEFIRST - 1) % 7 + 1), "
            "DATEADD(day, 1 - 1, DATEADD(month, 13 - 1, CAST(DATEFROMPARTS(2024, 1, 1) AS DATETIME2))), "
            "CAST(ROUND(7.5, 0) AS BIGINT) % 3, 7 / CAST(ROUND(2.4, 0) AS BIGINT), -(POWER(CAST(2 AS FLOAT), 2)), "
            "ISNULL(TRY_CAST(LTRIM(RTRIM(N' 12.5 ')) AS FLOAT), 0), ISNULL(TRY_CAST(LTRIM(RTRIM(N'x')) AS FLOAT), 0), "
            "CAST(CONCAT('1899-12-30 ', CAST(CAST(CAST('2000-01-01 10:30' AS DATETIME2) AS TIME) AS NVARCHAR(16))) AS DATETIME2), "
            "DATEADD(second, -CAST(ROUND(0.5 * 86400, 0) AS INT), CAST('2024-01-01T00:00:00' AS DATETIME2)), "
            "CASE WHEN NULL IS NULL AND N'b' IS NULL THEN NULL ELSE CONCAT(NULL, N'b') END, ~CAST(1 AS BIT)"),
            (3, when(2025, 1, 1), 2, 3, -4.0, 12.5, 0.0, when(1899, 12, 30, 10, 30), when(2023, 12, 31, 12), "b", False))
        patterns = [("A1b_cx", "A%b_c[0-9][^x-z]"), ("100%_z", "100[%][_]%"), ("abc", "a[^b]c")]
        self.assertEqual([self.one("SELECT CASE WHEN N'%s' LIKE N'%s' THEN 1 ELSE 0 END" % p)[0] for p in patterns], [0, 1, 0])
        self.assertEqual(self.one("SELECT CASE WHEN N'A1b_c9w' LIKE N'A%b_c[0-9][^x-z]' THEN 1 ELSE 0 END"), (1,))
