# Keys, indexes, IDENTITY, DEFAULTs and foreign keys on the test server, held
# to SQL Server's behaviour, numbers and texts through clients this project
# did not write: pyodbc's catalog calls over the FreeTDS ODBC driver
# (primaryKeys, statistics, foreignKeys, rowIdColumns, columns), the catalog
# views a program may query itself, and tsql/bsqldb for the messages.
import decimal
import os
import re
import subprocess
import unittest

from running_server import PASSWORD, USER, ServerCase, need_pyodbc, need_program


def setUpModule():
    need_pyodbc()


def native(error):
    return [int(n) for n in re.findall(r"\((\d+)\)", str(error))]


class Keys(ServerCase):
    counter = 0

    def setUp(self):
        # each test in a database of its own
        Keys.counter += 1
        self.db = "keys%d" % Keys.counter
        admin = self.server.odbc()
        admin.cursor().execute("CREATE DATABASE %s" % self.db)
        admin.close()
        self.conn = self.server.odbc(self.db)
        self.cur = self.conn.cursor()

    def tearDown(self):
        self.conn.close()

    def run_sql(self, *statements):
        for sql in statements:
            self.cur.execute(sql)

    def rows(self, sql):
        return [tuple(r) for r in self.cur.execute(sql).fetchall()]

    def fails(self, sql, number, text=None):
        import pyodbc
        with self.assertRaises(pyodbc.Error, msg=sql) as caught:
            self.cur.execute(sql)
        self.assertIn(number, native(caught.exception), str(caught.exception))
        if text is not None:
            self.assertIn(text, caught.exception.args[1])
        return str(caught.exception)

    def test_primary_key_unique_and_unique_index_refuse_duplicates_with_their_own_messages(self):
        self.run_sql("CREATE TABLE Orders (Region NVARCHAR(10) NOT NULL, No INT NOT NULL, Code VARCHAR(5) NULL,"
                     " CONSTRAINT PK_Orders PRIMARY KEY CLUSTERED (Region, No DESC), CONSTRAINT UQ_Orders_Code UNIQUE (Code))",
                     "CREATE UNIQUE NONCLUSTERED INDEX UX_Orders_No ON Orders (No) WHERE No > 100",
                     "INSERT INTO Orders VALUES (N'North', 1, 'a'), (N'North', 101, 'b'), (N'South', 1, NULL)")
        self.fails("INSERT INTO Orders VALUES (N'NORTH ', 1, 'z')", 2627,
                   "Violation of PRIMARY KEY constraint 'PK_Orders'. Cannot insert duplicate key in object 'dbo.Orders'. "
                   "The duplicate key value is (NORTH , 1).")  # the collation ignores case and trailing blanks
        self.fails("INSERT INTO Orders VALUES (N'East', 2, 'A')", 2627,
                   "Violation of UNIQUE KEY constraint 'UQ_Orders_Code'. Cannot insert duplicate key in object 'dbo.Orders'. "
                   "The duplicate key value is (A).")
        self.fails("INSERT INTO Orders VALUES (N'East', 2, NULL)", 2627, "The duplicate key value is (<NULL>).")
        self.fails("INSERT INTO Orders VALUES (N'East', 101, 'q')", 2601,
                   "Cannot insert duplicate key row in object 'dbo.Orders' with unique index 'UX_Orders_No'. "
                   "The duplicate key value is (101).")
        # the filter leaves rows outside it alone; duplicates inside one statement are refused too
        self.run_sql("INSERT INTO Orders VALUES (N'East', 1, 'c')")
        self.fails("INSERT INTO Orders VALUES (N'West', 7, 'd'), (N'West', 7, 'e')", 2627)
        self.fails("UPDATE Orders SET Code = 'b' WHERE Code = 'a'", 2627, "The duplicate key value is (b).")
        self.assertEqual(self.rows("SELECT COUNT(*) FROM Orders"), [(4,)])  # nothing of a refused statement stored
        # keys may move past each other in one statement
        self.run_sql("CREATE TABLE Seq (a INT PRIMARY KEY)", "INSERT INTO Seq VALUES (1), (2)", "UPDATE Seq SET a = a + 1")
        self.assertEqual(self.rows("SELECT a FROM Seq ORDER BY a"), [(2,), (3,)])
        # a key over existing duplicates is refused and leaves the table as it was
        self.run_sql("CREATE TABLE Loose (a INT NOT NULL, b INT)", "INSERT INTO Loose VALUES (1, 1), (1, 2)")
        self.fails("ALTER TABLE Loose ADD CONSTRAINT PK_Loose PRIMARY KEY (a)", 1505,
                   "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
                   "'dbo.Loose' and the index name 'PK_Loose'. The duplicate key value is (1).")
        self.fails("CREATE UNIQUE INDEX UX_Loose ON Loose (a)", 1505)
        self.fails("ALTER TABLE Loose ADD CONSTRAINT PK_Loose PRIMARY KEY (b)", 8111,
                   "Cannot define PRIMARY KEY constraint on nullable column in table 'Loose'.")
        self.assertEqual(self.rows("SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID('Loose') AND index_id > 0"), [(0,)])
        self.run_sql("ALTER TABLE Loose ADD CONSTRAINT UQ_Loose UNIQUE (b)")
        # a key column changes only with its key dropped; NOT NULL is refused over NULLs
        self.fails("ALTER TABLE Loose ALTER COLUMN b BIGINT", 5074, "The object 'UQ_Loose' is dependent on column 'b'.")
        self.run_sql("ALTER TABLE Loose ALTER COLUMN a SMALLINT NOT NULL")
        self.assertEqual([(r.column_name, r.type_name, r.nullable) for r in self.cur.columns("Loose")], [("a", "smallint", 0), ("b", "int", 1)])
        self.run_sql("CREATE TABLE Holes (x INT NULL)", "INSERT INTO Holes VALUES (NULL)")
        self.fails("ALTER TABLE Holes ALTER COLUMN x INT NOT NULL", 515)

        self.fails("ALTER TABLE Loose ADD CONSTRAINT PK_Orders PRIMARY KEY (a)", 2714)  # constraint names are object names
        self.fails("CREATE TABLE Twice (a INT PRIMARY KEY, b INT, PRIMARY KEY (b))", 8110)
        # Access names every primary key "PrimaryKey": on SQL Server the second one clashes, index names do not
        self.run_sql("CREATE TABLE First (a INT NOT NULL, CONSTRAINT PrimaryKey PRIMARY KEY (a))",
                     "CREATE INDEX Code ON First (a)", "CREATE INDEX Code ON Loose (b)")
        self.fails("CREATE TABLE Second (a INT NOT NULL, CONSTRAINT PrimaryKey PRIMARY KEY (a))", 2714,
                   "There is already an object named 'PrimaryKey' in the database.")
        self.fails("SELECT * FROM Second", 208)  # the whole CREATE TABLE was refused
        self.fails("CREATE TABLE PrimaryKey (a INT)", 2714)
        self.fails("CREATE CLUSTERED INDEX CX ON Orders (Code)", 1902)
        self.fails("CREATE INDEX IX ON Orders (Code, Code)", 1909)
        self.fails("CREATE INDEX IX ON Orders (Nope)", 1911)
        self.fails("CREATE INDEX UX_Orders_No ON Orders (Code)", 1913)
        # indexes are dropped by name; a constraint's index only with its constraint
        self.fails("DROP INDEX PK_Orders ON Orders", 3723,
                   "An explicit DROP INDEX is not allowed on index 'Orders.PK_Orders'. It is being used for PRIMARY KEY constraint enforcement.")
        self.fails("DROP INDEX Orders.Missing", 3701)
        self.run_sql("DROP INDEX Orders.UX_Orders_No", "ALTER TABLE Orders DROP CONSTRAINT UQ_Orders_Code")
        self.run_sql("INSERT INTO Orders VALUES (N'East', 1101, 'b')")
        self.fails("ALTER TABLE Orders DROP CONSTRAINT UQ_Orders_Code", 3728, "'UQ_Orders_Code' is not a constraint.")
        self.fails("ALTER TABLE Orders DROP COLUMN No", 5074, "The object 'PK_Orders' is dependent on column 'No'.")

    def test_catalog_calls_and_views_describe_keys_and_indexes(self):
        self.run_sql("CREATE TABLE Parts (Id INT NOT NULL, Sku VARCHAR(20) NOT NULL, Name NVARCHAR(40), Stamp ROWVERSION,"
                     " CONSTRAINT PK_Parts PRIMARY KEY NONCLUSTERED (Id), CONSTRAINT UQ_Parts_Sku UNIQUE CLUSTERED (Sku))",
                     "CREATE INDEX IX_Parts_Name ON Parts (Name DESC, Id) INCLUDE (Sku) WHERE Name IS NOT NULL",
                     "INSERT INTO Parts (Id, Sku, Name) VALUES (1, 'A-1', N'bolt'), (2, 'A-2', NULL)")
        stats = [(r.non_unique, r.index_name, r.type, r.ordinal_position, r.column_name, r.asc_or_desc, r.cardinality)
                 for r in self.cur.statistics("Parts")]
        self.assertEqual(stats, [(None, None, 0, None, None, None, 2),  # the table's own statistics first
                                 (0, "UQ_Parts_Sku", 1, 1, "Sku", "A", 2),
                                 (0, "PK_Parts", 3, 1, "Id", "A", 2),
                                 (1, "IX_Parts_Name", 3, 1, "Name", "D", 2),
                                 (1, "IX_Parts_Name", 3, 2, "Id", "A", 2)])
        self.assertEqual([r.index_name for r in self.cur.statistics("Parts", unique=True)], [None, "UQ_Parts_Sku", "PK_Parts"])
        self.assertEqual([(r.column_name, r.key_seq, r.pk_name) for r in self.cur.primaryKeys("Parts")], [("Id", 1, "PK_Parts")])
        self.assertEqual([r.column_name for r in self.cur.rowIdColumns("Parts")], ["Id"])
        self.assertEqual([r.column_name for r in self.cur.rowVerColumns("Parts")], ["Stamp"])
        self.assertEqual(self.rows(
            "SELECT i.name, i.type_desc, i.is_unique, i.is_primary_key, i.is_unique_constraint, i.has_filter, i.filter_definition "
            "FROM sys.indexes i WHERE i.object_id = OBJECT_ID('dbo.Parts') ORDER BY i.index_id"),
            [("UQ_Parts_Sku", "CLUSTERED", True, False, True, False, None),
             ("PK_Parts", "NONCLUSTERED", True, True, False, False, None),
             ("IX_Parts_Name", "NONCLUSTERED", False, False, False, True, "([Name] IS NOT NULL)")])
        self.assertEqual(self.rows(
            "SELECT c.name, ic.key_ordinal, ic.is_descending_key, ic.is_included_column FROM sys.indexes i "
            "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
            "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
            "WHERE i.name = 'IX_Parts_Name' ORDER BY ic.index_column_id"),
            [("Name", 1, True, False), ("Id", 2, False, False), ("Sku", 0, False, True)])
        self.assertEqual(self.rows("SELECT k.name, k.type, k.is_system_named, i.name FROM sys.key_constraints k "
                                   "JOIN sys.indexes i ON i.object_id = k.parent_object_id AND i.index_id = k.unique_index_id ORDER BY k.name"),
                         [("PK_Parts", "PK", False, "PK_Parts"), ("UQ_Parts_Sku", "UQ", False, "UQ_Parts_Sku")])
        self.assertEqual(self.rows("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS ORDER BY 1"),
                         [("PK_Parts", "PRIMARY KEY"), ("UQ_Parts_Sku", "UNIQUE")])
        self.assertEqual(self.rows("SELECT OBJECTPROPERTY(OBJECT_ID('Parts'), 'TableHasPrimaryKey'), "
                                   "OBJECTPROPERTY(OBJECT_ID('PK_Parts'), 'IsPrimaryKey'), OBJECT_NAME(OBJECT_ID('UQ_Parts_Sku'))"),
                         [(1, 1, "UQ_Parts_Sku")])
        self.assertEqual(self.rows("SELECT OBJECT_ID('Parts', 'V'), OBJECT_ID('PK_Parts', 'U'), "
                                   "CASE WHEN OBJECT_ID('PK_Parts', 'PK') = OBJECT_ID('PK_Parts') THEN 1 END"), [(None, None, 1)])
        # indexes and constraints are renamed with sp_rename
        self.run_sql("EXEC sp_rename 'dbo.Parts.IX_Parts_Name', 'IX_Parts_ByName', 'INDEX'",
                     "EXEC sp_rename 'UQ_Parts_Sku', 'UQ_Parts_Code'")
        self.assertEqual([r.index_name for r in self.cur.statistics("Parts")][1:],
                         ["UQ_Parts_Code", "PK_Parts", "IX_Parts_ByName", "IX_Parts_ByName"])
        self.fails("EXEC sp_rename 'Parts.PK_Parts', 'UQ_Parts_Code', 'INDEX'", 15335)
        # a key without a name gets SQL Server's generated one
        self.run_sql("CREATE TABLE Anon (a INT PRIMARY KEY, b INT UNIQUE)")
        names = [r.pk_name for r in self.cur.primaryKeys("Anon")]
        self.assertRegex(names[0], r"^PK__Anon__[0-9A-F]{16}$")
        self.assertEqual(self.rows("SELECT COUNT(*) FROM sys.key_constraints WHERE is_system_named = 1"), [(2,)])

    def test_identity_values_identity_insert_and_the_seed_after_explicit_values(self):
        self.run_sql("CREATE TABLE Tickets (Id INT IDENTITY(100, 10) NOT NULL PRIMARY KEY, Note NVARCHAR(20))",
                     "CREATE TABLE Other (Id BIGINT IDENTITY, X INT)")
        self.assertEqual(self.rows("SELECT IDENT_CURRENT('Tickets'), IDENT_SEED('Tickets'), IDENT_INCR('Tickets')"),
                         [(100, 100, 10)])
        self.run_sql("INSERT INTO Tickets (Note) VALUES (N'a'), (N'b')")
        self.assertEqual(self.rows("SELECT Id FROM Tickets ORDER BY Id"), [(100,), (110,)])
        self.assertEqual(self.rows("SELECT SCOPE_IDENTITY(), @@IDENTITY, IDENT_CURRENT('Tickets')"), [(110, 110, 110)])
        # OUTPUT INSERTED hands back the values given out
        self.assertEqual(self.rows("INSERT INTO Tickets (Note) OUTPUT INSERTED.Id, inserted.Note AS N VALUES (N'c'), (N'd')"),
                         [(120, "c"), (130, "d")])
        self.assertEqual([d[0] for d in self.cur.description], ["Id", "N"])
        self.run_sql("DELETE FROM Tickets WHERE Id >= 120")
        self.fails("INSERT INTO Tickets (Id, Note) VALUES (5, N'x')", 544,
                   "Cannot insert explicit value for identity column in table 'Tickets' when IDENTITY_INSERT is set to OFF.")
        self.fails("INSERT INTO Tickets VALUES (5, N'x')", 8101)
        self.fails("UPDATE Tickets SET Id = 1", 8102)
        self.fails("SET IDENTITY_INSERT Nowhere ON", 1088)
        self.fails("SET IDENTITY_INSERT Tickets OFF; CREATE TABLE Plain (a INT); SET IDENTITY_INSERT Plain ON", 8106)
        self.run_sql("SET IDENTITY_INSERT dbo.Tickets ON")
        self.fails("SET IDENTITY_INSERT Other ON", 8107,
                   "IDENTITY_INSERT is already ON for table '%s.dbo.Tickets'. Cannot perform SET operation for table 'Other'." % self.db)
        self.fails("INSERT INTO Tickets VALUES (5, N'x')", 8101,
                   "An explicit value for the identity column in table 'Tickets' can only be specified when a column list is used and IDENTITY_INSERT is ON.")
        self.fails("INSERT INTO Tickets (Note) VALUES (N'x')", 545)
        self.fails("INSERT INTO Tickets (Id, Note) VALUES (NULL, N'x')", 339)
        self.run_sql("INSERT INTO Tickets (Id, Note) VALUES (5, N'low'), (500, N'high')")
        self.assertEqual(self.rows("SELECT SCOPE_IDENTITY()"), [(500,)])
        self.fails("INSERT INTO Tickets (Id, Note) VALUES (500, N'again')", 2627)
        self.run_sql("SET IDENTITY_INSERT Tickets OFF")
        # the counter goes on after the largest value inserted, not after the last
        self.run_sql("INSERT INTO Tickets (Note) VALUES (N'next')")
        self.assertEqual(self.rows("SELECT MAX(Id), IDENT_CURRENT('Tickets') FROM Tickets"), [(510, 510)])
        # a failed statement and a rollback do not give values back
        self.fails("INSERT INTO Tickets (Note) VALUES (N'this one is far too long to fit')", 8152)
        self.run_sql("BEGIN TRANSACTION", "INSERT INTO Tickets (Note) VALUES (N'undone')", "ROLLBACK")
        self.run_sql("INSERT INTO Tickets (Note) VALUES (N'after')")
        self.assertEqual(self.rows("SELECT Id FROM Tickets WHERE Note = N'after'"), [(540,)])
        self.assertEqual(self.rows("SELECT name, CAST(seed_value AS INT), CAST(increment_value AS INT), CAST(last_value AS INT) "
                                   "FROM sys.identity_columns WHERE object_id = OBJECT_ID('Tickets')"), [("Id", 100, 10, 540)])
        self.assertEqual(self.rows("SELECT COLUMNPROPERTY(OBJECT_ID('Tickets'), 'Id', 'IsIdentity'), "
                                   "COLUMNPROPERTY(OBJECT_ID('Tickets'), 'Note', 'IsIdentity')"), [(1, 0)])
        self.assertEqual([r.type_name for r in self.cur.columns("Tickets")], ["int identity", "nvarchar"])
        # DBCC CHECKIDENT reseeds; TRUNCATE starts again at the seed
        self.run_sql("DBCC CHECKIDENT ('Tickets', RESEED, 1000)", "INSERT INTO Tickets (Note) VALUES (N'reseeded')")
        self.assertEqual(self.rows("SELECT MAX(Id) FROM Tickets"), [(1010,)])
        self.run_sql("TRUNCATE TABLE Tickets", "INSERT INTO Tickets (Note) VALUES (N'fresh')")
        self.assertEqual(self.rows("SELECT Id FROM Tickets"), [(100,)])
        self.fails("DBCC CHECKIDENT ('Plain')", 7997)
        self.run_sql("CREATE TABLE Fresh (Id INT IDENTITY(1, 1), X INT)", "DBCC CHECKIDENT ('Fresh', RESEED, 50)")
        self.assertEqual(self.rows("SELECT IDENT_CURRENT('Fresh')"), [(50,)])
        self.run_sql("INSERT INTO Fresh (X) VALUES (1), (2)")  # a table without rows yet: the reseed value comes first
        self.assertEqual(self.rows("SELECT Id FROM Fresh ORDER BY Id"), [(50,), (51,)])
        # SELECT ... INTO keeps the property of a column taken as it is from one table
        self.run_sql("SELECT * INTO Copy FROM Tickets", "SELECT Id + 0 AS Id, Note INTO Computed FROM Tickets",
                     "INSERT INTO Copy (Note) VALUES (N'copy')")
        self.assertEqual(self.rows("SELECT MAX(Id), COLUMNPROPERTY(OBJECT_ID('Copy'), 'Id', 'IsIdentity'), "
                                   "COLUMNPROPERTY(OBJECT_ID('Computed'), 'Id', 'IsIdentity') FROM Copy"), [(110, 1, 0)])
        self.run_sql("CREATE TABLE Tiny (Id TINYINT IDENTITY(254, 1), X INT)", "INSERT INTO Tiny (X) VALUES (1), (2)")
        self.fails("INSERT INTO Tiny (X) VALUES (3)", 8115, "Arithmetic overflow error converting IDENTITY to data type tinyint.")

    def test_not_null_and_defaults(self):
        self.run_sql("CREATE TABLE Items (Id INT NOT NULL, Qty INT CONSTRAINT DF_Items_Qty DEFAULT ((1)) NOT NULL,"
                     " Made DATETIME DEFAULT GETDATE(), Tag NVARCHAR(5) DEFAULT N'new', Price MONEY DEFAULT -2.5, Note INT)")
        self.run_sql("INSERT INTO Items (Id) VALUES (1)", "INSERT INTO Items VALUES (2, DEFAULT, NULL, DEFAULT, DEFAULT, 7)")
        got = self.rows("SELECT Id, Qty, Made, Tag, Price FROM Items ORDER BY Id")
        self.assertEqual([r[:2] + r[3:] for r in got], [(1, 1, "new", decimal.Decimal("-2.5000")), (2, 1, "new", decimal.Decimal("-2.5000"))])
        self.assertIsNotNone(got[0][2])
        self.assertIsNone(got[1][2])
        self.fails("INSERT INTO Items (Id, Qty) VALUES (3, NULL)", 515,
                   "Cannot insert the value NULL into column 'Qty', table '%s.dbo.Items'; column does not allow nulls. INSERT fails." % self.db)
        self.fails("UPDATE Items SET Id = NULL", 515)
        self.assertEqual(self.rows("SELECT c.name, d.name, d.definition, d.is_system_named FROM sys.default_constraints d "
                                   "JOIN sys.columns c ON c.object_id = d.parent_object_id AND c.column_id = d.parent_column_id ORDER BY c.column_id"),
                         [("Qty", "DF_Items_Qty", "((1))", False), ("Made", self.rows("SELECT name FROM sys.default_constraints WHERE parent_column_id = 3")[0][0], "(getdate())", True),
                          ("Tag", self.rows("SELECT name FROM sys.default_constraints WHERE parent_column_id = 4")[0][0], "(N'new')", True),
                          ("Price", self.rows("SELECT name FROM sys.default_constraints WHERE parent_column_id = 5")[0][0], "((-2.5))", True)])
        self.assertEqual([r.column_def for r in self.cur.columns("Items")][:3], [None, "((1))", "(getdate())"])
        self.assertEqual(self.rows("SELECT COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_NAME = 'Qty'"), [("((1))",)])
        # ALTER TABLE ADD ... DEFAULT ... FOR, one per column, dropped by name
        self.run_sql("ALTER TABLE Items ADD CONSTRAINT DF_Items_Note DEFAULT 42 FOR Note", "INSERT INTO Items (Id) VALUES (4)")
        self.assertEqual(self.rows("SELECT Note FROM Items WHERE Id = 4"), [(42,)])
        self.fails("ALTER TABLE Items ADD DEFAULT 0 FOR Note", 1781, "Column already has a DEFAULT bound to it.")
        self.fails("ALTER TABLE Items DROP COLUMN Note", 5074, "The object 'DF_Items_Note' is dependent on column 'Note'.")
        self.run_sql("ALTER TABLE Items DROP CONSTRAINT DF_Items_Note", "ALTER TABLE Items DROP COLUMN Note")
        # a NOT NULL column with a default can be added to a filled table: the rows get the default
        self.run_sql("ALTER TABLE Items ADD Flag BIT NOT NULL CONSTRAINT DF_Items_Flag DEFAULT 1")
        self.assertEqual(self.rows("SELECT DISTINCT Flag FROM Items"), [(True,)])
        self.fails("CREATE TABLE Bad (a INT DEFAULT b, b INT)", 128)

    def test_foreign_keys_are_enforced_and_follow_their_actions(self):
        self.run_sql("CREATE TABLE Customers (Id INT NOT NULL CONSTRAINT PK_Customers PRIMARY KEY, Code CHAR(3) NOT NULL UNIQUE)",
                     "CREATE TABLE Orders (No INT NOT NULL PRIMARY KEY, CustomerId INT NULL"
                     " CONSTRAINT FK_Orders_Customers REFERENCES Customers (Id) ON DELETE CASCADE,"
                     " Code CHAR(3) NULL, CONSTRAINT FK_Orders_Code FOREIGN KEY (Code) REFERENCES Customers (Code) ON UPDATE CASCADE)",
                     "CREATE TABLE Visits (CustomerId INT CONSTRAINT FK_Visits REFERENCES Customers ON DELETE SET NULL, Day INT)",
                     "CREATE TABLE Lines (OrderNo INT NOT NULL REFERENCES Orders, Line INT NOT NULL, PRIMARY KEY (OrderNo, Line))",
                     "INSERT INTO Customers VALUES (1, 'AAA'), (2, 'BBB')",
                     "INSERT INTO Orders VALUES (10, 1, 'AAA'), (11, 2, 'BBB'), (12, NULL, NULL)",
                     "INSERT INTO Lines VALUES (10, 1), (11, 1), (11, 2)", "INSERT INTO Visits VALUES (1, 1), (2, 2)")
        self.fails("INSERT INTO Orders VALUES (13, 9, NULL)", 547,
                   'The INSERT statement conflicted with the FOREIGN KEY constraint "FK_Orders_Customers". '
                   'The conflict occurred in database "%s", table "dbo.Customers", column \'Id\'.' % self.db)
        self.fails("UPDATE Orders SET CustomerId = 9 WHERE No = 12", 547, "The UPDATE statement conflicted with the FOREIGN KEY constraint")
        self.fails("DELETE FROM Orders WHERE No = 11", 547,
                   'The DELETE statement conflicted with the REFERENCE constraint "%s". The conflict occurred in database "%s", table "dbo.Lines", column \'OrderNo\'.'
                   % (self.rows("SELECT name FROM sys.foreign_keys WHERE parent_object_id = OBJECT_ID('Lines')")[0][0], self.db))
        self.fails("UPDATE Customers SET Id = 5 WHERE Id = 1", 547, "The UPDATE statement conflicted with the REFERENCE constraint \"FK_Orders_Customers\"")
        # ON UPDATE CASCADE carries the new key, ON DELETE SET NULL clears it, ON DELETE CASCADE reaches through
        self.run_sql("UPDATE Customers SET Code = 'ZZZ' WHERE Id = 1")
        self.assertEqual(self.rows("SELECT Code FROM Orders WHERE No = 10"), [("ZZZ",)])
        self.run_sql("DELETE FROM Lines WHERE OrderNo = 10", "DELETE FROM Customers WHERE Id = 1")
        self.assertEqual(self.rows("SELECT No, CustomerId, Code FROM Orders ORDER BY No"), [(11, 2, "BBB"), (12, None, None)])
        self.assertEqual(self.rows("SELECT CustomerId, Day FROM Visits ORDER BY Day"), [(None, 1), (2, 2)])
        self.fails("DELETE FROM Customers WHERE Id = 2", 547)  # the cascade reaches Lines, which has no action
        self.assertEqual(self.rows("SELECT COUNT(*) FROM Customers"), [(1,)])
        self.fails("DROP TABLE Customers", 3726, "Could not drop object 'dbo.Customers' because it is referenced by a FOREIGN KEY constraint.")
        self.fails("TRUNCATE TABLE Orders", 4712)
        self.fails("ALTER TABLE Customers DROP CONSTRAINT PK_Customers", 3725,
                   "The constraint 'PK_Customers' is being referenced by table 'Orders', foreign key constraint 'FK_Orders_Customers'.")
        # definitions SQL Server refuses
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line) REFERENCES Nowhere (Id)", 1767)
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line) REFERENCES Orders (CustomerId)", 1776)
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line) REFERENCES Customers (Code)", 1778)
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line, OrderNo) REFERENCES Customers (Id)", 8139)
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line) REFERENCES Customers (Id) ON DELETE SET NULL", 1761)
        # cascading actions may form neither a cycle nor two paths to one table
        self.run_sql("CREATE TABLE Audit (CustomerId INT REFERENCES Customers ON DELETE CASCADE, OrderNo INT)")
        self.fails("ALTER TABLE Audit ADD CONSTRAINT FK_Audit_Orders FOREIGN KEY (OrderNo) REFERENCES Orders ON DELETE CASCADE", 1785,
                   "Introducing FOREIGN KEY constraint 'FK_Audit_Orders' on table 'Audit' may cause cycles or multiple cascade paths. "
                   "Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other FOREIGN KEY constraints.")
        self.run_sql("ALTER TABLE Audit ADD CONSTRAINT FK_Audit_Orders FOREIGN KEY (OrderNo) REFERENCES Orders")
        self.fails("CREATE TABLE Tree (Id INT PRIMARY KEY, Up INT REFERENCES Tree ON DELETE CASCADE)", 1785)
        self.run_sql("CREATE TABLE Tree (Id INT PRIMARY KEY, Up INT REFERENCES Tree)", "INSERT INTO Tree VALUES (1, 1), (2, 1)")
        self.fails("DELETE FROM Tree WHERE Id = 1", 547)
        self.run_sql("DELETE FROM Tree WHERE Id = 2", "DROP TABLE Tree", "DROP TABLE Audit")
        self.fails("ALTER TABLE Lines ADD CONSTRAINT FK_X FOREIGN KEY (Line) REFERENCES master.dbo.Customers (Id)", 1763)
        # a constraint added over rows checks them unless WITH NOCHECK
        self.run_sql("CREATE TABLE Notes (CustomerId INT)", "INSERT INTO Notes VALUES (2), (77)")
        self.fails("ALTER TABLE Notes ADD CONSTRAINT FK_Notes FOREIGN KEY (CustomerId) REFERENCES Customers (Id)", 547,
                   'The ALTER TABLE statement conflicted with the FOREIGN KEY constraint "FK_Notes".')
        self.assertEqual(self.rows("SELECT COUNT(*) FROM sys.foreign_keys WHERE name = 'FK_Notes'"), [(0,)])
        self.run_sql("ALTER TABLE Notes WITH NOCHECK ADD CONSTRAINT FK_Notes FOREIGN KEY (CustomerId) REFERENCES Customers (Id)")
        self.assertEqual(self.rows("SELECT is_not_trusted FROM sys.foreign_keys WHERE name = 'FK_Notes'"), [(True,)])
        self.fails("INSERT INTO Notes VALUES (78)", 547)  # NOCHECK spares the rows that were there, not new ones
        # NOCHECK CONSTRAINT turns a key off; WITH CHECK CHECK CONSTRAINT checks the rows and trusts it again
        self.run_sql("ALTER TABLE Notes NOCHECK CONSTRAINT FK_Notes", "INSERT INTO Notes VALUES (79)")
        self.assertEqual(self.rows("SELECT is_disabled, OBJECTPROPERTY(object_id, 'CnstIsDisabled') FROM sys.foreign_keys WHERE name = 'FK_Notes'"), [(True, 1)])
        self.run_sql("ALTER TABLE Notes CHECK CONSTRAINT ALL")
        self.fails("ALTER TABLE Notes WITH CHECK CHECK CONSTRAINT FK_Notes", 547)
        self.run_sql("DELETE FROM Notes WHERE CustomerId > 2", "ALTER TABLE Notes WITH CHECK CHECK CONSTRAINT FK_Notes")
        self.assertEqual(self.rows("SELECT is_disabled, is_not_trusted FROM sys.foreign_keys WHERE name = 'FK_Notes'"), [(False, False)])
        self.fails("ALTER TABLE Notes NOCHECK CONSTRAINT FK_Nope", 4917)
        self.run_sql("ALTER TABLE Notes DROP CONSTRAINT FK_Notes", "INSERT INTO Notes VALUES (88)")
        # what the catalog calls and views report
        fks = [(r.pktable_name, r.pkcolumn_name, r.fktable_name, r.fkcolumn_name, r.key_seq, r.update_rule, r.delete_rule, r.fk_name, r.pk_name)
               for r in self.cur.foreignKeys(table="Customers")]
        uq = self.rows("SELECT name FROM sys.key_constraints WHERE type = 'UQ'")[0][0]
        self.assertEqual(fks, [("Customers", "Code", "Orders", "Code", 1, 0, 1, "FK_Orders_Code", uq),
                               ("Customers", "Id", "Orders", "CustomerId", 1, 1, 0, "FK_Orders_Customers", "PK_Customers"),
                               ("Customers", "Id", "Visits", "CustomerId", 1, 1, 2, "FK_Visits", "PK_Customers")])
        self.assertEqual([(r.pktable_name, r.fktable_name) for r in self.cur.foreignKeys(foreignTable="Lines")], [("Orders", "Lines")])
        self.assertEqual(self.rows(
            "SELECT f.name, OBJECT_NAME(f.referenced_object_id), pc.name, rc.name, f.delete_referential_action_desc, f.update_referential_action_desc "
            "FROM sys.foreign_keys f JOIN sys.foreign_key_columns k ON k.constraint_object_id = f.object_id "
            "JOIN sys.columns pc ON pc.object_id = k.parent_object_id AND pc.column_id = k.parent_column_id "
            "JOIN sys.columns rc ON rc.object_id = k.referenced_object_id AND rc.column_id = k.referenced_column_id "
            "WHERE f.parent_object_id = OBJECT_ID('Orders') ORDER BY f.name"),
            [("FK_Orders_Code", "Customers", "Code", "Code", "NO_ACTION", "CASCADE"),
             ("FK_Orders_Customers", "Customers", "CustomerId", "Id", "CASCADE", "NO_ACTION")])
        self.assertEqual(self.rows("SELECT k.COLUMN_NAME, u.TABLE_NAME, u.COLUMN_NAME FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS r "
                                   "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = r.CONSTRAINT_NAME "
                                   "JOIN INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE u ON u.CONSTRAINT_NAME = r.UNIQUE_CONSTRAINT_NAME "
                                   "WHERE r.CONSTRAINT_NAME = 'FK_Orders_Customers'"), [("CustomerId", "Customers", "Id")])
        self.assertEqual(self.rows("SELECT CONSTRAINT_NAME, UNIQUE_CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
                                   "FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_NAME LIKE 'FK_Orders%' ORDER BY 1"),
                         [("FK_Orders_Code", uq, "CASCADE", "NO ACTION"), ("FK_Orders_Customers", "PK_Customers", "NO ACTION", "CASCADE")])
        # children first, then the parent
        self.run_sql("DROP TABLE Lines", "DROP TABLE Orders", "DROP TABLE Visits", "DROP TABLE Customers")

    def test_check_constraints(self):
        self.run_sql("CREATE TABLE Stock (Item NVARCHAR(10) NOT NULL, Qty INT CONSTRAINT CK_Stock_Qty CHECK (Qty >= 0),"
                     " Low INT NULL, High INT NULL, CHECK (Low <= High))",
                     "INSERT INTO Stock VALUES (N'a', 1, 1, 2), (N'b', NULL, NULL, 5)")  # NULL is not false: it passes
        self.fails("INSERT INTO Stock VALUES (N'c', -1, NULL, NULL)", 547,
                   'The INSERT statement conflicted with the CHECK constraint "CK_Stock_Qty". '
                   'The conflict occurred in database "%s", table "dbo.Stock", column \'Qty\'.' % self.db)
        self.fails("UPDATE Stock SET Low = 9 WHERE Item = N'a'", 547, "The UPDATE statement conflicted with the CHECK constraint")
        self.assertEqual(self.rows("SELECT name, definition, parent_column_id, is_system_named FROM sys.check_constraints ORDER BY parent_column_id"),
                         [(self.rows("SELECT name FROM sys.check_constraints WHERE parent_column_id = 0")[0][0], "([Low]<=[High])", 0, True),
                          ("CK_Stock_Qty", "([Qty]>=(0))", 2, False)])
        self.fails("CREATE TABLE Bad (a INT CHECK (b > 0), b INT)", 8141)
        self.fails("ALTER TABLE Stock ADD CONSTRAINT CK_Item CHECK (Item <> N'a')", 547,
                   'The ALTER TABLE statement conflicted with the CHECK constraint "CK_Item".')
        self.run_sql("ALTER TABLE Stock WITH NOCHECK ADD CONSTRAINT CK_Item CHECK (Item <> N'a')")
        self.assertEqual(self.rows("SELECT is_not_trusted FROM sys.check_constraints WHERE name = 'CK_Item'"), [(True,)])
        self.run_sql("ALTER TABLE Stock NOCHECK CONSTRAINT CK_Item", "INSERT INTO Stock VALUES (N'a', 0, NULL, NULL)")
        self.fails("ALTER TABLE Stock DROP COLUMN Qty", 5074, "The object 'CK_Stock_Qty' is dependent on column 'Qty'.")
        # a renamed column is renamed in the conditions that read it
        self.run_sql("EXEC sp_rename 'Stock.Qty', 'Amount', 'COLUMN'")
        self.assertEqual(self.rows("SELECT CHECK_CLAUSE FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS WHERE CONSTRAINT_NAME = 'CK_Stock_Qty'"),
                         [("([Amount]>=(0))",)])
        self.fails("INSERT INTO Stock (Item, Amount) VALUES (N'd', -5)", 547)
        self.run_sql("ALTER TABLE Stock DROP CONSTRAINT CK_Stock_Qty", "INSERT INTO Stock (Item, Amount) VALUES (N'd', -5)")

    def test_keys_and_relationships_survive_a_rollback_and_a_composite_key(self):
        self.run_sql("CREATE TABLE A (x INT NOT NULL, y INT NOT NULL, CONSTRAINT PK_A PRIMARY KEY (x, y))",
                     "CREATE TABLE B (x INT, y INT, CONSTRAINT FK_B_A FOREIGN KEY (x, y) REFERENCES A (x, y))",
                     "INSERT INTO A VALUES (1, 1)", "INSERT INTO B VALUES (1, 1), (NULL, 5)")
        # with a column NULL the key is not checked; a composite key's message names no column
        self.fails("INSERT INTO B VALUES (1, 2)", 547,
                   'The INSERT statement conflicted with the FOREIGN KEY constraint "FK_B_A". The conflict occurred in database "%s", table "dbo.A".' % self.db)
        self.run_sql("BEGIN TRANSACTION", "ALTER TABLE B DROP CONSTRAINT FK_B_A", "CREATE INDEX IX_A ON A (y)",
                     "INSERT INTO B VALUES (9, 9)", "ROLLBACK")
        self.assertEqual(self.rows("SELECT name FROM sys.foreign_keys"), [("FK_B_A",)])
        self.assertEqual(self.rows("SELECT COUNT(*) FROM sys.indexes WHERE name = 'IX_A'"), [(0,)])
        self.fails("INSERT INTO B VALUES (9, 9)", 547)


