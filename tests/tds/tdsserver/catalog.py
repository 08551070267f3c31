# The server's objects: databases, schemas, tables (columns and rows) and views,
# looked up case-insensitively as under SQL Server's default collation. Also
# the undo log that lets a transaction roll back: each object and table touched
# inside a transaction is saved once, before its first change.
import itertools

from . import errors

DEFAULT_SCHEMAS = ["dbo", "guest", "INFORMATION_SCHEMA", "sys"]


class Column:
    __slots__ = ("name", "type", "nullable", "identity", "default")

    def __init__(self, name, sqltype, nullable=True, identity=None, default=None):
        self.name = name
        self.type = sqltype
        self.nullable = nullable
        self.identity = identity
        self.default = default

    def renamed(self, name):
        return Column(name, self.type, self.nullable, self.identity, self.default)

    def __getstate__(self):
        return (self.name, self.type, self.nullable, self.identity, self.default)

    def __setstate__(self, state):
        self.name, self.type, self.nullable, self.identity, self.default = state


class Table:
    kind = "U"

    def __init__(self, schema, name, columns, object_id):
        self.schema = schema
        self.name = name
        self.columns = columns
        self.rows = []
        self.object_id = object_id
        self.identity_next = None
        self.primary_key = None   # (constraint name, [column indexes])
        self.keys = None          # set of key tuples when there is a primary key
        for c in columns:
            if c.identity:
                self.identity_next = c.identity[0]

    def column_index(self, name):
        low = name.lower()
        for i, c in enumerate(self.columns):
            if c.name.lower() == low:
                return i
        return -1

    def snapshot(self):
        return (self.schema, self.name, list(self.columns), list(self.rows), self.identity_next,
                self.primary_key, set(self.keys) if self.keys is not None else None)

    def restore(self, snap):
        (self.schema, self.name, self.columns, self.rows, self.identity_next,
         self.primary_key, self.keys) = snap


class View:
    kind = "V"

    def __init__(self, schema, name, select, definition, columns, object_id):
        self.schema = schema
        self.name = name
        self.select = select          # parsed ast.Select
        self.definition = definition  # the CREATE VIEW text
        self.column_names = columns   # explicit column list or None
        self.object_id = object_id

    def snapshot(self):
        return (self.schema, self.name)

    def restore(self, snap):
        self.schema, self.name = snap


def key(schema, name):
    return (schema.lower(), name.lower())


class Database:
    def __init__(self, name, database_id):
        self.name = name
        self.database_id = database_id
        self.schemas = {s.lower(): s for s in DEFAULT_SCHEMAS}
        self.objects = {}
        self.next_id = 245575913
        self.timestamp = 2000
        self.dirty = True

    def new_object_id(self):
        self.next_id += 16000057
        return self.next_id

    def next_timestamp(self):
        self.timestamp += 1
        return self.timestamp.to_bytes(8, "big")

    def find(self, schema, name):
        return self.objects.get(key(schema, name))

    def schema_name(self, schema):
        return self.schemas.get(schema.lower())

    # Schema ids as SQL Server numbers them: the fixed schemas 1 to 4, then
    # each new schema the next number from 5 in the order of creation.
    FIXED_SCHEMA_IDS = {"dbo": 1, "guest": 2, "information_schema": 3, "sys": 4}

    def add_schema(self, name):
        ids = self.__dict__.setdefault("schema_ids", {})
        self.schemas[name.lower()] = name
        ids[name.lower()] = max([4] + list(ids.values())) + 1
        self.dirty = True

    def drop_schema(self, name):
        self.schemas.pop(name.lower(), None)
        self.__dict__.setdefault("schema_ids", {}).pop(name.lower(), None)
        self.dirty = True

    def schema_id(self, name):
        low = name.lower()
        if low in self.FIXED_SCHEMA_IDS:
            return self.FIXED_SCHEMA_IDS[low]
        ids = self.__dict__.setdefault("schema_ids", {})
        if low not in ids and low in self.schemas:
            ids[low] = max([4] + list(ids.values())) + 1
        return ids.get(low)

    def schema_by_id(self, schema_id):
        for low, name in self.schemas.items():
            if self.schema_id(low) == schema_id:
                return name
        return None

    def user_objects(self):
        return list(self.objects.values())


class Server:
    def __init__(self):
        self.databases = {}
        self._ids = itertools.count(1)
        self.round_trips = 0

    def add_database(self, name):
        db = Database(name, next(self._ids))
        self.databases[name.lower()] = db
        return db

    def database(self, name):
        return self.databases.get(name.lower())


class Transaction:
    """Undo log of one session's transaction."""

    def __init__(self):
        self.saved_names = {}    # (db, key) -> object that was there (or None)
        self.saved_objects = {}  # id(obj) -> (obj, snapshot)
        self.databases = set()

    def touch_name(self, db, k):
        slot = (db.name.lower(), k)
        if slot not in self.saved_names:
            self.saved_names[slot] = (db, db.objects.get(k))
        self.databases.add(db)

    def touch_schemas(self, db):
        slot = ("schemas", db.name.lower())
        if slot not in self.saved_objects:
            self.saved_objects[slot] = (db, ("schemas", dict(db.schemas), dict(db.__dict__.get("schema_ids", {}))))
        self.databases.add(db)

    def touch_object(self, db, obj):
        if id(obj) not in self.saved_objects:
            self.saved_objects[id(obj)] = (obj, obj.snapshot())
        self.databases.add(db)

    def rollback(self):
        for (_dbname, k), (db, obj) in self.saved_names.items():
            if obj is None:
                db.objects.pop(k, None)
            else:
                db.objects[k] = obj
        for obj, snap in self.saved_objects.values():
            if isinstance(snap, tuple) and snap and snap[0] == "schemas" and isinstance(obj, Database):
                obj.schemas, obj.schema_ids = snap[1], snap[2]
                continue
            obj.restore(snap)
        for db in self.databases:
            db.dirty = True
        self.saved_names.clear()
        self.saved_objects.clear()


def require_schema(db, schema):
    s = db.schema_name(schema)
    if s is None:
        raise errors.SqlError(2760, "The specified schema name \"%s\" either does not exist or you do not have permission to use it." % schema, 16, 1)
    return s
