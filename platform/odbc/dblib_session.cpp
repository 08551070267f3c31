// ODBC back end, db-lib calls (see the header).
#include "platform/odbc/dblib_session.h"

#include <sybfront.h>
#include <sybdb.h>

#include <mutex>
#include <vector>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

namespace {

// What db-lib and the server said during one call. db-lib reports through
// two process-wide handlers; the messages go to the collector of the thread
// that made the call.
struct Said {
  long number = 0;
  std::string text;
  bool from_server = false;
};
thread_local std::vector<Said>* t_collector = nullptr;

int OnError(DBPROCESS*, int, int dberr, int, char* dberrstr, char* oserrstr) {
  // 20018 only says "Check messages from the SQL Server"; those come to the
  // message handler.
  if (t_collector && dberr != SYBESMSG) {
    std::string text = std::string("[FreeTDS][db-lib]") + (dberrstr ? dberrstr : "db-lib failed");
    if (oserrstr && *oserrstr && std::string(oserrstr) != "Success") text += std::string(" (") + oserrstr + ")";
    t_collector->push_back({dberr, text, false});
  }
  return INT_CANCEL;
}

int OnMessage(DBPROCESS*, DBINT msgno, int, int severity, char* msgtext, char*, char*, int) {
  // Severity 10 and below are information (changed database, language).
  if (t_collector && severity > 10)
    t_collector->push_back({msgno, std::string("[FreeTDS][SQL Server]") + (msgtext ? msgtext : ""), true});
  return 0;
}

void InitDbLib() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = dbinit() != FAIL;
    if (ok) {
      dberrhandle(OnError);
      dbmsghandle(OnMessage);
    }
  });
  if (!ok) throw DataError("FreeTDS's db-lib could not start.", 3251);
}

// Collects what one call says; fail() turns it into the DataError.
class Listening {
 public:
  Listening() : previous_(t_collector) { t_collector = &said_; }
  ~Listening() { t_collector = previous_; }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  [[noreturn]] void fail(const std::string& fallback) const {
    std::string text;
    long number = kEFail;
    bool server = false;
    for (const Said& s : said_) server = server || s.from_server;
    for (const Said& s : said_) {
      if (server && !s.from_server) continue;  // the server's words say what went wrong
      if (!text.empty()) text += "\n";
      text += s.text;
      if (number == kEFail) number = s.number;
    }
    throw DataError(text.empty() ? fallback : text, number);
  }

 private:
  std::vector<Said>* previous_;
  std::vector<Said> said_;
};

int TypeCode(DbLibSession::HostType t) {
  switch (t) {
    case DbLibSession::HostType::Binary: return SYBBINARY;
    case DbLibSession::HostType::Int8: return SYBINT8;
    case DbLibSession::HostType::Float8: return SYBFLT8;
    case DbLibSession::HostType::Bit: return SYBBIT;
    case DbLibSession::HostType::Char: break;
  }
  return SYBCHAR;
}

}  // namespace

struct DbLibSession::Impl {
  DBPROCESS* dbproc = nullptr;
  std::vector<DBDATETIMEALL> dates;  // one per column, for putDateTime
};

