// The transfer log (see run_log.h).
#include "transfer/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "platform/forwarding_connection.h"
#include "shell/kit/utf8_text.h"

namespace ferrolink {

QString RunLogPath() {
  // The file lives under "ferrolink/transfers.log" inside this state folder.
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only when it is an absolute path.
  if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/ferrolink/transfers.log");
}

QString WithoutPasswords(QString text) {
  // Group 1 keeps the key, its '=' and the surrounding spaces. The value is either a braced value,
  // where "}}" stands for one '}', or everything up to the next ';'. A key counts only at the
  // start or right after ';'. For example, "Server=x;Pwd={a;b}};c}" becomes "Server=x;Pwd=***".
  static const QRegularExpression password(
      QStringLiteral("((?:^|;)\\s*(?:Pwd|Password|Jet OLEDB:Database Password)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;]*)"),
      QRegularExpression::CaseInsensitiveOption);
  text.replace(password, QStringLiteral("\\1***"));
  return text;
}

RunLog::RunLog(QString path) : path_(std::move(path)) {}

bool RunLog::open(QString* error) {
  // The lambda reads errno, so it must run straight after the failing system call, before anything
  // else can change errno.
  auto fail = [&](const QString& what) {
    if (error) *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  };
  const QString folder = QFileInfo(path_).absolutePath();
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot create ") + folder);
  // The folder is set to 700 even when it already existed.
  if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) return fail(QStringLiteral("cannot protect ") + folder);
  // O_APPEND makes each write land at the end of the file, and 0600 applies only when the file is
  // newly created.
  const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(QStringLiteral("cannot open ") + path_);
  // A file made by an earlier version or by hand may be readable by others.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return fail(QStringLiteral("cannot protect ") + path_);
  }
  if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    // Here the reason comes from QFile, not from errno.
    if (error) *error = QStringLiteral("cannot open ") + path_ + QStringLiteral(": ") + file_.errorString();
    return false;
  }
  return true;
}

void RunLog::write(const QString& text) {
  // Every writer returns silently on a log that is not open, so a failed open() only means nothing
  // is logged.
  if (!file_.isOpen()) return;
  // A driver's message may quote its connection string.
  QString line = WithoutPasswords(text);
  // "\r\n" is handled first so that it becomes a single " / ".
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
      .replace(QLatin1Char('\r'), QStringLiteral(" / "))
      .replace(QLatin1Char('\n'), QStringLiteral(" / "));
  // The UTC stamp has milliseconds and a trailing 'Z', for example "2020-01-02T03:04:05.678Z".
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
  file_.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
  file_.flush();
}

void RunLog::beginRun(const QString& what, const SqlServerLogin& sql, const AccessSource& access) {
  write(QStringLiteral("---- ") + what);
  QString server = sql.server;
  // The port is added as "server,port" only for a server that is not local.
  if (!sql.local && !sql.port.isEmpty()) server += QLatin1Char(',') + sql.port;
  write(QStringLiteral("SQL Server: server ") + server + QStringLiteral(", database ") + sql.database +
        QStringLiteral(", user ") + sql.user);
  // Only the presence of a database password is logged, never its value.
  write(QStringLiteral("Access: ") + access.path +
        (access.password.isEmpty() ? QString() : QStringLiteral(" (with a database password)")));
}

void RunLog::table(const TableReport& t) {
  // Flushing first puts the previous table's count of suppressed row statements before this
  // table's line.
  flushRowCount();
  QString line = QStringLiteral("table ") + t.name + QStringLiteral(": ") + OutcomeText(t.outcome);
  // Row figures are left out for views and for tables that were never started or not overwritten.
  if (t.kind != QLatin1String("VIEW") && t.outcome != TableOutcome::NotStarted &&
      t.outcome != TableOutcome::NotOverwritten)
    line += QStringLiteral(", %1 of %2 rows read, %3 written, %4 refused, %5 s")
                .arg(t.rows_read)
                .arg(t.rows_total)
                .arg(t.rows_written)
                .arg(t.rows_refused)
                .arg(t.seconds, 0, 'f', 3);
  if (!t.types.isEmpty()) line += QStringLiteral("; types: ") + t.types.join(QStringLiteral(", "));
  if (!t.reject_file.isEmpty()) line += QStringLiteral("; refused rows in ") + t.reject_file;
  if (!t.error.isEmpty()) line += QStringLiteral("; ") + t.error;
  write(line);
}

