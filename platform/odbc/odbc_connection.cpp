// ODBC back end, the connection: SQL Server (or any ODBC source) behind the
// data-access seam. Translates the program's connection string, then runs
// statements, record sets, the catalog, transactions and the bulk path over
// one OdbcLink.
#include "platform/odbc/odbc_connection.h"

#include <cctype>
#include <optional>


#include "platform/odbc/dblib_bulk_copy.h"
#include "platform/odbc/freetds_conf.h"
#include "platform/odbc/odbc_bulk_inserter.h"
#include "platform/odbc/odbc_sql_literals.h"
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

// Holds one OdbcLink whose shared pointer goes to every record set, bulk inserter and bulk copy it
// creates, plus the FreeTDS login kept for bulk copy; every operation but open, state and close
// reaches the link through shared(), so each fails with 3704 until open succeeds.
class OdbcConnection final : public Connection {
 public:
  // Closes the link even if record sets or inserters made from it still hold its shared pointer.
  ~OdbcConnection() override { close(); }

  // Refused with 3705 only while the link is open; a link closed earlier is dropped here and a new
  // one built, and the bulk login is cleared so that a string without a FreeTDS login leaves bulk
  // copy off.
  void open(const std::string& connection_string) override {
    if (link_ && link_->open()) throw DataError("Operation is not allowed when the object is open.", 3705);
    link_.reset();
    bulk_login_.reset();
    const odbc::ResolvedConnection resolved =
        odbc::ResolveConnectionString(connection_string, odbc::ResolveSqlServerDriver);
    std::string driver_string = resolved.driver_string;
    std::shared_ptr<const odbc::FreeTdsConf> conf;
    // Only a login recovered from the program's string and resolved to FreeTDS gets a bulk-copy
    // login; for any other driver bulk_login_ stays empty, offersBulkCopy answers false and
    // bulkCopy falls back to Connection::bulkCopy.
    if (resolved.login && resolved.is_freetds) {
      const odbc::ProgramLogin& login = *resolved.login;
      odbc::BulkCopyLogin bulk{odbc::ParseServerAddress(login.server), login.user, login.password, login.database,
                               odbc::EncryptionOf(login)};
      if (!bulk.encryption.trust_server_certificate) {
        // Only FreeTDS's settings file can make it check the certificate.
        conf = std::make_shared<const odbc::FreeTdsConf>(bulk.address, bulk.encryption);
        // The driver string is rebuilt to name the settings file's section instead of Server and
        // Port, and conf goes to the link with it.
        driver_string = odbc::BuildDriverConnectionString(login, resolved.driver, true, conf->section());
      }
      bulk_login_ = bulk;
    }
    try {
      link_ = std::make_shared<OdbcLink>(driver_string, conf);
    } catch (const DataError& e) {
      // Without a settings file the driver's own error stands; with one, the text is widened while
      // the number and state are kept, so callers that test those still match.
      if (!conf) throw;
      // FreeTDS says only that it could not connect when the certificate is
      // refused; say what was asked of it.
      throw DataError(std::string(e.what()) +
                          "\nThe connection asked for the server's certificate to be checked against this "
                          "computer's certificate authorities (\"Trust server certificate\" is off); a server with "
                          "a certificate that no known authority signed is refused.",
                      e.number(), e.state());
    }
  }

