// The fake databases of fake_database.h.
#include "tests/support/fake_database.h"

#include <algorithm>

namespace ferrolink::testing {
namespace {

using data::DataError;

// The name inside the first "[...]" of a statement, "]]" unescaped.
std::string BracketedName(const std::string& sql) {
  // For example, "select * from [a]]b] where x" gives "a]b". With no "[" the result is empty, and
  // with no closing "]" it takes the rest of the string.
  size_t open = sql.find('[');
  if (open == std::string::npos) return {};
  std::string name;
  for (size_t i = open + 1; i < sql.size(); ++i) {
    if (sql[i] == ']') {
      if (i + 1 < sql.size() && sql[i + 1] == ']') {
        name += ']';
        ++i;
        continue;
      }
      break;
    }
    name += sql[i];
  }
  return name;
}

// Shared by every FakeConnection in the process, so FakeOpen::sequence orders opens across both
// databases. Nothing here resets it, so its values keep growing across tests.
int open_sequence = 0;

class FakeRecordset final : public data::Recordset {
 public:
  // Fields and rows are copied from source, so the record set shows the table as it was when
  // opened. top1 keeps only the first row.
  FakeRecordset(FakeDatabase& db, std::string table, const FakeTable& source, bool top1, bool updatable)
      : db_(db), table_(std::move(table)), fields_(source.fields), rows_(source.rows), updatable_(updatable) {
    if (top1 && rows_.size() > 1) rows_.resize(1);
    load();
  }
  bool eof() const override { return row_ >= rows_.size(); }
  void moveNext() override {
    if (eof()) throw DataError("Either BOF or EOF is True, or the current record has been deleted.", 3021);
    ++row_;
    load();
  }
  int64_t recordCount() override { return static_cast<int64_t>(rows_.size()); }
  int fieldCount() const override { return static_cast<int>(fields_.size()); }
  const data::Field& field(int i) const override { return fields_.at(static_cast<size_t>(i)); }
  void addNew() override {
    // A record set not opened for update hands addNew to the base Recordset. pending_ is reset to
    // one empty Value per field only when that call returns.
    if (!updatable_) data::Recordset::addNew();
    pending_.assign(fields_.size(), data::Value{});
  }
  void setValue(int i, const data::Value& v) override {
    // Grows pending_ when the index lies past its end, so a value can be set for any column index.
    if (pending_.size() <= static_cast<size_t>(i)) pending_.resize(static_cast<size_t>(i) + 1);
    pending_[static_cast<size_t>(i)] = v;
  }
  void update() override {
    // update does not clear pending_, so a second update with no addNew in between stores the same
    // row again under inserted[table_].
    db_.log.push_back("UPDATE " + table_);
    db_.inserted[table_].push_back(pending_);
  }
  int state() const override { return open_ ? data::kStateOpen : data::kStateClosed; }
  void close() override { open_ = false; }

 private:
  void load() {
    // At EOF, or for a column past the end of a short row, a field reads an empty Value.
    for (size_t i = 0; i < fields_.size(); ++i)
      fields_[i].value = eof() || i >= rows_[row_].size() ? data::Value{} : rows_[row_][i];
  }
  FakeDatabase& db_;
  std::string table_;
  std::vector<data::Field> fields_;
  std::vector<std::vector<data::Value>> rows_;
  size_t row_ = 0;
  bool updatable_;
  bool open_ = true;
  std::vector<data::Value> pending_;
};

class FakeBulk final : public data::BulkInserter {
 public:
  FakeBulk(FakeDatabase& db, std::string table) : db_(db), table_(std::move(table)) {}
  void addRow(const std::vector<data::Value>& row) override {
    // The counter covers the whole database and rises even for the failing row. With fail_bulk_row
    // 2, the third row throws and is not stored, and later rows pass. The default -1 never matches
    // because the count starts at 0.
    if (db_.bulk_rows_seen++ == db_.fail_bulk_row) throw DataError("Fake row failure");
    db_.inserted[table_].push_back(row);
  }
  void finish() override {
    db_.log.push_back("FINISH " + table_);
    // The log entry comes before the injected failure, so a failed finish is still logged, and
    // rows already added stay in inserted.
    db_.maybeFail("FINISH " + table_);
  }