DbLibSession::DbLibSession(const std::string& conf_path, const std::string& section, const std::string& user,
                           const std::string& password, const std::string& database, const std::string& quoted_table,
                           long login_seconds, long query_seconds, bool keep_identity)
    : impl_(std::make_unique<Impl>()) {
  InitDbLib();
  Listening listening;
  LOGINREC* rec = dblogin();
  if (!rec) listening.fail("[FreeTDS][db-lib]No login record could be made.");
  DBSETLUSER(rec, user.c_str());
  DBSETLPWD(rec, password.c_str());
  DBSETLAPP(rec, "Ferrolink");
  DBSETLCHARSET(rec, "UTF-8");
  DBSETLDBNAME(rec, database.c_str());
  BCP_SETL(rec, TRUE);
  dbsetlogintime(static_cast<int>(login_seconds));
  dbsettime(static_cast<int>(query_seconds));
  dbsetifile(const_cast<char*>(conf_path.c_str()));
  impl_->dbproc = dbopen(rec, section.c_str());
  dbloginfree(rec);
  if (!impl_->dbproc) listening.fail("[FreeTDS][db-lib]The bulk-copy login to the server failed.");
  // The IDENTITY values sent are kept when IDENTITY_INSERT is ON for the
  // table in this login (as bcp -E does); db-lib sends the IDENTITY column
  // only under BCPKEEPIDENTITY. A table without one would refuse the SET
  // (8106), so it is asked for only when the table has one.
  if (keep_identity) {
    const std::string set = "SET IDENTITY_INSERT " + quoted_table + " ON";
    if (dbcmd(impl_->dbproc, set.c_str()) == FAIL || dbsqlexec(impl_->dbproc) == FAIL)
      listening.fail("[FreeTDS][db-lib]" + set + " failed.");
    RETCODE rc;
    while ((rc = dbresults(impl_->dbproc)) == SUCCEED) {
    }
    if (rc == FAIL) listening.fail("[FreeTDS][db-lib]" + set + " failed.");
  }
  if (bcp_init(impl_->dbproc, quoted_table.c_str(), nullptr, nullptr, DB_IN) == FAIL)
    listening.fail("[FreeTDS][db-lib]Bulk copy into " + quoted_table + " could not start.");
  if (keep_identity && bcp_control(impl_->dbproc, BCPKEEPIDENTITY, 1) == FAIL)
    listening.fail("[FreeTDS][db-lib]Bulk copy into " + quoted_table + " cannot keep its IDENTITY values.");
}

DbLibSession::~DbLibSession() {
  if (impl_->dbproc) {
    Listening quiet;  // an unfinished copy is abandoned: its last batch is not stored
    dbclose(impl_->dbproc);
  }
}

void DbLibSession::bind(int column, HostType type, const void* address, int32_t length) {
  Listening listening;
  if (bcp_bind(impl_->dbproc, static_cast<BYTE*>(const_cast<void*>(address)), 0, length, nullptr, 0, TypeCode(type),
               column) == FAIL)
    listening.fail("[FreeTDS][db-lib]Column " + std::to_string(column) + " cannot be bound for bulk copy.");
}

void DbLibSession::point(int column, const void* address, int32_t length) {
  Listening listening;
  if (bcp_colptr(impl_->dbproc, static_cast<BYTE*>(const_cast<void*>(address)), column) == FAIL ||
      bcp_collen(impl_->dbproc, length, column) == FAIL)
    listening.fail("[FreeTDS][db-lib]Column " + std::to_string(column) + " cannot take a value for bulk copy.");
}

void DbLibSession::putDateTime(int column, bool bind, int32_t days, uint64_t ticks) {
  if (impl_->dates.size() < static_cast<size_t>(column)) impl_->dates.resize(static_cast<size_t>(column));
  DBDATETIMEALL& d = impl_->dates[static_cast<size_t>(column) - 1];
  d = DBDATETIMEALL{};
  d.time = ticks;
  d.date = days;
  d.time_prec = 7;
  d.has_time = 1;
  d.has_date = 1;
  Listening listening;
  BYTE* address = reinterpret_cast<BYTE*>(&d);
  const RETCODE rc = bind ? bcp_bind(impl_->dbproc, address, 0, -1, nullptr, 0, SYBMSDATETIME2, column)
                          : (bcp_colptr(impl_->dbproc, address, column) == FAIL ? FAIL
                                                                                : bcp_collen(impl_->dbproc, -1, column));
  if (rc == FAIL)
    listening.fail("[FreeTDS][db-lib]Column " + std::to_string(column) + " cannot take a date for bulk copy.");
}

void DbLibSession::sendRow() {
  Listening listening;
  if (bcp_sendrow(impl_->dbproc) == FAIL) listening.fail("[FreeTDS][db-lib]A row could not be sent.");
}

int64_t DbLibSession::batch() {
  Listening listening;
  const DBINT rows = bcp_batch(impl_->dbproc);
  if (rows < 0) listening.fail("[FreeTDS][db-lib]The rows sent were not stored.");
  return rows;
}

int64_t DbLibSession::done() {
  Listening listening;
  const DBINT rows = bcp_done(impl_->dbproc);
  dbclose(impl_->dbproc);
  impl_->dbproc = nullptr;
  if (rows < 0) listening.fail("[FreeTDS][db-lib]The rows sent were not stored.");
  return rows;
}

}  // namespace ferrolink::data::odbc