void RunLog::summary(const TransferSummary& s) {
  flushRowCount();
  // A verification line is written only for tables that were checked; a match shows "equal", any
  // other result shows its own text.
  for (const TableReport& t : s.tables)
    if (t.check.result != TableCheck::NotChecked)
      write(QStringLiteral("verify ") + t.name + QStringLiteral(": ") +
            (t.check.result == TableCheck::Matched ? QStringLiteral("equal") : t.check.text) +
            QStringLiteral(" (%1 and %2 rows, %3 s)")
                .arg(t.check.source_rows)
                .arg(t.check.target_rows)
                .arg(t.check.seconds, 0, 'f', 3));
  int sent = 0;
  // The comparison yields a bool, which adds 1 for each table whose outcome is Sent.
  for (const TableReport& t : s.tables) sent += t.outcome == TableOutcome::Sent;
  write(QStringLiteral("end: %1 of %2 sent %3 in %4 s%5")
            .arg(sent)
            .arg(s.tables.size())
            .arg(s.direction)
            .arg(s.seconds, 0, 'f', 3)
            .arg(s.cancelled ? QStringLiteral(", cancelled") : QString()));
}

void RunLog::error(const QString& step, const QString& text) {
  flushRowCount();
  write(QStringLiteral("error") + (step.isEmpty() ? QString() : QStringLiteral(" at ") + step) +
        QStringLiteral(": ") + text);
}

namespace {

bool IsRowStatement(const QString& sql) {
  // Both prefixes are matched case-sensitively: "INSERT INTO [", or a lowercase "select * from "
  // that also contains " where ".
  return sql.startsWith(QLatin1String("INSERT INTO [")) ||
         (sql.startsWith(QLatin1String("select * from ")) && sql.contains(QLatin1String(" where ")));
}

}  // namespace

void RunLog::statement(const QString& side, const QString& sql) {
  if (IsRowStatement(sql)) {
    // When row statements switch to the other side, the pending count is closed first so that each
    // count names one side.
    if (row_statements_ > 0 && row_side_ != side) flushRowCount();
    row_side_ = side;
    // The first kRowStatementsWritten row statements are written and the rest are only counted.
    // For example, 50 INSERTs followed by a CREATE give 20 INSERT lines, then "... 50 row
    // statements in all", then the CREATE.
    if (++row_statements_ <= kRowStatementsWritten) write(side + QStringLiteral(": ") + sql);
    return;
  }
  flushRowCount();
  write(side + QStringLiteral(": ") + sql);
}

void RunLog::flushRowCount() {
  // A count line appears only when some statements were held back; with 15 row statements nothing
  // extra is written.
  if (row_statements_ > kRowStatementsWritten)
    write(row_side_ + QStringLiteral(": ... %1 row statements in all").arg(row_statements_));
  row_statements_ = 0;
}

namespace {

// Logs what it passes on; the rest goes on unlogged through the base.
class LoggingConnection final : public data::ForwardingConnection {
 public:
  LoggingConnection(std::unique_ptr<data::Connection> inner, RunLog& log)
      : ForwardingConnection(std::move(inner)), log_(log) {}

