// The fake database of fake_connection.h.
#include "tests/support/fake_connection.h"

namespace ferrolink::testing {

namespace {

// Lists a copy of the rows given at construction, with one current row exposed through fields_.
// Only TABLE_NAME and TABLE_TYPE carry values, while TABLE_CATALOG and TABLE_SCHEMA stay Null.
// load() refreshes the fields at construction and after each moveNext.
class FakeSchemaRecordset final : public data::Recordset {
 public:
  explicit FakeSchemaRecordset(std::vector<FakeSchemaRow> rows) : rows_(std::move(rows)) {
    for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"})
      fields_.push_back(data::Field{name, data::ado::kVarWChar, 255});
    load();
  }
  bool eof() const override { return row_ >= rows_.size(); }
  void moveNext() override {
    // Moving past the end throws with code 3021 rather than staying at EOF, so a reading loop must
    // test eof() before each moveNext.
    if (eof()) throw data::DataError("Either BOF or EOF is True, or the current record has been deleted.", 3021);
    ++row_;
    load();
  }
  int64_t recordCount() override { return static_cast<int64_t>(rows_.size()); }
  int fieldCount() const override { return static_cast<int>(fields_.size()); }
  const data::Field& field(int i) const override { return fields_.at(i); }
  int state() const override { return open_ ? data::kStateOpen : data::kStateClosed; }
  void close() override { open_ = false; }

 private:
  void load() {
    // Clearing every field first means that at EOF each field reads Null rather than keeping the
    // last row's values.
    for (auto& f : fields_) f.value = data::Null{};
    if (eof()) return;
    fields_[2].value = rows_[row_].name;
    fields_[3].value = rows_[row_].type;
  }
  std::vector<FakeSchemaRow> rows_;
  std::vector<data::Field> fields_;
  size_t row_ = 0;
  bool open_ = true;
};

class FakeConnection final : public data::Connection {
 public:
  // connections_created counts constructions, so a connection that is never opened still counts.
  explicit FakeConnection(FakeDatabase& db) : db_(db) { ++db_.connections_created; }

  void open(const std::string& connection_string) override {
    // The open is recorded before any check, so a second open on an open connection and an open
    // that fails with open_error both still appear in opens.
    db_.opens.push_back({connection_string, cursorLocation(), mode()});
    if (open_) throw data::DataError("Operation is not allowed when the object is open.", 3705);
    if (db_.open_error) throw *db_.open_error;
    open_ = true;
  }
  void execute(const std::string& sql) override {
    live();
    db_.statements.push_back(sql);
    // The statement is already in statements when fail_execute runs, and on_execute runs only when
    // no error text came back.
    if (db_.fail_execute)
      if (auto message = db_.fail_execute(sql)) throw data::DataError(*message);
    if (db_.on_execute) db_.on_execute(sql);
  }
  std::unique_ptr<data::Recordset> openRecordset(const std::string&, int, int) override {
    live();
    // Reading rows by query is not offered: on an open connection every call throws, and on a
    // closed one live() throws 3704 first.
    throw data::DataError("The fake database holds no rows.");
  }
  std::unique_ptr<data::Recordset> openSchemaTables() override {
    live();
    ++db_.schema_reads;
    if (db_.schema_error) throw *db_.schema_error;
    // The record set takes its own copy of schema as it is now, so later changes to db_.schema,
    // for example from on_execute, do not reach it.
    return std::make_unique<FakeSchemaRecordset>(db_.schema);
  }
  int state() const override { return open_ ? data::kStateOpen : data::kStateClosed; }
  void close() override {
    if (!open_) throw data::DataError("Operation is not allowed when the object is closed.", 3704);
    open_ = false;
    // Only a close of an open connection is counted; closing it again throws 3704.
    ++db_.connections_closed;
  }

 private:
  void live() const {
    if (!open_) throw data::DataError("Operation is not allowed when the object is closed.", 3704);
  }
  FakeDatabase& db_;
  bool open_ = false;
};

}  // namespace

// Each call wraps the earlier predicate, so the newest needle is checked first. For example, with
// "[A]" added and then "[B]", a statement containing both fails with B's message.
void FakeDatabase::failStatementsContaining(std::string needle, std::string message) {
  auto previous = fail_execute;
  fail_execute = [previous, needle = std::move(needle),
                  message = std::move(message)](const std::string& sql) -> std::optional<std::string> {
    if (sql.find(needle) != std::string::npos) return message;
    return previous ? previous(sql) : std::nullopt;
  };
}

std::unique_ptr<data::Connection> FakeDatabase::newConnection() { return std::make_unique<FakeConnection>(*this); }

}  // namespace ferrolink::testing
