// The transfer log: every run appends what it did to one file in the user's
// state folder, so that a copy made last week can still be accounted for.
//
//   $XDG_STATE_HOME/ferrolink/transfers.log   (~/.local/state/... when unset)
//
// The folder is made private (700) and the file (600), because the log names
// servers, users and files. A run writes the time, both databases (never a
// password), each statement sent (for row-by-row paths the first few rows'
// statements and then their count), each table's figures and each error
// with its step. A log that cannot be written costs a warning, never the
// transfer.
//
// Transfer engine. LoggedConnection wraps a connection of the data-access
// seam, so the transfers log what they send without knowing it.
#pragma once

#include <QFile>
#include <QString>
#include <memory>

#include "platform/data_access.h"
#include "platform/env.h"
#include "shell/kit/logins.h"
#include "transfer/transfer_summary.h"

namespace ferrolink {

// The log file's path as the environment says.
QString RunLogPath();

// The connection string with the value of every password key (Pwd,
// Password, "Jet OLEDB:Database Password") replaced by "***".
QString WithoutPasswords(QString connection_string);

class RunLog {
 public:
  // Nothing is opened until open().
  explicit RunLog(QString path = RunLogPath());
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Creates the folder (700) and opens the file for appending (600). False,
  // with the system's reason in `error`, when it cannot.
  bool open(QString* error = nullptr);
  bool isOpen() const { return file_.isOpen(); }
  const QString& path() const { return path_; }

  // One line, stamped with the time; line breaks inside become " / ".
  void write(const QString& text);
  // The run's heading: what was asked and both databases, no password.
  void beginRun(const QString& what, const SqlServerLogin& sql, const AccessSource& access);
  void table(const TableReport& report);
  void summary(const TransferSummary& summary);
  void error(const QString& step, const QString& text);

  // Row statements (a per-row INSERT or record set) of the current table
  // beyond this many are counted, not written.
  static constexpr int kRowStatementsWritten = 20;
  // A statement sent on `side` ("Access" or "SQL Server").
  void statement(const QString& side, const QString& sql);
  void flushRowCount();

 private:
  QString path_;
  QFile file_;
  QString row_side_;
  int64_t row_statements_ = 0;
};

// `connection` with every statement, record set query, bulk append and
// transaction, and every failure of one, written to `log` under `side`.
// The connection string is not written (it holds the password).
std::unique_ptr<data::Connection> LoggedConnection(std::unique_ptr<data::Connection> connection, RunLog& log);

// `base` whose new connections are logged (when the log is open). A
// command-line run derives from it to give its own questions and events.
class LoggedEnv : public Env {
 public:
  LoggedEnv(Env& base, RunLog& log) : base_(base), log_(log) {}
  Dialogs& dialogs() override { return base_.dialogs(); }
  SettingsStore& settings() override { return base_.settings(); }
  SystemShell& shell() override { return base_.shell(); }
  UiEvents& events() override { return base_.events(); }
  std::unique_ptr<data::Connection> newConnection() override {
    auto c = base_.newConnection();
    return log_.isOpen() ? LoggedConnection(std::move(c), log_) : std::move(c);
  }
  std::string accessQueryText(const std::string& file, const std::string& query) override {
    return base_.accessQueryText(file, query);
  }
  QString programFolder() override { return base_.programFolder(); }

 private:
  Env& base_;
  RunLog& log_;
};

}  // namespace ferrolink
