# The server's objects: databases, schemas, tables (columns and rows) and views,
# looked up case-insensitively as under SQL Server's default collation. Also
# the undo log that lets a transaction roll back: each object and table touched
# inside a transaction is saved once, before its first change.
import itertools

from . import errors

DEFAULT_SCHEMAS = ["dbo", "guest", "INFORMATION_SCHEMA", "sys"]


class Column:
    __slots__ = ("name", "type", "nullable", "identity", "default", "default_constraint")

    def __init__(self, name, sqltype, nullable=True, identity=None, default=None, default_constraint=None):
        self.name = name
        self.type = sqltype
        self.nullable = nullable
        self.identity = identity    # (seed, increment) or None
        self.default = default      # the default's value when it is a constant
        self.default_constraint = default_constraint  # DefaultConstraint or None

    def renamed(self, name):
        return Column(name, self.type, self.nullable, self.identity, self.default, self.default_constraint)

    def with_default(self, constraint):
        value = constraint.value if constraint is not None else None
        return Column(self.name, self.type, self.nullable, self.identity, value, constraint)

    def __getstate__(self):
        return (self.name, self.type, self.nullable, self.identity, self.default, self.default_constraint)

    def __setstate__(self, state):
        if len(state) == 5:
            state = tuple(state) + (None,)
        self.name, self.type, self.nullable, self.identity, self.default, self.default_constraint = state


class DefaultConstraint:
    """A column's DEFAULT: its constraint name and object id, the definition
    as SQL Server stores it ("((0))", "(getdate())"), the expression, and its
    value when the expression is a constant."""

    def __init__(self, name, object_id, definition, expr, value, system_named):
        self.name = name
        self.object_id = object_id
        self.definition = definition
        self.expr = expr
        self.value = value
        self.system_named = system_named


class Index:
    """An index of a table; PRIMARY KEY and UNIQUE constraints are enforced
    by one (kind "PK"/"UQ", with the constraint's object id)."""

    def __init__(self, name, index_id, keys, unique, clustered, kind=None, object_id=None, included=(),
                 filter_text=None, filter_expr=None, system_named=False):
        self.name = name
        self.index_id = index_id
        self.keys = list(keys)          # [(column position, descending)]
        self.included = list(included)  # [column position]
        self.unique = unique
        self.clustered = clustered
        self.kind = kind                # "PK", "UQ" or None for CREATE INDEX
        self.object_id = object_id
        self.filter_text = filter_text  # as stored: "([a]>(0))"
        self.filter_expr = filter_expr
        self.system_named = system_named

    @property
    def positions(self):
        return [p for p, _ in self.keys]

    def remapped(self, remap):
        return Index(self.name, self.index_id, [(remap[p], d) for p, d in self.keys], self.unique, self.clustered,
                     self.kind, self.object_id, [remap[p] for p in self.included], self.filter_text,
                     self.filter_expr, self.system_named)


class ForeignKey:
    ACTIONS = ("NO_ACTION", "CASCADE", "SET_NULL", "SET_DEFAULT")

    def __init__(self, name, object_id, columns, ref_table_id, ref_columns, on_delete="NO_ACTION",
                 on_update="NO_ACTION", key_index_id=1, system_named=False, trusted=True):
        self.name = name
        self.object_id = object_id
        self.columns = list(columns)          # positions in the referencing table
        self.ref_table_id = ref_table_id      # object id of the referenced table
        self.ref_columns = list(ref_columns)  # positions in the referenced table
        self.on_delete = on_delete
        self.on_update = on_update
        self.key_index_id = key_index_id
        self.system_named = system_named
        self.trusted = trusted                # False when added WITH NOCHECK
        self.disabled = False                 # ALTER TABLE ... NOCHECK CONSTRAINT

    def __setstate__(self, state):
        self.__dict__.update(state)
        self.__dict__.setdefault("disabled", False)

    def remapped(self, remap):
        fk = ForeignKey(self.name, self.object_id, [remap[p] for p in self.columns], self.ref_table_id,
                        self.ref_columns, self.on_delete, self.on_update, self.key_index_id, self.system_named,
                        self.trusted)
        fk.disabled = self.disabled
        return fk


