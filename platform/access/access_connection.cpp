// The Access engine behind the data-access seam: a Connection that opens an
// Access file by the program's connection string and record sets over the
// engine's catalog and table scans.
//
// Rows are streamed from the engine's cursor one at a time; RecordCount is
// counted by walking the table's data pages without decoding values, so it
// is exact and memory stays flat however large the table is.
#include "platform/access/access_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "accessdb/catalog.h"
#include "accessdb/column_types.h"
#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "accessdb/literal.h"
#include "platform/access/access_connection_string.h"
#include "platform/access/access_table_schema.h"
#include "platform/access/table_select.h"

namespace ferrolink::data {

namespace {

// ADO reports provider failures with E_FAIL; the engine's own number goes
// into the native state so that nothing is lost.
constexpr long kAdoProviderError = -2147467259;

[[noreturn]] void Rethrow(const accessdb::AccessError& e) {
  throw DataError(e.what(), kAdoProviderError, std::to_string(e.number()));
}

const char* kInvalidSql =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";

Value ToDataValue(const accessdb::Value& v) {
  using accessdb::ValueKind;
  switch (v.kind) {
    case ValueKind::Null: return Null{};
    case ValueKind::Bool: return v.boolean;
    case ValueKind::Int: return v.integer;
    case ValueKind::Double: return v.real;
    case ValueKind::Text: return v.text;
    case ValueKind::Bytes: return Bytes(v.bytes);
    case ValueKind::Decimal:
    case ValueKind::Currency: return Decimal{v.unscaled, v.precision, v.scale};
    case ValueKind::Date: {
      accessdb::ExtendedDate e = accessdb::OleDateToCalendarMillis(v.real);
      return DateTime{e.year, e.month, e.day, e.hour, e.minute, e.second, e.nanosecond, 0};
    }
    case ValueKind::ExtDate: {
      const auto& e = v.ext_date;
      return DateTime{e.year, e.month, e.day, e.hour, e.minute, e.second, e.nanosecond, 0};
    }
    case ValueKind::Guid: {
      Guid g;
      g.bytes = v.guid;
      return g;
    }
  }
  return Null{};
}

// Rows fixed in memory (the schema record set).
class ListRecordset final : public Recordset {
 public:
  ListRecordset(std::vector<Field> fields, std::vector<std::vector<Value>> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) { load(); }
  bool eof() const override { return pos_ >= rows_.size(); }
  void moveNext() override {
    if (state_ == kStateClosed) throw DataError("Operation is not allowed when the object is closed.", 3704);
    if (eof()) throw DataError("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.", 3021);
    ++pos_;
    load();
  }
  int64_t recordCount() override { return int64_t(rows_.size()); }
  int fieldCount() const override { return int(fields_.size()); }
  const Field& field(int i) const override { return fields_.at(size_t(i)); }
  int state() const override { return state_; }
  void close() override { state_ = kStateClosed; }

