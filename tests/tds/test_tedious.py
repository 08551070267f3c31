# The test server seen by Node's tedious driver, a client this project did
# not write: every query goes out as an RPC of sp_executesql (named
# parameters), prepared statements as sp_prepare/sp_execute, transactions as
# transaction manager requests, bulk loads as INSERT BULK and a bulk-load
# message. test.sh installs tedious from npm.
import json
import os
import shutil
import subprocess
import unittest

from running_server import HERE, PASSWORD, USER, ServerCase

CLIENTS = os.path.join(HERE, "clients")


def setUpModule():
    if shutil.which("node") is None:
        raise unittest.SkipTest("node is not installed: the tedious checks are skipped")
    if not os.path.isdir(os.path.join(CLIENTS, "node_modules", "tedious")):
        raise unittest.SkipTest("tedious is not installed (test.sh runs npm install in tests/tds/clients)")


def tedious(port, encrypt="false", trust="false"):
    done = subprocess.run(["node", os.path.join(CLIENTS, "tedious_probe.js"), str(port), USER, PASSWORD, encrypt, trust],
                          capture_output=True, text=True, timeout=120)
    steps = {}
    for line in done.stdout.splitlines():
        record = json.loads(line)
        steps[record.pop("step")] = record
    if "crash" in steps or "connect" not in steps:
        raise AssertionError("tedious probe failed: %s %s" % (done.stdout, done.stderr))
    return steps


class Tedious(ServerCase):
    def test_rpc_queries_run_exactly_as_batches(self):
        steps = tedious(self.server.port)
        self.assertIsNone(steps["connect"]["error"])
        self.assertEqual(steps["select"]["sets"], [{"columns": ["a"], "rows": [[1]]}])
        self.assertEqual(steps["named"]["sets"], [{"columns": ["y", "s"], "rows": [[42, "gr\u00fc\u00df"]]}])
        # an error inside sp_executesql is reported, never an empty success
        self.assertEqual(steps["missing"]["error"], {"number": 208, "message": "Invalid object name 'NoSuchTable'."})
        self.assertEqual(steps["insert"]["rowCount"], 1)
        self.assertEqual(steps["types"]["sets"][0]["rows"], [[1, "\u00c5sa", 12.5, "2000-01-02T03:04:05.000Z", None]])
        self.assertEqual(steps["syntax"]["error"]["number"], 2812)  # 'SELEC 1' calls a procedure SELEC
        self.assertIsNone(steps["rollback"]["error"])
        self.assertEqual(steps["after"]["sets"][0]["rows"], [[1]])  # the rolled-back row is gone
        self.assertEqual(steps["prepared"], {"error": None, "rows": [[2], [10]]})
        self.assertEqual(steps["bulk"], {"error": None, "rowCount": 2})
        self.assertEqual(steps["bulkRows"]["sets"][0]["rows"],
                         [[1, "\u00c5sa", "2000-01-02T03:04:05.000Z", 12.5, "cafe", True], [2, None, None, None, None, None]])
        log = self.server.logged()
        self.assertTrue(any(line.startswith("sp_executesql @statement=N'SELECT 1 AS a'") for line in log), log[:5])
