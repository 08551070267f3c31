# Encrypted connections: the test server started with --tls offers TLS in
# its pre-login answer (--tls require demands it) with a certificate it made
# itself, and clients this project did not write connect through it: FreeTDS
# (tsql, the ODBC driver) with "encryption = require", Node's tedious. A
# client that checks certificates against the system's authorities refuses
# the self-signed one; one given the server's certificate accepts it.
import os
import subprocess
import unittest

from running_server import PASSWORD, USER, ServerCase, need_program, need_pyodbc
import test_tedious


def tsql(server, encryption, ca_file=None):
    conf = os.path.join(server.folder, "freetds-%s.conf" % encryption)
    with open(conf, "w") as f:
        f.write("[ferro]\n\thost = 127.0.0.1\n\tport = %d\n\ttds version = 7.4\n\tencryption = %s\n"
                % (server.port, encryption))
        if ca_file:
            f.write("\tca file = %s\n" % ca_file)
    env = dict(os.environ, FREETDSCONF=conf)
    env.pop("TDSDUMP", None)
    return subprocess.run(["tsql", "-S", "ferro", "-U", USER, "-P", PASSWORD, "-o", "q"],
                          input="SELECT N'secret' AS word\ngo\n", capture_output=True, text=True, env=env, timeout=60)


class RequiredEncryption(ServerCase):
    server_args = ("--tls", "require")

    @classmethod
    def setUpClass(cls):
        need_program("tsql")
        super().setUpClass()
        cls.cert = os.path.join(cls.server.folder, "data", "tls", "cert.pem")

    def test_freetds_connects_with_encryption_required(self):
        self.assertTrue(os.path.exists(self.cert))
        trusted = tsql(self.server, "require", self.cert)
        self.assertIn("word\nsecret\n", trusted.stdout, trusted.stderr)
        plain = tsql(self.server, "require")  # encrypted, certificate not checked
        self.assertIn("secret", plain.stdout, plain.stderr)
        # the system's authorities do not know the self-signed certificate
        refused = tsql(self.server, "require", "system")
        self.assertNotIn("secret", refused.stdout)
        self.assertIn("Adaptive Server connection failed", refused.stderr)
        # a client that will not encrypt is turned away
        unencrypted = tsql(self.server, "off")
        self.assertNotIn("secret", unencrypted.stdout)

    def test_odbc_driver_with_encryption_required(self):
        need_pyodbc()
        conn = self.server.odbc(extra="Encryption=require;")
        try:
            self.assertEqual(conn.cursor().execute("SELECT N'over TLS'").fetchone()[0], "over TLS")
        finally:
            conn.close()

    def test_tedious_trusts_the_certificate_only_when_told_to(self):
        try:
            test_tedious.setUpModule()
        except unittest.SkipTest as e:
            self.skipTest(str(e))
        trusted = test_tedious.tedious(self.server.port, "true", "true")
        self.assertIsNone(trusted["connect"]["error"])
        self.assertEqual(trusted["select"]["sets"][0]["rows"], [["over TLS"]])
        refused = test_tedious.tedious(self.server.port, "true", "false")
        self.assertIn("self-signed certificate", refused["connect"]["error"])
        unencrypted = test_tedious.tedious(self.server.port, "false", "false")
        self.assertIsNotNone(unencrypted["connect"]["error"])


class OfferedEncryption(ServerCase):
    server_args = ("--tls",)

    def test_a_client_chooses_full_login_only_or_no_encryption(self):
        need_program("tsql")
        for encryption in ("off", "request", "require"):
            done = tsql(self.server, encryption)
            self.assertIn("word\nsecret\n", done.stdout, "%s: %s" % (encryption, done.stderr))
        try:
            test_tedious.setUpModule()
        except unittest.SkipTest as e:
            self.skipTest(str(e))
        # tedious without encryption still encrypts its login (ENCRYPT_OFF)
        steps = test_tedious.tedious(self.server.port, "false", "false")
        self.assertEqual(steps["select"]["sets"], [{"columns": ["a"], "rows": [[1]]}])
