# The test server seen by FreeTDS's own command-line clients (tsql over
# the TDS library, bsqldb and freebcp over db-lib), which this project did
# not write: batches, messages as SQL Server words them, login failures and
# bulk copy in and out.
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
