// The fake databases behind the data-access seam: tables held in memory,
// everything a connection was asked to do recorded, failures injected by the
// text of a statement. A TestEnv holds two of them, one for the Access side
// and one for the SQL Server side (see test_env.h).
//
//   testing::TestEnv env{testing::Backends::Fake};
//   env.access.addTable("Orders", {MakeField("ID", data::ado::kInteger)});
//   env.sql_server.failStatementsContaining("[Orders]", "Could not lock table 'Orders'.");
//   ... run the procedure ...
//   EXPECT_EQ(env.sql_server.statements, ...);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_access.h"

namespace ferrolink::testing {

struct FakeTable {
  std::vector<data::Field> fields;  // values unused
  std::vector<std::vector<data::Value>> rows;
};

// A row of the schema listing given as it is (OpenSchema adSchemaTables).
struct FakeSchemaRow {
  std::string name;
  std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE", "LINK" ...
};

// How a connection was opened.
struct FakeOpen {
  std::string connection_string;
  int cursor_location = 0;
  int mode = 0;
  int sequence = 0;  // counts opens across all fake databases, so tests can tell which came last
};

class FakeDatabase {
 public:
  // ---- What the database holds ----
  // The schema listing gives `schema` as it is, then `tables` ("TABLE") and
  // `views` ("VIEW"). A "select ... from [name]" reads a table of `tables`;
  // "select * from [name] ..." (the per-row insert) gives its fields and no row.
  std::vector<FakeSchemaRow> schema;
  std::map<std::string, FakeTable> tables;
  std::vector<std::string> views;
  std::map<std::string, std::string> queries;  // stored query texts by name (Access)
  // Keys, indexes and relationships by table (tableSchema()); a table not
  // listed has none.
  std::map<std::string, data::TableSchema> table_schemas;
  bool supports_bulk = true;

  // ---- How it fails ----
  std::optional<data::DataError> open_error;    // open() throws this
  std::optional<data::DataError> schema_error;  // openSchemaTables() throws this
  std::optional<data::DataError> table_schema_error;  // tableSchema() throws this
  int fail_bulk_row = -1;                       // the n-th bulk row (0-based, whole database) fails
  // Everything sent that contains `needle` fails with `message`, or with
  // "Fake failure: <what was sent>" when there is none. What is sent: every
  // statement, "OPEN <sql>" for a record set, "BULK <table>" and
  // "OPEN CONNECTION".
  void failStatementsContaining(std::string needle, std::string message = {});
  // Called with everything sent (as above, and "FINISH <table>" for the end
  // of a bulk load) before it is done: a test can make a statement slow.
  // It runs on the thread that sends.
  std::function<void(const std::string& sent)> on_send;

  // ---- What happened, in order ----
  std::vector<FakeOpen> opens;          // every open(), also failed ones
  std::vector<std::string> statements;  // every execute() that reached the database
  // A rename in place (renameObject) is logged, and can be made to fail, as
  // the statement "RENAME <old> TO <new>", a replaceTable as "REPLACE
  // <target> WITH <source>"; a table of `tables` follows them.
  // Everything sent: statements, "OPEN <sql>" for record sets, "BEGIN TRANSACTION" /
  // "COMMIT" / "ROLLBACK", "BULK <table>(<cols>)", "FINISH <table>", "UPDATE <table>", "CLOSE".
  std::vector<std::string> log;
  // Rows that arrived, per table name, through the bulk path or AddNew/Update.
  std::map<std::string, std::vector<std::vector<data::Value>>> inserted;
  int open_connections = 0;    // open now
  int connections_closed = 0;  // explicit close() calls
  int bulk_rows_seen = 0;

  std::vector<std::string> connectionStrings() const;
  std::vector<std::string> statementsStartingWith(const std::string& prefix) const;  // of the log
  bool logged(const std::string& entry) const;
  void addTable(const std::string& name, std::vector<data::Field> fields,
                std::vector<std::vector<data::Value>> rows = {});

  // Throws what a needle of failStatementsContaining asks for.
  void maybeFail(const std::string& sent) const;

 private:
  std::vector<std::pair<std::string, std::string>> failures_;  // needle, message
};

// A connection that reaches `access` for an Access connection string and
// `sql_server` for any other.
std::unique_ptr<data::Connection> NewFakeConnection(FakeDatabase& access, FakeDatabase& sql_server);

inline data::Field MakeField(const std::string& name, int16_t type, int64_t size = 0, uint8_t precision = 0,
                             uint8_t scale = 0) {
  data::Field f;
  f.name = name;
  f.type = type;
  f.defined_size = size;
  f.precision = precision;
  f.numeric_scale = scale;
  return f;
}

}  // namespace ferrolink::testing
