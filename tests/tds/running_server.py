# A TDS test server in its own process for the end-to-end tests of this
# folder: clients this project did not write (pyodbc over FreeTDS, FreeTDS's
# tsql/bsqldb/freebcp, Node's tedious) talk to it over a loopback port.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
USER = "ferro"
PASSWORD = "Secret#1"


class RunningServer:
    def __init__(self, extra_args=()):
        self.folder = tempfile.mkdtemp(prefix="tds-e2e-")
        self.log_path = os.path.join(self.folder, "statements.log")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.process = subprocess.Popen(
            [python, os.path.join(HERE, "serve"), "--port", "0", "--data", os.path.join(self.folder, "data"),
             "--user", USER, "--password", PASSWORD, "--log", self.log_path] + list(extra_args),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "ready":
            self.stop()
            raise RuntimeError("the test server did not start: %r %s" % (line, self.process.stderr.read()))
        self.port = int(line[1])

    def odbc(self, database="master", extra=""):
        import pyodbc
        return pyodbc.connect("Driver=FreeTDS;Server=127.0.0.1;Port=%d;Database=%s;Uid=%s;Pwd={%s};"
                              "TDS_Version=7.4;ClientCharset=UTF-8;%s" % (self.port, database, USER, PASSWORD, extra),
                              autocommit=True, timeout=10)

    def logged(self):
        with open(self.log_path, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def need_pyodbc():
    try:
        import pyodbc  # noqa: F401
    except ImportError:
        raise unittest.SkipTest("python3-pyodbc is not installed (scripts/packages.sh lists it)")


def need_program(name):
    if shutil.which(name) is None:
        raise unittest.SkipTest("%s is not installed (freetds-bin in scripts/packages.sh)" % name)


class ServerCase(unittest.TestCase):
    """One server for all tests of a class."""
    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.server = RunningServer(cls.server_args)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


def fetch_all(cursor, sql, *params):
    """Every result set of a statement as (column names, rows)."""
    cursor.execute(sql, *params)
    out = []
    while True:
        if cursor.description:
            out.append(([d[0] for d in cursor.description], [tuple(r) for r in cursor.fetchall()]))
        if not cursor.nextset():
            return out