class KeysInTheDataFile(unittest.TestCase):
    """A restarted server reads keys, indexes, relationships, defaults and the
    identity counter back from its data file."""

    def test_a_database_written_and_read_back_keeps_its_keys(self):
        import tempfile
        from tdsserver import catalog, executor, storage

        class Reply:
            def __getattr__(self, name):
                return lambda *args, **kwargs: self.seen.append((name, args))
            seen = []

        def run(session, sql):
            reply = Reply()
            Reply.seen = []
            session.execute_batch(sql, reply)
            errors = [a[0] for n, a in Reply.seen if n == "error"]
            return errors, [a for n, a in Reply.seen if n == "result"]

        with tempfile.TemporaryDirectory() as folder:
            server = catalog.Server()
            db = server.add_database("shop")
            session = executor.Session(server, db, "sa", 51)
            self.assertEqual(run(session, "CREATE TABLE P (id INT IDENTITY(1, 1) PRIMARY KEY, code INT UNIQUE, d INT DEFAULT 5)\n"
                                          "CREATE TABLE C (pid INT CONSTRAINT FK_C REFERENCES P ON DELETE CASCADE)\n"
                                          "CREATE INDEX IX_C ON C (pid) WHERE pid > 0\n"
                                          "INSERT INTO P (code) VALUES (7), (8)\nINSERT INTO C VALUES (2)")[0], [])
            storage.Storage(folder).save(db)
            again = catalog.Server()
            storage.Storage(folder).load(again)
            session = executor.Session(again, again.database("shop"), "sa", 51)
            errors, _ = run(session, "INSERT INTO P (code) VALUES (7)")
            self.assertEqual([e.number for e in errors], [2627])
            errors, _ = run(session, "INSERT INTO C VALUES (9)")
            self.assertEqual([e.number for e in errors], [547])
            errors, results = run(session, "INSERT INTO P (code) VALUES (9)\nDELETE FROM P WHERE id = 2\n"
                                           "SELECT MAX(id), MAX(d), (SELECT COUNT(*) FROM C), "
                                           "(SELECT COUNT(*) FROM sys.indexes WHERE name = 'IX_C') FROM P")
            self.assertEqual(errors, [])
            self.assertEqual(results[-1][1], [(4, 5, 0, 1)])  # 3 went to the refused row


