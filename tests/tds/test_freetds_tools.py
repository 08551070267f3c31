# The test server seen by FreeTDS's own command-line clients (tsql over
# the TDS library, bsqldb and freebcp over db-lib), which this project did
# not write: batches, messages as SQL Server words them, login failures and
# bulk copy in and out.
import datetime
import decimal
import os
import subprocess
import unittest

from running_server import PASSWORD, USER, ServerCase, need_program


def setUpModule():
    for tool in ("tsql", "bsqldb", "freebcp"):
        need_program(tool)


class FreeTdsTools(ServerCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.conf = os.path.join(cls.server.folder, "freetds.conf")
        with open(cls.conf, "w") as f:
            f.write("[ferro]\n\thost = 127.0.0.1\n\tport = %d\n\ttds version = 7.4\n\tclient charset = UTF-8\n"
                    % cls.server.port)

    def tool(self, args, script="", check=True):
        env = dict(os.environ, FREETDSCONF=self.conf, LC_ALL="C.UTF-8")
        env.pop("TDSDUMP", None)
        done = subprocess.run(args, input=script, capture_output=True, text=True, env=env, timeout=60)
        if check:
            self.assertEqual(done.returncode, 0, "%s\n%s\n%s" % (args, done.stdout, done.stderr))
        return done

    def login(self, database="master"):
        return ["-S", "ferro", "-U", USER, "-P", PASSWORD, "-D", database]

    def test_tsql_runs_batches_and_reports_server_messages(self):
        out = self.tool(["tsql"] + self.login() + ["-o", "q"],
                        "CREATE TABLE Tsql (a INT, b NVARCHAR(10))\ngo\n"
                        "INSERT INTO Tsql VALUES (1, N'\u00e9t\u00e9'), (2, NULL)\nSELECT a, b FROM Tsql ORDER BY a\ngo\n"
                        "SELECT * FROM Missing\ngo\n")
        self.assertIn("a\tb\n1\t\u00e9t\u00e9\n2\tNULL\n", out.stdout)
        self.assertIn("Msg 208 (severity 16, state 1)", out.stderr)
        self.assertIn("\"Invalid object name 'Missing'.\"", out.stderr)

    def test_bsqldb_batches_counts_and_login_failure(self):
        out = self.tool(["bsqldb"] + self.login() + ["-t", "|"],
                        "CREATE TABLE Bsql (a INT, d DATETIME)\ngo\n"
                        "INSERT INTO Bsql VALUES (1, '01/02/00 03:04:05')\nUPDATE Bsql SET a = 2\n"
                        "SELECT a, CONVERT(varchar(10), d, 120) AS d FROM Bsql\ngo\n")
        self.assertIn("2|2000-01-02", out.stdout)
        self.assertIn("1 rows affected", out.stderr)
        failed = self.tool(["bsqldb"] + self.login("NoSuchDb"), "SELECT 1\n", check=False)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("Msg 4060, Level 11, State 1", failed.stderr)
        self.assertIn('Cannot open database "NoSuchDb" requested by the login. The login failed.', failed.stderr)

    def test_freebcp_loads_a_file_in_batches_and_copies_it_out(self):
        self.tool(["bsqldb"] + self.login(),
                  "CREATE TABLE Loaded (Id INT IDENTITY, K INT NOT NULL PRIMARY KEY, Name NVARCHAR(10), Amount DECIMAL(9,2), "
                  "At DATETIME, Code VARCHAR(5), Note NTEXT, Data VARBINARY(20), Ratio FLOAT, Flag BIT, Price MONEY, "
                  "Kind VARCHAR(10) DEFAULT 'none', Small SMALLINT, Big BIGINT, Single REAL, Minute SMALLDATETIME, "
                  "Fixed CHAR(3), Old TEXT, Picture IMAGE)\ngo\n")
        data = os.path.join(self.server.folder, "loaded.txt")
        rows = ["0\t1\t\u00c5sa\t1.50\t2000-01-02 03:04:05\tx\tlong text\tCAFE\t0.5\t1\t12.3456\tgiven\t-5\t9000000000"
                "\t1.25\t2001-02-03 04:05\tab\ttxt\t0102",
                "0\t2" + "\t" * 17]
        rows += ["0\t%d\tn%d" % (k, k) + "\t" * 16 for k in range(3, 2501)]
        with open(data, "w", encoding="utf-8") as f:
            f.write("\n".join(rows) + "\n")
        out = self.tool(["freebcp", "Loaded", "in", data] + self.login()[:6] + ["-c", "-b", "1000"])
        self.assertIn("2500 rows copied.", out.stdout)
        self.assertEqual([line for line in self.server.logged() if line.startswith("BULK LOAD")],
                         ["BULK LOAD 1000 rows", "BULK LOAD 1000 rows", "BULK LOAD 500 rows"])
        conn = self.server.odbc()
        try:
            cur = conn.cursor()
            first = tuple(cur.execute("SELECT * FROM Loaded WHERE K = 1").fetchone())
            self.assertEqual(first[:6], (1, 1, "\u00c5sa", decimal.Decimal("1.50"),
                                         datetime.datetime(2000, 1, 2, 3, 4, 5), "x"))
            self.assertEqual(first[6:12], ("long text", b"\xca\xfe", 0.5, True, decimal.Decimal("12.3456"), "given"))
            self.assertEqual(first[12:], (-5, 9000000000, 1.25, datetime.datetime(2001, 2, 3, 4, 5), "ab ", "txt", b"\x01\x02"))
            # an empty field is NULL, or the column's default without KEEP_NULLS
            second = tuple(cur.execute("SELECT Id, Name, Kind, Note, Picture FROM Loaded WHERE K = 2").fetchone())
            self.assertEqual(second, (2, None, "none", None, None))
            self.assertEqual(tuple(cur.execute("SELECT COUNT(*), MAX(Id) FROM Loaded").fetchone()), (2500, 2500))
            import pyodbc
            for statement, number in (("INSERT BULK Missing ([a] INT)", 4701), ("INSERT BULK Loaded ([Nope] INT)", 207)):
                with self.assertRaises(pyodbc.Error, msg=statement) as caught:
                    cur.execute(statement)
                self.assertIn("(%d)" % number, str(caught.exception))
        finally:
            conn.close()

        # IDENTITY values: given out by the server unless kept (-E, KEEP_IDENTITY)
        self.tool(["bsqldb"] + self.login(), "CREATE TABLE Kept (Id INT IDENTITY(1,1), K INT)\ngo\n")
        kept = os.path.join(self.server.folder, "kept.txt")
        with open(kept, "w") as f:
            f.write("7\t1\n40\t2\n")
        self.assertIn("2 rows copied.", self.tool(["freebcp", "Kept", "in", kept] + self.login()[:6] + ["-c"]).stdout)
        self.assertIn("2 rows copied.", self.tool(["freebcp", "Kept", "in", kept] + self.login()[:6] + ["-c", "-E"]).stdout)
        self.tool(["bsqldb"] + self.login(), "INSERT INTO Kept (K) VALUES (3)\ngo\n")
        conn = self.server.odbc()
        try:
            self.assertEqual([tuple(r) for r in conn.cursor().execute("SELECT Id, K FROM Kept ORDER BY Id").fetchall()],
                             [(1, 1), (2, 2), (7, 1), (40, 2), (41, 3)])
        finally:
            conn.close()

        # long values travel in chunks (PLP), the newer date types in their own forms
        self.tool(["bsqldb"] + self.login(), "CREATE TABLE Newer (a NVARCHAR(MAX), b VARBINARY(MAX), c VARCHAR(MAX), "
                  "d DATETIME2(3), e TIME, g DATE, h UNIQUEIDENTIFIER)\ngo\n")
        newer = os.path.join(self.server.folder, "newer.txt")
        with open(newer, "w", encoding="utf-8") as f:
            f.write("long \u00e9 text\tCAFEBABE\t%s\t2001-02-03 04:05:06.789\t10:11:12.1234567\t2001-02-03\t"
                    "6F9619FF-8B86-D011-B42D-00C04FC964FF\n" % ("x" * 9000))
        self.assertIn("1 rows copied.", self.tool(["freebcp", "Newer", "in", newer] + self.login()[:6] + ["-c"]).stdout)
        conn = self.server.odbc()
        try:
            self.assertEqual(tuple(conn.cursor().execute("SELECT a, b, LEN(c), d, e, g, h FROM Newer").fetchone()),
                             ("long \u00e9 text", b"\xca\xfe\xba\xbe", 9000, datetime.datetime(2001, 2, 3, 4, 5, 6, 789000),
                              datetime.time(10, 11, 12, 123456), datetime.date(2001, 2, 3),
                              "6F9619FF-8B86-D011-B42D-00C04FC964FF"))
        finally:
            conn.close()

        # a batch with a refused row is stored not at all; the batches before it stay
        keys = os.path.join(self.server.folder, "keys.txt")
        with open(keys, "w") as f:
            f.write("1\ta\n2\tb\n3\tc\n1\td\n5\te\n")
        self.tool(["bsqldb"] + self.login(), "CREATE TABLE Keyed (K INT PRIMARY KEY, V NVARCHAR(5))\ngo\n")
        failed = self.tool(["freebcp", "Keyed", "in", keys] + self.login()[:6] + ["-c", "-b", "2"], check=False)
        self.assertIn("Cannot insert duplicate key in object 'dbo.Keyed'. The duplicate key value is (1).", failed.stdout + failed.stderr)
        copied = os.path.join(self.server.folder, "copied.txt")
        self.tool(["freebcp", "Keyed", "out", copied] + self.login()[:6] + ["-c"])
        with open(copied) as f:
            self.assertEqual(f.read().split(), ["1", "a", "2", "b"])