  void open(const std::string& connection_string) override {
    const QString text = FromUtf8(connection_string);
    // The side is chosen by whether the connection string mentions OLEDB; the string itself is
    // never logged.
    side_ = text.contains(QLatin1String("OLEDB"), Qt::CaseInsensitive) ? QStringLiteral("Access")
                                                                         : QStringLiteral("SQL Server");
    logged(QStringLiteral("open connection"), [&] { ForwardingConnection::open(connection_string); });
  }
  void execute(const std::string& sql) override {
    logged(FromUtf8(sql), [&] { ForwardingConnection::execute(sql); });
  }
  std::unique_ptr<data::Recordset> openRecordset(const std::string& sql, int cursor_type, int lock_type) override {
    std::unique_ptr<data::Recordset> rs;
    // `rs` is returned only when the call succeeded, because logged() rethrows every failure.
    logged(FromUtf8(sql), [&] { rs = ForwardingConnection::openRecordset(sql, cursor_type, lock_type); });
    return rs;
  }
  std::unique_ptr<data::Recordset> openSchemaTables() override {
    std::unique_ptr<data::Recordset> rs;
    logged(QStringLiteral("read the list of tables"), [&] { rs = ForwardingConnection::openSchemaTables(); });
    return rs;
  }
  void beginTransaction() override {
    logged(QStringLiteral("BEGIN TRANSACTION"), [&] { ForwardingConnection::beginTransaction(); });
  }
  void commitTransaction() override { logged(QStringLiteral("COMMIT"), [&] { ForwardingConnection::commitTransaction(); }); }
  void rollbackTransaction() override {
    logged(QStringLiteral("ROLLBACK"), [&] { ForwardingConnection::rollbackTransaction(); });
  }
  std::unique_ptr<data::BulkInserter> bulkInsert(const std::string& table,
                                                 const std::vector<std::string>& columns) override {
    QStringList names;
    for (const std::string& c : columns) names << FromUtf8(c);
    std::unique_ptr<data::BulkInserter> bulk;
    try {
      bulk = ForwardingConnection::bulkInsert(table, columns);
    } catch (const data::DataError& e) {
      // The error 3251 passes unlogged, so a connection without a bulk path leaves no error line.
      if (e.number() == 3251) throw;  // no bulk path: the transfer goes row by row, which is logged
      log_.statement(side_, QStringLiteral("bulk append to ") + FromUtf8(table));
      log_.error(side_, QString::fromUtf8(e.what()));
      throw;
    }
    // On success the log names the target and its columns; on failure only the target is named,
    // followed by the error.
    log_.statement(side_, QStringLiteral("bulk append to ") + FromUtf8(table) + QStringLiteral(" (") +
                              names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    return bulk;
  }
  std::unique_ptr<data::BulkInserter> bulkCopy(const std::string& table,
                                               const std::vector<std::string>& columns) override {
    std::unique_ptr<data::BulkInserter> bulk;
    logged(QStringLiteral("bulk copy to ") + FromUtf8(table), [&] { bulk = ForwardingConnection::bulkCopy(table, columns); });
    return bulk;
  }
  void renameObject(const std::string& old_name, const std::string& new_name) override {
    logged(QStringLiteral("rename ") + FromUtf8(old_name) + QStringLiteral(" to ") + FromUtf8(new_name),
           [&] { ForwardingConnection::renameObject(old_name, new_name); });
  }
  void replaceTable(const std::string& source, const std::string& target) override {
    logged(QStringLiteral("replace ") + FromUtf8(target) + QStringLiteral(" by ") + FromUtf8(source),
           [&] { ForwardingConnection::replaceTable(source, target); });
  }

 private:
  template <class F>
  void logged(const QString& what, F&& body) {
    // The statement is written before the call, so the log shows what was under way even when the
    // call hangs or throws. Only a std::exception adds an error line; anything else passes on
    // unlogged.
    log_.statement(side_, what);
    try {
      body();
    } catch (const std::exception& e) {
      log_.error(side_, QString::fromUtf8(e.what()));
      throw;
    }
  }

  RunLog& log_;
  // Until open() decides the side, statements are labelled "database".
  QString side_ = QStringLiteral("database");
};

}  // namespace

std::unique_ptr<data::Connection> LoggedConnection(std::unique_ptr<data::Connection> connection, RunLog& log) {
  // The log is held by reference, so it must outlive the returned connection.
  return std::make_unique<LoggingConnection>(std::move(connection), log);
}

}  // namespace ferrolink
