#!/usr/bin/python3
# Not a test: prints what the test server itself spends on 100 000 rows
# sent with the bulk-load protocol (freebcp, batches of 10 000) and sent as
# multi-row INSERT statements (1000 rows each, two per batch): its CPU
# seconds (its writes to the data folder included) and the round trips it
# counted. The server's share is what a client's bulk path cannot get below;
# the figures vary with the machine's load.
#   tests/tds/bulk_load_figures.py [ROWS]
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from running_server import PASSWORD, USER, RunningServer  # noqa: E402

TABLE = "CREATE TABLE [Bulk] ([Id] INT NOT NULL, [Name] NVARCHAR(50), [When] DATETIME, [Amount] NUMERIC(18,2), [Ratio] FLOAT)"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    server = RunningServer()
    try:
        conf = os.path.join(server.folder, "freetds.conf")
        with open(conf, "w") as f:
            f.write("[ferro]\n\thost = 127.0.0.1\n\tport = %d\n\ttds version = 7.4\n" % server.port)
        env = dict(os.environ, FREETDSCONF=conf)
        login = ["-S", "ferro", "-U", USER, "-P", PASSWORD]
        conn = server.odbc()
        cur = conn.cursor()

        def trips():
            return cur.execute("SELECT @@ROUND_TRIPS").fetchone()[0]

        def measure(label, run):
            cur.execute("IF OBJECT_ID('Bulk') IS NOT NULL DROP TABLE [Bulk]")
            cur.execute(TABLE)
            time.sleep(1)  # let the server write its data folder first
            before_cpu, before_trips = cpu_seconds(server.process.pid), trips()
            start = time.monotonic()
            run()
            wall = time.monotonic() - start
            time.sleep(1.5)  # the server writes the loaded table to its data folder: that counts too
            used, count = cpu_seconds(server.process.pid) - before_cpu, trips() - before_trips - 1
            loaded = cur.execute("SELECT COUNT(*) FROM [Bulk]").fetchone()[0]
            print("%-28s rows %d  server CPU %.2f s (%.0f rows/s of server time)  round trips %d  wall %.1f s"
                  % (label, loaded, used, loaded / used if used else 0, count, wall))

        data = os.path.join(server.folder, "rows.txt")
        with open(data, "w") as f:
            for i in range(rows):
                f.write("%d\tname %d\t2013-05-06 07:08:09\t%d.25\t%s\n" % (i, i, i, "0.5" if i % 7 else ""))
        measure("bulk load (freebcp -b 10000)", lambda: subprocess.run(
            ["freebcp", "Bulk", "in", data] + login + ["-c", "-b", "10000"], env=env, check=True, capture_output=True))

        def inserts():
            batch = []
            for start in range(0, rows, 1000):
                values = ",".join("(%d,N'name %d','2013-05-06 07:08:09',%d.25,%s)" % (i, i, i, "0.5" if i % 7 else "NULL")
                                  for i in range(start, min(rows, start + 1000)))
                batch.append("INSERT INTO [Bulk] ([Id],[Name],[When],[Amount],[Ratio]) VALUES " + values)
                if len(batch) == 2:
                    cur.execute(";\n".join(batch))
                    batch = []
            if batch:
                cur.execute(";\n".join(batch))
        measure("multi-row INSERT (pyodbc)", inserts)
        conn.close()
    finally:
        server.stop()


if __name__ == "__main__":
    main()