 private:
  void load() {
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].value = eof() ? Value(Null{}) : rows_[pos_][i];
  }
  std::vector<Field> fields_;
  std::vector<std::vector<Value>> rows_;
  size_t pos_ = 0;
  int state_ = kStateOpen;
};

// A table's rows, streamed from the engine.
class TableRecordset final : public Recordset {
 public:
  TableRecordset(std::shared_ptr<accessdb::Database> db, std::shared_ptr<const accessdb::TableDef> table,
                 std::optional<int64_t> top)
      : db_(std::move(db)), table_(std::move(table)), top_(top) {
    for (const auto& c : table_->columns) {
      Field f;
      f.name = c.name;
      f.type = accessdb::AdoTypeOf(c);
      f.defined_size = accessdb::ColumnSize(c, db_->version());
      if (c.type == accessdb::ColumnType::Memo || c.type == accessdb::ColumnType::Ole ||
          c.type == accessdb::ColumnType::Complex)
        f.defined_size = 536870910;  // what the providers report for long values
      f.precision = c.type == accessdb::ColumnType::Numeric ? c.precision : 0;
      f.numeric_scale = c.type == accessdb::ColumnType::Numeric ? c.scale : 0;
      f.nullable = c.isNullable();
      f.value = Null{};
      fields_.push_back(std::move(f));
    }
    try {
      cursor_ = db_->scan(table_);
      fetch();
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }
  bool eof() const override { return eof_; }
  void moveNext() override {
    if (state_ == kStateClosed) throw DataError("Operation is not allowed when the object is closed.", 3704);
    if (eof_) throw DataError("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.", 3021);
    try {
      fetch();
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }
  int64_t recordCount() override {
    if (!count_) {
      try {
        int64_t n = int64_t(db_->countRows(*table_));
        if (top_) n = std::min(n, *top_);
        count_ = n;
      } catch (const accessdb::AccessError& e) {
        Rethrow(e);
      }
    }
    return *count_;
  }
  int fieldCount() const override { return int(fields_.size()); }
  const Field& field(int i) const override { return fields_.at(size_t(i)); }
  int state() const override { return state_; }
  void close() override {
    state_ = kStateClosed;
    cursor_.reset();
  }

 private:
  void fetch() {
    if (top_ && delivered_ >= *top_) {
      setEof();
      return;
    }
    if (!cursor_->next()) {
      setEof();
      return;
    }
    ++delivered_;
    const auto& row = cursor_->row();
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].value = ToDataValue(row[i]);
  }
  void setEof() {
    eof_ = true;
    for (auto& f : fields_) f.value = Null{};
  }
  std::shared_ptr<accessdb::Database> db_;
  std::shared_ptr<const accessdb::TableDef> table_;
  std::optional<int64_t> top_;
  std::unique_ptr<accessdb::TableCursor> cursor_;
  std::vector<Field> fields_;
  int64_t delivered_ = 0;
  bool eof_ = false;
  std::optional<int64_t> count_;
  int state_ = kStateOpen;
};

// Typed values of the data-access seam as the literals the SQL layer
// converts, so that bulk rows get exactly the conversions of INSERT.
accessdb::sql::Literal ToLiteral(const Value& v) {
  using K = accessdb::sql::Literal::Kind;
  accessdb::sql::Literal lit;
  char buf[64];
  if (std::holds_alternative<Null>(v)) {
    lit.kind = K::Null;
  } else if (const bool* b = std::get_if<bool>(&v)) {
    lit.kind = K::Boolean;
    lit.boolean = *b;
  } else if (const int64_t* i = std::get_if<int64_t>(&v)) {
    lit.kind = K::Number;
    lit.text = std::to_string(*i);
  } else if (const double* d = std::get_if<double>(&v)) {
    lit.kind = K::Number;
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    lit.text.assign(buf, r.ptr);
  } else if (const std::string* t = std::get_if<std::string>(&v)) {
    lit.kind = K::Text;
    lit.text = *t;
  } else if (const Decimal* dec = std::get_if<Decimal>(&v)) {
    lit.kind = K::Number;
    lit.text = accessdb::FormatScaled(dec->unscaled, dec->scale);
  } else if (const DateTime* dt = std::get_if<DateTime>(&v)) {
    lit.kind = K::Date;
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", dt->year, dt->month, dt->day, dt->hour,
                  dt->minute, dt->second);
    lit.text = buf;
    if (dt->nanosecond >= 1000000) {
      std::snprintf(buf, sizeof buf, ".%03u", dt->nanosecond / 1000000);
      lit.text = lit.text.replace(10, 1, "T") + buf;
    }
  } else if (const Guid* g = std::get_if<Guid>(&v)) {
    const auto& x = g->bytes;
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", x[0],
                  x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13], x[14], x[15]);
    lit.kind = K::Text;
    lit.text = buf;
  }
  return lit;
}

// The fast path for appending rows: one atomic engine statement for the
// whole batch, values converted as INSERT converts them. A row that cannot
// be converted or that the checks refuse is refused alone, as its own
// INSERT would be; any other failure rolls the whole batch back.
class AccessBulkInserter final : public BulkInserter {
 public:
  AccessBulkInserter(accessdb::sql::Executor& sql, const std::string& table, const std::vector<std::string>& columns,
                     bool jet3)
      : append_(sql, table), jet3_(jet3) {
    const accessdb::TableDef& def = append_.table();
    for (const auto& name : columns) {
      const accessdb::ColumnDef* c = def.findColumn(name);
      if (!c)
        throw accessdb::AccessError("The INSERT INTO statement contains the following unknown field name: '" + name +
                                        "'. Make sure you have typed the name correctly, and try the operation again.",
                                    -3127);
      target_.push_back(size_t(c - def.columns.data()));
    }
    row_.resize(def.columns.size());
  }

