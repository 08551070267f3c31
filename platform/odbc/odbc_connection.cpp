// ODBC back end, the connection: SQL Server (or any ODBC source) behind the
// data-access seam. Translates the program's connection string, then runs
// statements, record sets, the catalog, transactions and the bulk path over
// one OdbcLink.
#include "platform/odbc/odbc_connection.h"


#include "platform/odbc/odbc_bulk_inserter.h"
#include "platform/odbc/odbc_connection_string.h"
#include "platform/odbc/odbc_driver_resolution.h"
#include "platform/odbc/odbc_link.h"
#include "platform/odbc/odbc_memory_recordset.h"
#include "platform/odbc/odbc_recordset.h"
#include "platform/odbc/odbc_table_schema.h"
#include "platform/odbc/odbc_text.h"
#include "platform/odbc/odbc_value_io.h"

namespace ferrolink::data {

namespace {

using odbc::OdbcLink;

class OdbcConnection final : public Connection {
 public:
  ~OdbcConnection() override { close(); }

  void open(const std::string& connection_string) override {
    if (link_ && link_->open()) throw DataError("Operation is not allowed when the object is open.", 3705);
    link_.reset();
    const std::string driver_string = odbc::TranslateConnectionString(connection_string, odbc::ResolveSqlServerDriver);
    link_ = std::make_shared<OdbcLink>(driver_string);
  }

  void execute(const std::string& sql) override {
    odbc::Session& session = live().freeSession();
    odbc::StmtHandle stmt(session.dbc.get());
    stmt.execDirect(sql);
    stmt.drainResults();
  }

  std::unique_ptr<Recordset> openRecordset(const std::string& sql, int cursor_type, int lock_type) override {
    // Static cursors and client-side cursors know their row count at once.
    const bool count_first = cursor_type == kCursorStatic || cursorLocation() == kCursorClient;
    return std::make_unique<odbc::OdbcRecordset>(shared(), sql, cursor_type, lock_type, count_first);
  }

  std::unique_ptr<Recordset> openSchemaTables() override;

  TableSchema tableSchema(const std::string& table) override { return ReadSqlServerTableSchema(*this, table); }

  void beginTransaction() override { live().beginTransaction(); }
  void commitTransaction() override { live().commitTransaction(); }
  void rollbackTransaction() override { live().rollbackTransaction(); }

  std::unique_ptr<BulkInserter> bulkInsert(const std::string& table, const std::vector<std::string>& columns) override {
    return std::make_unique<odbc::OdbcBulkInserter>(shared(), table, columns);
  }

  int state() const override { return link_ && link_->open() ? kStateOpen : kStateClosed; }

  void close() override {
    if (link_) link_->close();
  }

 private:
  OdbcLink& live() { return *shared(); }
  std::shared_ptr<OdbcLink> shared() {
    if (!link_ || !link_->open()) throw DataError("Operation is not allowed when the object is closed.", 3704);
    return link_;
  }

  std::shared_ptr<OdbcLink> link_;
};

// OpenSchema(adSchemaTables) through SQLTables, under the OLE DB column
// names ADO gives the schema rows. The rows keep the driver's order.
std::unique_ptr<Recordset> OdbcConnection::openSchemaTables() {
  odbc::Session& session = live().freeSession();
  odbc::StmtHandle stmt(session.dbc.get());
  SQLWCHAR all[] = {'%', 0};
  // No catalog (the current database), every schema, every table, every type.
  stmt.check(SQLTablesW(stmt.get(), nullptr, 0, all, SQL_NTS, all, SQL_NTS, nullptr, 0), "SQLTables");
  std::vector<Field> fields;
  for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "DESCRIPTION"}) {
    Field f;
    f.name = name;
    f.type = ado::kVarWChar;
    fields.push_back(f);
  }
  std::vector<std::vector<Value>> rows;
  const odbc::AdoColumnType text{ado::kVarWChar, odbc::FetchKind::Text};
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) break;
    stmt.check(rc, "SQLFetch");
    std::vector<Value> row;
    for (SQLUSMALLINT c = 1; c <= 5; ++c) row.push_back(odbc::FetchValue(stmt.get(), c, text));
    rows.push_back(std::move(row));
  }
  stmt.drainResults();
  return std::make_unique<odbc::MemoryRecordset>(std::move(fields), std::move(rows));
}

}  // namespace

std::unique_ptr<Connection> NewOdbcConnection() { return std::make_unique<OdbcConnection>(); }

}  // namespace ferrolink::data