class CheckConstraint:
    """A CHECK constraint: a row passes unless the condition is false."""

    def __init__(self, name, object_id, definition, expr, column, system_named):
        self.name = name
        self.object_id = object_id
        self.definition = definition  # as stored: "([Qty]>(0))"
        self.expr = expr
        self.column = column          # position for a column's own CHECK, else None
        self.system_named = system_named
        self.trusted = True
        self.disabled = False


class Table:
    kind = "U"

    def __init__(self, schema, name, columns, object_id):
        self.schema = schema
        self.name = name
        self.columns = columns
        self.rows = []
        self.object_id = object_id
        self.identity_last = None  # the last identity value given out; None: none yet (the seed is next)
        self.indexes = []          # Index, in index_id order
        self.foreign_keys = []     # ForeignKey, in creation order
        self.checks = []           # CheckConstraint
        self._keysets = {}

    # Identity: the next value is the seed until one was given out, then the
    # last value plus the increment. Like SQL Server, neither a failed
    # statement nor a rollback gives values back.
    def identity_column(self):
        for i, c in enumerate(self.columns):
            if c.identity:
                return i, c
        return -1, None

    def identity_next_value(self):
        _, c = self.identity_column()
        if c is None:
            return None
        last = self.__dict__.get("identity_last")
        if last is not None and self.__dict__.get("identity_unused"):
            return last  # reseeded before any row: the reseed value itself comes next
        return c.identity[0] if last is None else last + c.identity[1]

    def identity_given(self, value):
        self.identity_last = value
        self.identity_unused = False

    def identity_seen(self, value):
        """An explicit identity value inserted: the counter moves past it."""
        _, c = self.identity_column()
        last = self.__dict__.get("identity_last")
        self.identity_unused = False
        if last is None:
            # before any value was given out, the seed stays next unless passed
            if (c.identity[1] > 0 and value >= c.identity[0]) or (c.identity[1] < 0 and value <= c.identity[0]):
                self.identity_last = value
            return
        if (c.identity[1] > 0 and value > last) or (c.identity[1] < 0 and value < last):
            self.identity_last = value

    @property
    def primary_key(self):
        for ix in self.__dict__.get("indexes", []):
            if ix.kind == "PK":
                return (ix.name, ix.positions)
        return None

    def index(self, name):
        low = name.lower()
        for ix in self.indexes:
            if ix.name is not None and ix.name.lower() == low:
                return ix
        return None

    def keyset(self, ix, build):
        """The set of key tuples of a unique index, built once and kept up to date by inserts."""
        cache = self.__dict__.setdefault("_keysets", {})
        ks = cache.get(ix.name.lower())
        if ks is None:
            ks = build()
            cache[ix.name.lower()] = ks
        return ks

    def forget_keysets(self):
        self.__dict__["_keysets"] = {}

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_keysets", None)
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)
        self.__dict__.setdefault("indexes", [])
        self.__dict__.setdefault("foreign_keys", [])
        self.__dict__.setdefault("checks", [])
        self.__dict__.setdefault("identity_last", None)
        self._keysets = {}
        # data written before keys had index objects
        old_pk = state.get("primary_key") if isinstance(state.get("primary_key"), tuple) else None
        self.__dict__.pop("primary_key", None)
        self.__dict__.pop("keys", None)
        old_next = self.__dict__.pop("identity_next", None)
        _, c = self.identity_column()
        if old_next is not None and c is not None and self.identity_last is None and old_next != c.identity[0]:
            self.identity_last = old_next - c.identity[1]
        if old_pk and not self.indexes:
            self.indexes.append(Index(old_pk[0], 1, [(p, False) for p in old_pk[1]], True, True, "PK", None))

    def column_index(self, name):
        low = name.lower()
        for i, c in enumerate(self.columns):
            if c.name.lower() == low:
                return i
        return -1

    def snapshot(self):
        return (self.schema, self.name, list(self.columns), list(self.rows), list(self.indexes), list(self.foreign_keys),
                list(self.checks))

    def restore(self, snap):
        (self.schema, self.name, self.columns, self.rows, self.indexes, self.foreign_keys, self.checks) = snap
        self.forget_keysets()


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

    def by_id(self, object_id):
        for o in self.objects.values():
            if o.object_id == object_id:
                return o
        return None

    def constraints(self):
        """(table, kind, constraint) for every PRIMARY KEY/UNIQUE (Index),
        FOREIGN KEY and DEFAULT constraint; constraint names share the
        schema's name space with tables and views."""
        out = []
        for t in self.objects.values():
            if t.kind != "U":
                continue
            for ix in t.indexes:
                if ix.kind:
                    out.append((t, ix.kind, ix))
            for fk in t.foreign_keys:
                out.append((t, "F", fk))
            for ck in t.__dict__.get("checks", []):
                out.append((t, "C", ck))
            for c in t.columns:
                if c.default_constraint is not None:
                    out.append((t, "D", c.default_constraint))
        return out

    def find_constraint(self, schema, name):
        low = name.lower()
        for t, kind, c in self.constraints():
            if t.schema.lower() == schema.lower() and c.name.lower() == low:
                return t, kind, c
        return None

    def referencing(self, table):
        """(child table, ForeignKey) for each foreign key that references `table`."""
        return [(t, fk) for t in self.objects.values() if t.kind == "U"
                for fk in t.foreign_keys if fk.ref_table_id == table.object_id]

    def enforced_referencing(self, table):
        """referencing() without the disabled foreign keys (NOCHECK CONSTRAINT)."""
        return [(t, fk) for t, fk in self.referencing(table) if not fk.disabled]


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


