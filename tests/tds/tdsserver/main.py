# Command line and listener: parses the options, loads the data folder,
# accepts connections on 127.0.0.1 (one thread each), logs every batch and RPC
# call, counts round trips and writes changed databases back to the folder.
import argparse
import os
import signal
import socket
import sys
import threading
import time

from . import catalog
from . import storage
from .browser import Browser
from .session import Connection


class Config:
    def __init__(self, args):
        self.user = args.user
        self.password = args.password if args.password is not None else ""


class Server:
    def __init__(self, config, data_dir, log_path=None, profile_dir=None, tls_mode=None):
        self.config = config
        self.tls = None
        if tls_mode:
            from . import tls
            self.tls = tls.TlsSetup(tls_mode, *tls.make_certificate(data_dir))
        self.profile_dir = profile_dir
        self.open_profiles = {}
        self.lock = threading.RLock()
        self.catalog = catalog.Server()
        self.storage = storage.Storage(data_dir)
        self.storage.load(self.catalog)
        self.sessions = []
        self.catalog.sessions = self.sessions  # DROP DATABASE checks who is using it
        self._log = open(log_path, "a", encoding="utf-8", buffering=1) if log_path else None
        self._log_lock = threading.Lock()
        self._spids = 51
        self._stop = threading.Event()
        self.last_request = 0.0

    def count_round_trip(self):
        with self._log_lock:
            self.catalog.round_trips += 1
            self.last_request = time.monotonic()

    def log(self, text):
        if self._log is None:
            return
        line = text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
        with self._log_lock:
            self._log.write(line + "\n")

    def flush(self):
        with self.lock:
            busy = set()
            for s in self.sessions:
                if s.transaction is not None:
                    busy |= {id(db) for db in s.transaction.databases}
            for db in list(self.catalog.databases.values()):
                if db.dirty and id(db) not in busy:
                    self.storage.save(db)
                    db.dirty = False

    def flusher(self):
        # Writing a large database takes a while under the lock, so it waits
        # for a pause between requests (or at most a few seconds).
        dirty_since = None
        while not self._stop.wait(0.2):
            if not any(db.dirty for db in list(self.catalog.databases.values())):
                dirty_since = None
                continue
            now = time.monotonic()
            dirty_since = dirty_since or now
            if now - self.last_request < 0.3 and now - dirty_since < 5.0:
                continue
            try:
                self.flush()
                dirty_since = None
            except Exception as e:  # keep serving; the next pass retries
                print("flush failed: %s" % e, file=sys.stderr)

    def serve(self, port, browser=None):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(64)
        actual = listener.getsockname()[1]
        threading.Thread(target=self.flusher, daemon=True).start()
        if browser is not None:
            browser.tcp_port_fn = lambda: actual
            browser.start()
        print("ready" if port else "ready %d" % actual, flush=True)
        # A signal may reach any thread, but Python runs its handler only in
        # this one: waking up twice a second lets a SIGTERM that landed in a
        # connection thread still stop the server.
        listener.settimeout(0.5)
        while True:
            try:
                sock, _ = listener.accept()
            except socket.timeout:
                continue
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self._spids += 1
            conn = Connection(self, sock, self._spids)
            run = conn.run if self.profile_dir is None else self._profiled(conn)
            threading.Thread(target=run, daemon=True).start()

    def _profiled(self, conn):
        # cProfile sees only its own thread, so each connection gets one;
        # the statistics are written when the connection closes.
        import cProfile

        def run():
            profile = cProfile.Profile()
            self.open_profiles[conn.spid] = profile
            try:
                profile.runcall(conn.run)
            finally:
                self.dump_profile(conn.spid)
        return run

    def dump_profile(self, spid):
        profile = self.open_profiles.pop(spid, None)
        if profile is not None:
            os.makedirs(self.profile_dir, exist_ok=True)
            profile.dump_stats(os.path.join(self.profile_dir, "connection-%d.prof" % spid))


def main(argv=None):
    p = argparse.ArgumentParser(prog="serve", description="TDS test server (a stand-in for SQL Server)")
    p.add_argument("--port", type=int, required=True, help="TCP port on 127.0.0.1; 0 picks a free one and prints 'ready PORT'")
    p.add_argument("--data", required=True, help="folder holding one file per database")
    p.add_argument("--user", help="the only login accepted (any login when omitted)")
    p.add_argument("--password", help="that login's password")
    p.add_argument("--log", help="file that receives every batch and RPC call, one per line")
    # The environment variable reaches servers that suites and benchmarks start.
    p.add_argument("--profile", metavar="DIR", default=os.environ.get("FERROLINK_TDS_PROFILE") or None,
                   help="write a cProfile file per connection into DIR when it closes "
                        "(default: $FERROLINK_TDS_PROFILE)")
    p.add_argument("--instance", metavar="NAME", help="answer SQL Server Browser requests for this instance name")
    p.add_argument("--browser-port", type=int, default=1434, metavar="P",
                   help="UDP port of the browser stand-in (default 1434, the only one FreeTDS asks)")
    p.add_argument("--tls", nargs="?", const="offer", choices=["offer", "require"],
                   help="offer TLS in the pre-login answer ('require': every connection encrypted); the "
                        "self-signed certificate is DATA/tls/cert.pem, made on first use")
    p.add_argument("--script", metavar="FILE", help="T-SQL batches (separated by GO lines) to run once before listening")
    args = p.parse_args(argv)
    browser = None
    if args.instance:
        try:
            browser = Browser(args.instance, args.browser_port, lambda: 0)
        except OSError as e:
            print("cannot listen on UDP port %d for the browser: %s" % (args.browser_port, e), file=sys.stderr)
            sys.exit(2)
    server = Server(Config(args), args.data, args.log, args.profile, args.tls)
    if args.script:
        from . import startup_script
        startup_script.run(server, args.script)

    def stop(signum, frame):
        try:
            server.flush()
        finally:
            for spid in list(server.open_profiles):  # connections still open at the end
                server.open_profiles[spid].disable()
                server.dump_profile(spid)
            os._exit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.serve(args.port, browser)