 private:
  FakeDatabase& db_;
  std::string table_;
};

class FakeConnection final : public data::Connection {
 public:
  FakeConnection(FakeDatabase& access, FakeDatabase& sql) : access_(access), sql_(sql) {}
  // Keeps open_connections right for a connection dropped without close().
  ~FakeConnection() override {
    if (db_ && open_) --db_->open_connections;
  }
  void open(const std::string& cs) override {
    // Only strings beginning with these exact prefixes go to access. Every other string, including
    // SQL Server strings, goes to sql_.
    const bool access = cs.rfind("Provider=Microsoft.ACE", 0) == 0 || cs.rfind("PROVIDER=Microsoft.Jet", 0) == 0;
    FakeDatabase& db = access ? access_ : sql_;
    // The open is recorded and a sequence number taken before any check, so failed opens are
    // listed and still use up a number.
    db.opens.push_back({cs, cursorLocation(), mode(), ++open_sequence});
    if (open_) throw DataError("Operation is not allowed when the object is open.", 3705);
    if (db.open_error) throw *db.open_error;
    db.maybeFail("OPEN CONNECTION");
    // db_ is set only after every check has passed, so a failed open leaves the connection closed.
    db_ = &db;
    open_ = true;
    ++db_->open_connections;
  }
  void execute(const std::string& sql) override {
    // The statement goes into log and statements before maybeFail, so a failing statement is still
    // recorded in both.
    live().log.push_back(sql);
    db_->statements.push_back(sql);
    db_->maybeFail(sql);
  }
  std::unique_ptr<data::Recordset> openRecordset(const std::string& sql, int cursor_type, int lock_type) override {
    live().log.push_back("OPEN " + sql);
    db_->maybeFail("OPEN " + sql);
    const std::string name = BracketedName(sql);
    // The prefix test is case-sensitive. Such a record set has the table's fields (none if the
    // table is missing) and no rows. It is updatable only with a keyset cursor and optimistic
    // locking.
    const bool per_row = sql.rfind("select * from ", 0) == 0;
    auto it = db_->tables.find(name);
    if (per_row) {
      FakeTable empty;
      if (it != db_->tables.end()) empty.fields = it->second.fields;
      return std::make_unique<FakeRecordset>(*db_, name, empty, false,
                                             cursor_type == data::kCursorKeyset && lock_type == data::kLockOptimistic);
    }
    if (it == db_->tables.end())
      throw DataError("The Microsoft Jet database engine cannot find the input table or query '" + name + "'.");
    // "top 1" is matched anywhere in the text, in lowercase only.
    const bool top1 = sql.find("top 1") != std::string::npos;
    return std::make_unique<FakeRecordset>(*db_, name, it->second, top1, false);
  }
  std::unique_ptr<data::Recordset> openSchemaTables() override {
    // Rows come in this order: schema as given, then tables in the map's name order, then views.
    // Catalog is "" and schema is "dbo" on the rows added here.
    if (live().schema_error) throw *db_->schema_error;
    FakeTable listing;
    for (const char* f : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"})
      listing.fields.push_back(MakeField(f, data::ado::kVarWChar, 128));
    auto add = [&](const std::string& name, const std::string& type) {
      listing.rows.push_back({data::Value{std::string()}, data::Value{std::string("dbo")}, data::Value{name},
                              data::Value{type}});
    };
    for (const auto& row : db_->schema) add(row.name, row.type);
    for (const auto& [name, table] : db_->tables) add(name, "TABLE");
    for (const auto& view : db_->views) add(view, "VIEW");
    return std::make_unique<FakeRecordset>(*db_, "", listing, false, false);
  }
  data::TableSchema tableSchema(const std::string& table) override {
    if (live().table_schema_error) throw *db_->table_schema_error;
    auto it = db_->table_schemas.find(table);
    if (it != db_->table_schemas.end()) return it->second;
    // A table with no entry gets an empty schema that carries only its name.
    data::TableSchema none;
    none.table = table;
    return none;
  }
  void renameObject(const std::string& old_name, const std::string& new_name) override {
    const std::string entry = "RENAME " + old_name + " TO " + new_name;
    live().log.push_back(entry);
    db_->statements.push_back(entry);
    db_->maybeFail(entry);
    // The entry is logged and can fail even when old_name is not in tables, in which case nothing
    // moves. Otherwise the table's fields and rows move to the new key.
    if (auto node = db_->tables.extract(old_name)) {
      node.key() = new_name;
      db_->tables.insert(std::move(node));
    }
  }
  void replaceTable(const std::string& source, const std::string& target) override {
    const std::string entry = "REPLACE " + target + " WITH " + source;
    live().log.push_back(entry);
    db_->statements.push_back(entry);
    db_->maybeFail(entry);
    if (auto node = db_->tables.extract(source)) {
      // The target is erased before the source's node is inserted, so the source's content
      // replaces it. If the source is missing, the target stays as it was.
      db_->tables.erase(target);
      node.key() = target;
      db_->tables.insert(std::move(node));
    }
  }
  // Transactions are only logged: rollback undoes nothing in tables or inserted.
  void beginTransaction() override { live().log.push_back("BEGIN TRANSACTION"); }
  void commitTransaction() override { live().log.push_back("COMMIT"); }
  void rollbackTransaction() override { live().log.push_back("ROLLBACK"); }
  std::unique_ptr<data::BulkInserter> bulkInsert(const std::string& table,
                                                 const std::vector<std::string>& columns) override {
    // With supports_bulk false, the call goes to the base Connection::bulkInsert.
    if (!live().supports_bulk) return data::Connection::bulkInsert(table, columns);
    std::string cols;
    // Columns {"ID","Name"} on table T log "BULK T(ID,Name)", but maybeFail sees only "BULK T", so
    // a needle naming a column never matches here.
    for (const auto& c : columns) cols += (cols.empty() ? "" : ",") + c;
    db_->log.push_back("BULK " + table + "(" + cols + ")");
    db_->maybeFail("BULK " + table);
    return std::make_unique<FakeBulk>(*db_, table);
  }
  int state() const override { return open_ ? data::kStateOpen : data::kStateClosed; }
  void close() override {
    live().log.push_back("CLOSE");
    // Clearing open_ keeps the destructor from decrementing again, and a second close throws 3704
    // through live().
    --db_->open_connections;
    ++db_->connections_closed;
    open_ = false;
  }

 private:
  FakeDatabase& live() {
    // After close, db_ still points at the last database opened, so open_ alone decides liveness.
    if (!db_ || !open_) throw DataError("Operation is not allowed when the object is closed.", 3704);
    return *db_;
  }
  FakeDatabase& access_;
  FakeDatabase& sql_;
  FakeDatabase* db_ = nullptr;
  bool open_ = false;
};

}  // namespace

void FakeDatabase::failStatementsContaining(std::string needle, std::string message) {
  // Needles are checked in the order they were added, so the first one that matches decides the
  // message.
  failures_.emplace_back(std::move(needle), std::move(message));
}

void FakeDatabase::maybeFail(const std::string& sent) const {
  // on_send runs before the needle check, so it also sees sends that then fail.
  if (on_send) on_send(sent);
  for (const auto& [needle, message] : failures_)
    if (sent.find(needle) != std::string::npos) throw DataError(message.empty() ? "Fake failure: " + sent : message);
}

std::vector<std::string> FakeDatabase::connectionStrings() const {
  std::vector<std::string> out;
  for (const auto& o : opens) out.push_back(o.connection_string);
  return out;
}

std::vector<std::string> FakeDatabase::statementsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  // Searches log, not statements, so entries such as "OPEN ..." and "BULK ..." are included.
  for (const auto& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

bool FakeDatabase::logged(const std::string& entry) const {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

void FakeDatabase::addTable(const std::string& name, std::vector<data::Field> fields,
                            std::vector<std::vector<data::Value>> rows) {
  // A table already held under this name is replaced whole.
  tables[name] = FakeTable{std::move(fields), std::move(rows)};
}

std::unique_ptr<data::Connection> NewFakeConnection(FakeDatabase& access, FakeDatabase& sql_server) {
  return std::make_unique<FakeConnection>(access, sql_server);
}

}  // namespace ferrolink::testing
