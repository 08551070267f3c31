// ODBC back end, the link behind one Connection: the environment, the
// server connection, and the statements currently reading from it.
//
// SQL Server runs one command at a time per connection: while a record set
// still has unread rows, the connection cannot take another statement. ADO's
// providers answer that by opening a further connection behind the scenes;
// this link does the same (spare sessions, opened with the same string when
// needed), except inside a transaction, where a second connection could
// neither see nor wait for the transaction's rows.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/odbc/odbc_handles.h"

namespace ferrolink::data::odbc {

// One server connection; `reader` is the record set whose rows it is still
// delivering (nullptr when free).
struct Session {
  explicit Session(SQLHENV env) : dbc(env) {}
  DbcHandle dbc;
  const void* reader = nullptr;
};

// Something holding statement handles that must be freed before the
// sessions disconnect (record sets).
class LinkUser {
 public:
  virtual ~LinkUser() = default;
  virtual void detachFromLink() = 0;
};

class FreeTdsConf;

class OdbcLink {
 public:
  // Connects the main session; throws DataError with the driver's text.
  // With `conf`, every session connects with FreeTDS reading that file.
  explicit OdbcLink(std::string driver_connection_string, std::shared_ptr<const FreeTdsConf> conf = nullptr);
  ~OdbcLink();

  Session& main() { return *sessions_.front(); }
  // A session that can run a statement now: the main one unless a record
  // set is reading from it, else a spare one.
  Session& freeSession();

  bool open() const { return open_; }
  // Closes every record set and disconnects.
  void close();

  void beginTransaction();
  void commitTransaction();
  void rollbackTransaction();
  bool inTransaction() const { return in_transaction_; }

  void attach(LinkUser* user) { users_.insert(user); }
  void detach(LinkUser* user) { users_.erase(user); }

 private:
  void endTransaction(SQLSMALLINT completion);
  std::unique_ptr<Session> connectSession();

  EnvHandle env_;
  std::shared_ptr<const FreeTdsConf> conf_;
  std::string connection_string_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::set<LinkUser*> users_;
  bool open_ = false;
  bool in_transaction_ = false;
};

}  // namespace ferrolink::data::odbc