  void addRow(const std::vector<Value>& row) override {
    try {
      const accessdb::TableDef& def = append_.table();
      if (row.size() != target_.size())
        throw accessdb::AccessError("Number of query values and destination fields are not the same.", -3520);
      for (auto& v : row_) {
        v.setNull();
      }
      for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].type == accessdb::ColumnType::Boolean) row_[i].setBool(false);
      for (size_t k = 0; k < row.size(); ++k) {
        const accessdb::ColumnDef& col = def.columns[target_[k]];
        accessdb::Value& out = row_[target_[k]];
        const Bytes* bytes = std::get_if<Bytes>(&row[k]);
        if (bytes && (col.type == accessdb::ColumnType::Binary || col.type == accessdb::ColumnType::Ole)) {
          out.setBytes() = *bytes;
        } else if (bytes) {
          Value hex = std::string();
          static const char* digits = "0123456789ABCDEF";
          for (uint8_t b : *bytes) {
            std::get<std::string>(hex).push_back(digits[b >> 4]);
            std::get<std::string>(hex).push_back(digits[b & 15]);
          }
          accessdb::sql::ConvertLiteral(ToLiteral(hex), col, jet3_, out);
        } else {
          accessdb::sql::ConvertLiteral(ToLiteral(row[k]), col, jet3_, out);
        }
      }
      append_.add(row_);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  void finish() override {
    try {
      append_.commit();
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  bool usable() const override { return append_.open(); }

 private:
  accessdb::sql::Executor::BulkAppend append_;
  std::vector<size_t> target_;
  std::vector<accessdb::Value> row_;
  bool jet3_;
};

class AccessConnection final : public Connection {
 public:
  ~AccessConnection() override { sql_.reset(); }

  void open(const std::string& connection_string) override {
    if (db_) throw DataError("Operation is not allowed when the object is open.", 3705);
    auto parts = ParseAccessConnectionString(connection_string);
    if (!parts) throw DataError("Provider cannot be found. It may not be properly installed.", 3706);
    path_ = parts->data_source;
    password_ = parts->password;
    try {
      // Read-only until the first statement that may write: the file may be
      // read-only on disk, and reading needs no write lock.
      reopen(false);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  void execute(const std::string& sql) override {
    live();
    try {
      runStatement(sql);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  std::unique_ptr<Recordset> openRecordset(const std::string& sql, int, int) override {
    accessdb::Database& db = live();
    try {
      if (auto sel = ParseTableSelect(sql)) {
        // The program's own table reads, served without the SQL layer.
        const accessdb::CatalogEntry* e = db.findObject(sel->table);
        if (!e) throw accessdb::AccessError(db.missingObjectMessage(sel->table), -1305);
        if (e->type == accessdb::object_type::kTable)
          return std::make_unique<TableRecordset>(db_, db.table(e->name), sel->top);
      }
      accessdb::sql::ExecuteResult r = runStatement(sql);
      if (!r.returns_rows || !r.table) throw accessdb::AccessError(kInvalidSql, -3500);
      return std::make_unique<TableRecordset>(db_, r.table, r.top);
    } catch (const accessdb::AccessError& err) {
      Rethrow(err);
    }
  }

  std::unique_ptr<Recordset> openSchemaTables() override {
    accessdb::Database& db = live();
    std::vector<Field> fields;
    for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}) {
      Field f;
      f.name = name;
      f.type = ado::kVarWChar;
      f.defined_size = 128;
      fields.push_back(f);
    }
    std::vector<std::vector<Value>> rows;
    try {
      for (const auto& r : accessdb::SchemaTables(db)) rows.push_back({Null{}, Null{}, r.name, r.type});
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
    return std::make_unique<ListRecordset>(std::move(fields), std::move(rows));
  }

  // Valid while this connection stays open; the engine runs no other
  // statement on it until the inserter is finished or destroyed.
  std::unique_ptr<BulkInserter> bulkInsert(const std::string& table,
                                           const std::vector<std::string>& columns) override {
    live();
    try {
      if (!writable_) reopen(true);
      if (!sql_) sql_ = std::make_unique<accessdb::sql::Executor>(*db_);
      return std::make_unique<AccessBulkInserter>(*sql_, table, columns, db_->version() == accessdb::JetVersion::Jet3);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  void renameObject(const std::string& old_name, const std::string& new_name) override {
    live();
    try {
      if (!writable_) reopen(true);
      if (!sql_) sql_ = std::make_unique<accessdb::sql::Executor>(*db_);
      sql_->rename(old_name, new_name);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  TableSchema tableSchema(const std::string& table) override {
    accessdb::Database& db = live();
    try {
      return ReadAccessTableSchema(db, table);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  void replaceTable(const std::string& source, const std::string& target) override {
    live();
    try {
      if (!writable_) reopen(true);
      if (!sql_) sql_ = std::make_unique<accessdb::sql::Executor>(*db_);
      sql_->replaceTable(source, target);
    } catch (const accessdb::AccessError& e) {
      Rethrow(e);
    }
  }

  bool isAccess97() override { return live().version() == accessdb::JetVersion::Jet3; }

  int state() const override { return db_ ? kStateOpen : kStateClosed; }
  void close() override {
    if (!db_) throw DataError("Operation is not allowed when the object is closed.", 3704);
    sql_.reset();
    db_.reset();
  }

 private:
  accessdb::Database& live() {
    if (!db_) throw DataError("Operation is not allowed when the object is closed.", 3704);
    return *db_;
  }

  void reopen(bool writable) {
    sql_.reset();
    db_.reset();
    accessdb::OpenOptions options;
    options.password = password_;
    options.read_write = writable;
    // The program's statements are few and large (DDL, bulk portions), so
    // each one is made durable against a power cut too, not only a crash.
    options.full_sync = writable;
    db_ = std::shared_ptr<accessdb::Database>(accessdb::Database::open(path_, options));
    writable_ = writable;
  }

  // Statements go to the engine's SQL layer on a writable handle. A change
  // of the schema refreshes the handle's catalog, so later calls read it
  // current.
  accessdb::sql::ExecuteResult runStatement(const std::string& sql) {
    if (!writable_) reopen(true);
    if (!sql_) sql_ = std::make_unique<accessdb::sql::Executor>(*db_);
    return sql_->execute(sql);
  }

  std::string path_;
  std::string password_;
  std::shared_ptr<accessdb::Database> db_;
  bool writable_ = false;
  std::unique_ptr<accessdb::sql::Executor> sql_;
};

}  // namespace

std::unique_ptr<Connection> NewAccessConnection() { return std::make_unique<AccessConnection>(); }

bool IsAccess97File(const std::string& access_file) {
  // The version byte lies before the masked part of the header, so a
  // password-protected file tells it too; the engine reads it.
  accessdb::JetVersion version;
  return accessdb::ProbeJetVersion(access_file, &version) && version == accessdb::JetVersion::Jet3;
}

bool HasLargeNumberType(const std::string& access_file) {
  accessdb::JetVersion version;
  return accessdb::ProbeJetVersion(access_file, &version) && version >= accessdb::JetVersion::Ace16;
}

std::string ReadAccessQueryText(const std::string& access_file, const std::string& query_name) {
  // The object interface opens the file by path alone, without a password,
  // and hands back the query's SQL with leading and trailing blanks removed.
  try {
    auto db = accessdb::Database::open(access_file, {});
    std::string sql = accessdb::StoredQuerySql(*db, query_name);
    const char* blanks = " \t\r\n";
    const size_t first = sql.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return sql.substr(first, sql.find_last_not_of(blanks) - first + 1);
  } catch (const accessdb::AccessError& e) {
    Rethrow(e);
  }
}

}  // namespace ferrolink::data