class _UndoLog:
    """What was there before the first change of each name and object since
    a point: the start of the transaction or a savepoint."""

    def __init__(self):
        self.saved_names = {}    # (db, key) -> object that was there (or None)
        self.saved_objects = {}  # id(obj) -> (obj, snapshot)

    def touch_name(self, db, k):
        slot = (db.name.lower(), k)
        if slot not in self.saved_names:
            self.saved_names[slot] = (db, db.objects.get(k))

    def touch_schemas(self, db):
        slot = ("schemas", db.name.lower())
        if slot not in self.saved_objects:
            self.saved_objects[slot] = (db, ("schemas", dict(db.schemas), dict(db.__dict__.get("schema_ids", {}))))

    def touch_object(self, obj):
        if id(obj) not in self.saved_objects:
            self.saved_objects[id(obj)] = (obj, obj.snapshot())

    def undo(self):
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
        self.saved_names.clear()
        self.saved_objects.clear()


class Transaction:
    """Undo log of one session's transaction, and of each savepoint in it
    (SAVE TRANSACTION name): ROLLBACK TRANSACTION name undoes what came
    after the latest savepoint of that name and keeps the transaction open."""

    def __init__(self):
        self.log = _UndoLog()
        self.savepoints = []  # (name, _UndoLog), oldest first
        self.databases = set()

    def _logs(self):
        yield self.log
        for _name, log in self.savepoints:
            yield log

    def touch_name(self, db, k):
        for log in self._logs():
            log.touch_name(db, k)
        self.databases.add(db)

    def touch_schemas(self, db):
        for log in self._logs():
            log.touch_schemas(db)
        self.databases.add(db)

    def touch_object(self, db, obj):
        for log in self._logs():
            log.touch_object(obj)
        self.databases.add(db)

    def save(self, name):
        # An older savepoint of the same name can no longer be rolled back
        # to (the latest one is), so it is let go with its snapshots: a bulk
        # load saves one before every batch.
        self.savepoints = [sp for sp in self.savepoints if sp[0].lower() != name.lower()]
        self.savepoints.append((name, _UndoLog()))

    def rollback_to(self, name):
        """False when no savepoint has that name."""
        for i in range(len(self.savepoints) - 1, -1, -1):
            if self.savepoints[i][0].lower() == name.lower():
                self.savepoints[i][1].undo()
                del self.savepoints[i + 1:]
                for db in self.databases:
                    db.dirty = True
                return True
        return False

    def rollback(self):
        self.log.undo()
        self.savepoints.clear()
        for db in self.databases:
            db.dirty = True


def require_schema(db, schema):
    s = db.schema_name(schema)
    if s is None:
        raise errors.SqlError(2760, "The specified schema name \"%s\" either does not exist or you do not have permission to use it." % schema, 16, 1)
    return s