  void execute(const std::string& sql) override {
    odbc::Session& session = live().freeSession();
    odbc::StmtHandle stmt(session.dbc.get());
    stmt.execDirect(sql);
    // Every result set is drained before the statement handle goes out of scope at the end of the
    // call.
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

  // The INSERT path needs no login of its own, so unlike bulkCopy it is offered inside the
  // connection's transaction too.
  std::unique_ptr<BulkInserter> bulkInsert(const std::string& table, const std::vector<std::string>& columns) override {
    return std::make_unique<odbc::OdbcBulkInserter>(shared(), table, columns);
  }

  bool offersBulkCopy() override {
    // All three must hold: bulk copy enabled, a FreeTDS login kept at open, and no transaction
    // open on this connection.
    return BulkCopyEnabled() && bulk_login_.has_value() && !live().inTransaction();
  }

  std::unique_ptr<BulkInserter> bulkCopy(const std::string& table, const std::vector<std::string>& columns) override {
    if (!bulk_login_) return Connection::bulkCopy(table, columns);
    if (live().inTransaction())
      throw DataError("Bulk copy runs on a login of its own and cannot join this connection's transaction.", 3251);
    // describe runs before the copier is made, so a column list that does not match the table
    // fails here with 3251.
    return std::make_unique<odbc::DbLibBulkCopy>(*bulk_login_, shared(), table, columns, describe(table, columns));
  }

  int state() const override { return link_ && link_->open() ? kStateOpen : kStateClosed; }

  void close() override {
    if (link_) link_->close();
  }

 private:
  OdbcLink& live() { return *shared(); }
  // Throws 3704 both when open was never called and after close; the pointer returned shares
  // ownership of the link.
  std::shared_ptr<OdbcLink> shared() {
    if (!link_ || !link_->open()) throw DataError("Operation is not allowed when the object is closed.", 3704);
    return link_;
  }

  // The table's columns as the driver describes them; they must be all of
  // its columns, in order, for bulk copy to bind them by position.
  std::vector<odbc::ColumnDescription> describe(const std::string& table, const std::vector<std::string>& columns);

  std::shared_ptr<OdbcLink> link_;
  std::optional<odbc::BulkCopyLogin> bulk_login_;  // FreeTDS only
};

std::vector<odbc::ColumnDescription> OdbcConnection::describe(const std::string& table,
                                                              const std::vector<std::string>& columns) {
  odbc::Session& session = live().freeSession();
  odbc::StmtHandle stmt(session.dbc.get());
  // TOP 0 returns the column metadata with no rows.
  stmt.execDirect("SELECT TOP 0 * FROM " + odbc::QuoteName(table));
  SQLSMALLINT count = 0;
  stmt.check(SQLNumResultCols(stmt.get(), &count), "SQLNumResultCols");
  std::vector<odbc::ColumnDescription> out;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLWCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, nullable = SQL_NULLABLE;
    odbc::ColumnDescription d;
    stmt.check(SQLDescribeColW(stmt.get(), i, name, 255, &name_length, &d.sql_type, &d.column_size,
                               &d.decimal_digits, &nullable),
               "SQLDescribeCol");
    d.name = odbc::FromWide(name, static_cast<size_t>(name_length));
    d.nullable = nullable != SQL_NO_NULLS;
    // The auto-unique attribute comes back through the numeric last argument; SQL_TRUE marks an
    // identity column.
    SQLLEN auto_unique = SQL_FALSE;
    stmt.check(SQLColAttributeW(stmt.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &auto_unique),
               "SQLColAttribute");
    d.identity = auto_unique == SQL_TRUE;
    out.push_back(d);
  }
  stmt.drainResults();
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  bool same = out.size() == columns.size();
  // Names are compared by position and lowercased byte by byte: for a table (Id, Name),
  // {"id","name"} passes, while {"name","id"} or {"id"} throws 3251.
  for (size_t i = 0; same && i < out.size(); ++i) same = lower(out[i].name) == lower(columns[i]);
  if (!same)
    throw DataError("Bulk copy into " + table + " needs every column of the table, in its order.", 3251);
  return out;
}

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
  // Each of the five columns is fetched as text under kVarWChar, matching the declared fields.
  const odbc::AdoColumnType text{ado::kVarWChar, odbc::FetchKind::Text};
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) break;
    stmt.check(rc, "SQLFetch");
    std::vector<Value> row;
    // The first five SQLTables result columns line up with the five field names in order.
    for (SQLUSMALLINT c = 1; c <= 5; ++c) row.push_back(odbc::FetchValue(stmt.get(), c, text));
    rows.push_back(std::move(row));
  }
  stmt.drainResults();
  // All rows are read before the statement closes, so the record set is held in memory and no
  // longer uses the session.
  return std::make_unique<odbc::MemoryRecordset>(std::move(fields), std::move(rows));
}

}  // namespace

// Nothing connects until open() is called.
std::unique_ptr<Connection> NewOdbcConnection() { return std::make_unique<OdbcConnection>(); }

}  // namespace ferrolink::data