class KeyMessagesInFreeTdsTools(ServerCase):
    """tsql and bsqldb show the messages as SQL Server sends them, the
    follow-up "The statement has been terminated." included."""

    @classmethod
    def setUpClass(cls):
        need_program("tsql")
        need_program("bsqldb")
        super().setUpClass()
        cls.conf = os.path.join(cls.server.folder, "freetds.conf")
        with open(cls.conf, "w") as f:
            f.write("[ferro]\n\thost = 127.0.0.1\n\tport = %d\n\ttds version = 7.4\n\tclient charset = UTF-8\n" % cls.server.port)

    def tool(self, args, script):
        env = dict(os.environ, FREETDSCONF=self.conf, LC_ALL="C.UTF-8")
        env.pop("TDSDUMP", None)
        return subprocess.run(args + ["-S", "ferro", "-U", USER, "-P", PASSWORD], input=script, capture_output=True,
                              text=True, env=env, timeout=60)

    def test_bulk_load_checks_foreign_keys_only_when_asked(self):
        need_program("freebcp")
        self.tool(["bsqldb", "-D", "master"], "CREATE TABLE BP (id INT PRIMARY KEY)\nINSERT INTO BP VALUES (1)\n"
                                              "CREATE TABLE BC (pid INT CONSTRAINT FK_BC REFERENCES BP, k INT UNIQUE)\ngo\n")
        data = os.path.join(self.server.folder, "bc.txt")
        with open(data, "w") as f:
            f.write("1\t1\n7\t2\n")
        env = dict(os.environ, FREETDSCONF=self.conf, LC_ALL="C.UTF-8")
        login = ["-S", "ferro", "-U", USER, "-P", PASSWORD]
        checked = subprocess.run(["freebcp", "BC", "in", data, "-c", "-h", "CHECK_CONSTRAINTS"] + login,
                                 capture_output=True, text=True, env=env, timeout=60)
        self.assertIn("FOREIGN KEY constraint \"FK_BC\"", checked.stdout + checked.stderr)
        loaded = subprocess.run(["freebcp", "BC", "in", data, "-c"] + login, capture_output=True, text=True, env=env, timeout=60)
        self.assertIn("2 rows copied.", loaded.stdout, loaded.stderr)
        out = self.tool(["bsqldb"], "SELECT COUNT(*) AS n, (SELECT is_not_trusted FROM sys.foreign_keys) AS t FROM BC\ngo\n"
                                    "INSERT INTO BC VALUES (8, 3)\ngo\n")
        self.assertRegex(out.stdout, r"\b2\s+1\b")
        self.assertIn("Msg 547", out.stderr)  # a plain INSERT is still checked

    def test_duplicate_key_and_foreign_key_messages(self):
        out = self.tool(["tsql", "-o", "q"],
                        "CREATE TABLE K (a INT CONSTRAINT PK_K PRIMARY KEY)\nINSERT INTO K VALUES (1)\ngo\n"
                        "INSERT INTO K VALUES (1)\ngo\n"
                        "CREATE TABLE R (a INT CONSTRAINT FK_R REFERENCES K)\ngo\nINSERT INTO R VALUES (2)\ngo\n"
                        "SELECT name, type FROM sys.objects WHERE parent_object_id = OBJECT_ID('K')\ngo\n")
        self.assertIn("Msg 2627 (severity 14, state 1)", out.stderr)
        self.assertIn("Violation of PRIMARY KEY constraint 'PK_K'. Cannot insert duplicate key in object 'dbo.K'. "
                      "The duplicate key value is (1).", out.stderr)
        self.assertIn("The statement has been terminated.", out.stderr)
        self.assertIn("Msg 547 (severity 16, state 0)", out.stderr)
        self.assertIn("PK_K\tPK", out.stdout)
        out = self.tool(["bsqldb"], "CREATE TABLE I (id INT IDENTITY(5, 5), v INT)\ngo\nINSERT INTO I (v) VALUES (1)\n"
                                    "SELECT id, SCOPE_IDENTITY() AS s FROM I\ngo\nINSERT INTO I (id, v) VALUES (1, 1)\ngo\n")
        self.assertRegex(out.stdout, r"\b5\s+5\b")
        self.assertIn("Msg 544, Level 16, State 1", out.stderr)


if __name__ == "__main__":
    unittest.main()
