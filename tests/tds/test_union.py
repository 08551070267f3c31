# Unit tests of UNION and UNION ALL, as an Access union query sent as a
# view's body uses them: member order, duplicate removal, the combined column
# types, ORDER BY of the whole result, and SQL Server's errors.
import decimal
import unittest

from test_statements import Base
from tdsserver.sqltypes import NStr

D = decimal.Decimal


class Unions(Base):
    def setUp(self):
        super().setUp()
        self.ok("CREATE TABLE Orders (OrderID int, Total money, Name varchar(20))")
        self.ok("CREATE TABLE Old (Id bigint, Name nvarchar(5), Total numeric(10,3))")
        self.ok("INSERT INTO Orders VALUES (1, 150, 'a'), (2, 50, 'b')")
        self.ok("INSERT INTO Old VALUES (7, N'Żx', 1.5), (1, N'a', 150)")

    def result(self, sql):
        r = self.ok(sql)
        return r.results[-1][1:]

    def test_union_drops_duplicates_and_union_all_keeps_them(self):
        types, rows = self.result("SELECT OrderID, Name FROM Orders UNION SELECT Id, Name FROM Old")
        self.assertEqual(types, ["bigint", "nvarchar(20)"])
        self.assertEqual(rows, [(1, "a"), (2, "b"), (7, "Żx")])
        self.assertIsInstance(rows[0][1], NStr)
        _, rows = self.result("SELECT Name FROM Orders UNION ALL SELECT Name FROM Orders UNION ALL SELECT 'a'")
        self.assertEqual(rows, [("a",), ("b",), ("a",), ("b",), ("a",)])
        _, rows = self.result("SELECT 'x' UNION ALL SELECT 'x' UNION SELECT 'y'")
        self.assertEqual(rows, [("x",), ("y",)])

    def test_columns_take_the_higher_type_and_the_first_members_names(self):
        r = self.ok("SELECT OrderID AS Num, Total FROM Orders UNION SELECT Id, Total FROM Old ORDER BY Total DESC")
        names, types, rows = r.results[-1]
        self.assertEqual(names, ["Num", "Total"])
        self.assertEqual(types, ["bigint", "numeric(19,4)"])
        self.assertEqual(rows, [(1, D("150.0000")), (2, D("50.0000")), (7, D("1.5000"))])
        self.assertEqual(self.result("SELECT CAST('ab' AS char(2)) UNION SELECT CAST('abc' AS varchar(3))")[0],
                         ["varchar(3)"])

    def test_order_by_of_the_whole_result_by_name_or_position(self):
        _, rows = self.result("SELECT OrderID, Name FROM Orders UNION ALL SELECT Id, Name FROM Old ORDER BY 2 DESC, OrderID")
        self.assertEqual(rows, [(7, "Żx"), (2, "b"), (1, "a"), (1, "a")])

    def test_errors_as_sql_server_words_them(self):
        cases = [("SELECT OrderID FROM Orders UNION SELECT Id, Name FROM Old", 205,
                  "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."),
                 ("SELECT OrderID FROM Orders ORDER BY OrderID UNION SELECT Id FROM Old", 156,
                  "Incorrect syntax near the keyword 'UNION'."),
                 ("SELECT OrderID FROM Orders UNION SELECT Id FROM Old ORDER BY Total", 104,
                  "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT operator."),
                 ("SELECT Name FROM Orders UNION SELECT 5", 245,
                  "Conversion failed when converting the varchar value 'a' to data type int."),
                 ("CREATE VIEW U2 AS SELECT OrderID FROM Orders UNION SELECT Id FROM Old ORDER BY OrderID", 1033,
                  "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is also specified.")]
        for sql, number, text in cases:
            self.assertEqual(self.run_sql(sql).errors, [(number, text)], sql)

    def test_a_union_query_becomes_a_view_and_a_subquery(self):
        self.ok("CREATE VIEW [All Orders] AS SELECT Orders.OrderID, Orders.Name\r\nFROM Orders\r\n"
                "UNION SELECT Old.Id, Old.Name FROM Old;\r\n")
        self.assertEqual(self.rows("SELECT * FROM [All Orders] WHERE OrderID > 1"), [(2, "b"), (7, "Żx")])
        self.assertEqual(self.rows("SELECT Name FROM Orders WHERE OrderID IN (SELECT Id FROM Old UNION SELECT 2)"),
                         [("a",), ("b",)])
        self.assertEqual(self.rows("SELECT TOP 1 OrderID FROM Orders UNION ALL (SELECT TOP 1 Id FROM Old)"),
                         [(1,), (7,)])


if __name__ == "__main__":
    unittest.main()
