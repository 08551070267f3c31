# Unit tests of search conditions: SQL Server takes only a predicate where a
# condition is expected (WHERE, HAVING, ON, searched CASE, IIF, IF), so an
# Access query's "WHERE [Active]" or "IIf([Active], ...)" fails with 4145
# naming the token after the value, as SQL Server reports it.
import unittest

from test_statements import Base

NON_BOOLEAN = "An expression of non-boolean type specified in a context where a condition is expected, near '%s'."


class Conditions(Base):
    def setUp(self):
        super().setUp()
        self.ok("CREATE TABLE Orders (OrderID int, Flag bit)")
        self.ok("INSERT INTO Orders VALUES (1, 1), (2, 0)")

    def test_a_value_where_a_condition_is_expected_is_4145(self):
        cases = [("SELECT * FROM Orders WHERE Flag;", ";"),
                 ("SELECT * FROM Orders WHERE Flag", "Flag"),
                 ("SELECT * FROM Orders WHERE Flag AND OrderID = 1", "AND"),
                 ("SELECT * FROM Orders WHERE OrderID = 1 OR Flag", "Flag"),
                 ("SELECT * FROM Orders WHERE NOT Flag", "Flag"),
                 ("SELECT IIf(Flag, 'y', 'n') FROM Orders", ","),
                 ("SELECT CASE WHEN Flag THEN 1 END FROM Orders", "THEN"),
                 ("SELECT * FROM Orders o INNER JOIN Orders p ON o.OrderID WHERE 1 = 1", "WHERE"),
                 ("SELECT COUNT(*) FROM Orders GROUP BY Flag HAVING COUNT(*)", ")"),
                 ("DELETE FROM Orders WHERE OrderID", "OrderID"),
                 ("CREATE VIEW V AS SELECT * FROM Orders WHERE (((Orders.Flag)));", ";")]
        for sql, near in cases:
            r = self.run_sql(sql)
            self.assertEqual(r.errors, [(4145, NON_BOOLEAN % near)], sql)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM Orders"), [(2,)])

    def test_predicates_still_serve_as_conditions(self):
        self.assertEqual(self.rows("SELECT IIf(Flag = 1, 'y', 'n'), CASE Flag WHEN 1 THEN 'one' END, "
                                   "CASE WHEN NOT Flag IS NULL AND OrderID IN (1, 2) THEN 'x' END FROM Orders"),
                         [("y", "one", "x"), ("n", None, "x")])
        self.assertEqual(self.rows("SELECT OrderID FROM Orders WHERE (((Orders.Flag)=1)) OR "
                                   "(EXISTS (SELECT 1) AND OrderID BETWEEN 5 AND 6)"), [(1,)])


if __name__ == "__main__":
    unittest.main()
