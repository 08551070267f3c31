// ODBC back end, the link behind one Connection (see the header).
#include "platform/odbc/odbc_link.h"

#include "platform/data_access.h"
#include "platform/odbc/freetds_conf.h"

namespace ferrolink::data::odbc {

OdbcLink::OdbcLink(std::string driver_connection_string, std::shared_ptr<const FreeTdsConf> conf)
    : conf_(std::move(conf)), connection_string_(std::move(driver_connection_string)) {
  sessions_.push_back(connectSession());
  open_ = true;
}

std::unique_ptr<Session> OdbcLink::connectSession() {
  auto session = std::make_unique<Session>(env_.get());
  if (conf_) conf_->withEnvironment([&] { session->dbc.connect(connection_string_); });
  else session->dbc.connect(connection_string_);
  return session;
}

OdbcLink::~OdbcLink() { close(); }

Session& OdbcLink::freeSession() {
  if (!open_) throw DataError("Operation is not allowed when the object is closed.", 3704);
  for (auto& s : sessions_)
    if (s->reader == nullptr) {
      if (in_transaction_ && s != sessions_.front()) break;
      return *s;
    }
  if (in_transaction_)
    throw DataError("Cannot create new connection because in manual or distributed transaction mode.");
  sessions_.push_back(connectSession());
  return *sessions_.back();
}

void OdbcLink::close() {
  if (!open_) return;
  if (in_transaction_) {
    // Closing with a transaction open discards it, as the server would.
    try {
      endTransaction(SQL_ROLLBACK);
    } catch (const DataError&) {
    }
  }
  const std::set<LinkUser*> users = users_;
  for (LinkUser* u : users) u->detachFromLink();
  users_.clear();
  for (auto& s : sessions_) s->dbc.disconnect();
  open_ = false;
}

void OdbcLink::beginTransaction() {
  if (!open_) throw DataError("Operation is not allowed when the object is closed.", 3704);
  if (in_transaction_) throw DataError("The connection is already in a transaction.");
  if (main().reader != nullptr)
    throw DataError("Cannot start a transaction while a record set is still reading from the connection.");
  Check(SQLSetConnectAttr(main().dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, main().dbc.get(), "SQLSetConnectAttr");
  in_transaction_ = true;
}

void OdbcLink::endTransaction(SQLSMALLINT completion) {
  SQLHDBC dbc = main().dbc.get();
  in_transaction_ = false;
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, completion);
  // Back to one statement per transaction whatever the outcome; the
  // failure's diagnostics are read before the next call replaces them.
  auto autocommit_on = [&] {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  };
  if (!SQL_SUCCEEDED(rc)) {
    try {
      ThrowDiagnostics(SQL_HANDLE_DBC, dbc, "SQLEndTran failed");
    } catch (const DataError& e) {
      autocommit_on();
      // A rollback finds nothing to undo when the server has rolled the
      // transaction back itself (as SQL Server does on a conversion error).
      if (completion == SQL_ROLLBACK && e.number() == 3903) return;
      throw;
    } catch (...) {
      autocommit_on();
      throw;
    }
  }
  autocommit_on();
}

void OdbcLink::commitTransaction() {
  if (!in_transaction_) throw DataError("No transaction is active.");
  endTransaction(SQL_COMMIT);
}

void OdbcLink::rollbackTransaction() {
  if (!in_transaction_) throw DataError("No transaction is active.");
  endTransaction(SQL_ROLLBACK);
}

}  // namespace ferrolink::data::odbc
