# --script FILE: runs a T-SQL script once at start, before the server
# listens, as the login "sa" in master. Batches are separated by lines that
# hold only GO (as sqlcmd reads them). The first error stops the start with
# its number and text, so a demo never opens on a half-filled database.
import decimal

from . import sqltypes, tokens
from .executor import Session
from .reply import Reply


class _Recorder(Reply):
    def __init__(self):
        super().__init__(tokens.TDS74)
        self.failures = []

    def error(self, err):
        super().error(err)
        if err.severity > 10:
            self.failures.append(err)


def batches(text):
    batch = []
    for line in text.splitlines():
        if line.strip().upper() == "GO":
            yield "\n".join(batch)
            batch = []
        else:
            batch.append(line)
    yield "\n".join(batch)


def run(server, path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    session = Session(server.catalog, server.catalog.database("master"), "sa", 50, server.storage)
    with server.lock, decimal.localcontext(sqltypes.EXACT):
        for n, batch in enumerate(batches(text), 1):
            if not batch.strip():
                continue
            reply = _Recorder()
            session.execute_batch(batch, reply)
            if reply.failures:
                e = reply.failures[0]
                raise SystemExit("%s: batch %d: Msg %d: %s" % (path, n, e.number, e.text))
    server.flush()
