# Persistence: one pickle file per database in the data folder, replaced
# atomically (write to a temporary file, then rename), so a restarted server
# finds every committed table, view and row again.
import os
import pickle
import tempfile

from . import catalog

SUFFIX = ".tdsdb"


def _file_name(db_name):
    safe = "".join(c if c.isalnum() or c in "-_" else "%%%04X" % ord(c) for c in db_name.lower())
    return safe + SUFFIX


class Storage:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def load(self, server):
        for entry in sorted(os.listdir(self.folder)):
            if not entry.endswith(SUFFIX):
                continue
            with open(os.path.join(self.folder, entry), "rb") as f:
                db = pickle.load(f)
            db.dirty = False
            server.databases[db.name.lower()] = db
        if server.database("master") is None:
            server.add_database("master")
        top = max(db.database_id for db in server.databases.values())
        import itertools
        server._ids = itertools.count(top + 1)

    def save(self, db):
        data = pickle.dumps(db, protocol=pickle.HIGHEST_PROTOCOL)
        fd, tmp = tempfile.mkstemp(dir=self.folder, prefix=".tmp-")
        try:
            with os.fdopen(fd, "wb") as f:
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            os.replace(tmp, os.path.join(self.folder, _file_name(db.name)))
        except BaseException:
            if os.path.exists(tmp):
                os.unlink(tmp)
            raise

    def forget(self, db_name):
        path = os.path.join(self.folder, _file_name(db_name))
        if os.path.exists(path):
            os.unlink(path)
