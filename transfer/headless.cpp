// Command-line transfers (see headless.h).
#include "transfer/headless.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "connect/access_catalog.h"
#include "connect/connection_text.h"
#include "connect/sqlserver_catalog.h"
#include "platform/env.h"
#include "shell/kit/access_names.h"
#include "shell/kit/error_report.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/settings_keys.h"
#include "shell/kit/sql_text.h"
#include "shell/kit/window_parts.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/command_line.h"
#include "transfer/preflight.h"
#include "transfer/progress.h"
#include "transfer/run_log.h"
#include "transfer/sqlserver_to_access.h"
#include "transfer/transfer_support.h"
#include "transfer/verification.h"

namespace ferrolink {
namespace {

// Turns CR LF pairs and lone CRs into LF, so the console and the log get one kind of line end;
// line breaks already written as LF stay where they are.
QString OneLine(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// stderr as the run uses it: messages, and on a terminal one progress line
// that each message first clears.
class Console {
 public:
  // Keeps a reference to `err`, so the stream must outlive the Console; `terminal` decides whether
  // progress overwrites one line or is printed line by line.
  Console(QTextStream& err, bool terminal) : err_(err), terminal_(terminal) {}
  // Clears any progress line first, so a message never lands after the text of an overwritten
  // progress line.
  void line(const QString& text) {
    clearProgress();
    err_ << text << '\n';
    err_.flush();
  }
  // On a terminal, CR returns to column 0 and the ANSI erase-to-end-of-line sequence wipes what is
  // left of a longer earlier line; shown_ then tells the next line() to clear it. Off a terminal
  // each update is its own indented line, and shown_ stays false.
  void progress(const QString& text) {
    if (terminal_) {
      err_ << '\r' << text << "\x1b[K";
      shown_ = true;
    } else {
      err_ << "  " << text << '\n';
    }
    err_.flush();
  }
  void clearProgress() {
    if (!shown_) return;
    err_ << "\r\x1b[K";
    shown_ = false;
  }
  bool terminal() const { return terminal_; }

 private:
  QTextStream& err_;
  bool terminal_;
  // True only while a terminal progress line is on screen with no line end after it.
  bool shown_ = false;
};

// Questions answered from the command line, messages written to stderr and
// to the log.
class HeadlessDialogs final : public Dialogs {
 public:
  // `overwrite` is true only for "--overwrite yes"; every other question is answered no.
  HeadlessDialogs(Console& console, RunLog& log, bool overwrite) : console_(console), log_(log), overwrite_(overwrite) {}
  void message(const QString& text, const QString& title, MessageIcon icon) override {
    // Warning and Critical messages count as errors. Run reads `errors` before and after each
    // step, and the difference becomes its failures.
    const bool error = icon == MessageIcon::Warning || icon == MessageIcon::Critical;
    if (error) {
      ++errors;
      log_.error(title, text);
    } else {
      log_.write(QStringLiteral("message: ") + text);
    }
    // The "Ferrolink" title is dropped as a prefix and other titles are kept. For example,
    // "x\r\ny" titled "Rename" with Critical prints "error: Rename: x\ny".
    console_.line((error ? QStringLiteral("error: ") : QString()) +
                  (title == QLatin1String("Ferrolink") ? QString() : title + QStringLiteral(": ")) + OneLine(text));
  }
  bool askYesNo(const QString& text, const QString& title, MessageIcon) override {
    // Only the "Overwrite?" question can get yes, and only with --overwrite yes. Every answer is
    // echoed to the log and to stderr, so a declined overwrite is visible.
    const bool yes = title == QLatin1String("Overwrite?") && overwrite_;
    const QString answer = OneLine(text) + QLatin1Char(' ') + (yes ? QStringLiteral("yes") : QStringLiteral("no"));
    log_.write(QStringLiteral("question: ") + answer);
    console_.line(answer);
    if (title == QLatin1String("Overwrite?") && !yes) console_.line(QStringLiteral("  (not overwritten; --overwrite yes replaces it)"));
    return yes;
  }
  // There is no one to type a value or pick a file, so both always return an empty string.
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  QString openFile(const QString&, const QString&) override { return QString(); }
  // Count of error messages since construction. It is public so Run can take differences of it.
  int errors = 0;

 private:
  Console& console_;
  RunLog& log_;
  bool overwrite_;
};

class HeadlessEvents final : public UiEvents {
 public:
  // Runs Qt's pending events once, so code that waits by letting events run still advances without
  // a window.
  void processPendingEvents() override { QCoreApplication::processEvents(); }
  // The widget is ignored: one busy flag serves the whole run.
  void setBusy(QWidget*, bool busy) override { busy_ = busy; }
  bool isBusy(QWidget*) const override { return busy_; }

 private:
  bool busy_ = false;
};

// The given platform with the questions and events of a command-line run;
// its connections write what they send to the log.
class HeadlessEnv final : public LoggedEnv {
 public:
  // The LoggedEnv base writes the connections' traffic to `log`, and the dialogs share the same
  // console and log, so questions, messages and SQL all end up in one file.
  HeadlessEnv(Env& base, Console& console, RunLog& log, bool overwrite)
      : LoggedEnv(base, log), dialogs_(console, log, overwrite) {}
  Dialogs& dialogs() override { return dialogs_; }
  UiEvents& events() override { return events_; }
  // Gives Run the error counter without a cast from Dialogs.
  HeadlessDialogs& headlessDialogs() { return dialogs_; }

 private:
  HeadlessDialogs dialogs_;
  HeadlessEvents events_;
};

// SIGINT and SIGTERM set the monitor's cancel flag while a run is on; a
// second signal ends the process at once, as it would without us.
std::atomic<std::atomic<bool>*> g_cancel_flag{nullptr};

// With no run active (flag null), or on a second signal (flag already set), the handler restores
// the default action and raises the signal again, so the process ends as it would by default.
// Otherwise it only sets the flag and writes a notice; atomics and write() are all it touches, as
// befits a signal handler.
extern "C" void OnCancelSignal(int signal_number) {
  std::atomic<bool>* flag = g_cancel_flag.load();
  if (!flag || flag->load()) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  flag->store(true);
  // `sizeof kText - 1` leaves out the terminating NUL.
  static const char kText[] = "\nferrolink: cancelling after the current portion (again to stop at once)\n";
  // A failed write cannot be reported from inside a signal handler, so the result is dropped.
  const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)ignored;
}

// Scoped installation: the constructor publishes the flag and takes over SIGINT and SIGTERM,
// saving the previous actions; the destructor restores them. It cannot be copied, because two
// copies would restore the handlers twice.
class CancelSignals {
 public:
  explicit CancelSignals(std::atomic<bool>* flag) {
    g_cancel_flag.store(flag);
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR,
    // so cancellation takes effect at the next portion rather than as an I/O error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~CancelSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    // The flag is cleared only after the old handlers are back, so the handler never sees a flag
    // whose run has ended.
    g_cancel_flag.store(nullptr);
  }
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// The first line of a password file, without its line end.
bool ReadPasswordFile(const QString& path, QString* password, QString* problem) {
  // Only the first line counts. It is read with a 64 KiB cap, and the loop strips both LF and CR
  // LF. An empty file gives an empty password and still succeeds; the bytes are decoded as UTF-8.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("cannot read the password file ") + path + QStringLiteral(": ") + f.errorString();
    return false;
  }
  QByteArray line = f.readLine(64 * 1024);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  *password = QString::fromUtf8(line);
  return true;
}

// Selects the entry named `name` (exactly, else ignoring case); false when
// the list has none. A SQL Server object is named as the list shows it
// ("sales.Orders", "Orders") or with its schema written out ("dbo.Orders").
bool SelectEntry(ObjectList& list, const QString& name) {
  // There are two passes over the whole list, exact first, so an exact match wins over an earlier
  // match that differs only in case. With entries "orders" and "Orders", the name "Orders" selects
  // the second.
  auto names = [&](const QString& text, bool exact) { return exact ? text == name : SameAccessName(text, name); };
  for (bool exact : {true, false})
    for (int i = 0; i < list.count(); ++i)
      if (names(list.text(i), exact) ||
          (!list.at(i).schema.isEmpty() && names(list.at(i).schema + QLatin1Char('.') + list.at(i).name, exact))) {
        list.setSelected(i, true);
        // transfer() reads the matched entry back through currentRow. Selections add up, so each
        // name found stays selected.
        list.setCurrentRow(i);
        return true;
      }
  return false;
}

QJsonArray ListJson(const ObjectList& list) {
  QJsonArray out;
  // Each entry becomes {"name": shown text, "kind": EntryKind}, in list order.
  for (int i = 0; i < list.count(); ++i) out.append(QJsonObject{{"name", list.text(i)}, {"kind", EntryKind(&list, i)}});
  return out;
}

// The whole run after the command line was understood.
class Run {
 public:
  // Members are initialised in declaration order, so console_ and log_ exist before env_ takes
  // references to them. With no log path given, RunLogPath() is used, and "--overwrite YES" counts
  // as yes.
  Run(const CommandLine& c, Env& base, HeadlessIo& io)
      : c_(c), io_(io), console_(io.err, io.terminal), log_(io.log_path.isEmpty() ? RunLogPath() : io.log_path),
        env_(base, console_, log_, c.value("--overwrite").toLower() == QLatin1String("yes")) {}

  int run(const QStringList& arguments) {
    QString problem;
    // The only failure here is an unreadable password file; the run stops with the usage code
    // before the log is opened.
    if (!readLogins(&problem)) {
      io_.err << "ferrolink: " << problem << '\n';
      io_.err.flush();
      return kExitUsage;
    }
    QString log_problem;
    // A log that cannot be opened only produces a warning, and the run goes on.
    if (!log_.open(&log_problem)) console_.line(QStringLiteral("warning: no transfer log: ") + log_problem);
    log_.beginRun(QStringLiteral("ferrolink ") + Described(arguments), logins_->sqlServerLogin(),
                  logins_->accessSource());
    // Signals cancel only while list() or transfer() runs; the old handlers return when run()
    // does.
    CancelSignals cancel_signals(monitor_.cancelFlag());
    const int code = c_.action == CommandLine::List ? list() : transfer();
    log_.write(QStringLiteral("exit %1").arg(code));
    return code;
  }

 private:
  // The arguments as the log keeps them: the values of the inline password
  // options are not written.
  static QString Described(const QStringList& arguments) {
    // For example, "--password s --access-password=t" is logged as "--password ***
    // --access-password=***".
    QStringList out;
    bool hide_next = false;
    for (const QString& a : arguments) {
      if (hide_next) {
        out << QStringLiteral("***");
        hide_next = false;
        continue;
      }
      if (a == QLatin1String("--password") || a == QLatin1String("--access-password")) hide_next = true;
      if (a.startsWith(QLatin1String("--password=")) || a.startsWith(QLatin1String("--access-password="))) {
        out << a.section(QLatin1Char('='), 0, 0) + QStringLiteral("=***");
        continue;
      }
      out << a;
    }
    return out.join(QLatin1Char(' '));
  }

  QString environment(const char* name) const {
    // The io hook, when set, replaces the process environment. An unset variable gives a null
    // string, which password() tells apart from one set to empty.
    if (io_.environment) return io_.environment(name);
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
  }

  // A password: the inline option, else its file, else the environment,
  // else the saved one.
  bool password(const char* inline_option, const char* file_option, const char* variable, const QString& key,
                QString* out, QString* problem) {
    // Precedence is inline option, then file, then environment, then saved setting. A variable set
    // to empty still wins over the saved password, and only an unreadable file fails.
    if (c_.has(inline_option)) {
      *out = c_.value(inline_option);
      return true;
    }
    if (c_.has(file_option)) return ReadPasswordFile(c_.value(file_option), out, problem);
    const QString from_environment = environment(variable);
    if (!from_environment.isNull()) {
      *out = from_environment;
      return true;
    }
    *out = ReadSetting(env_, key, QString());
    return true;
  }

  bool readLogins(QString* problem) {
    auto option = [&](const char* name, const QString& key) {
      // A command-line option overrides the saved setting under `key`.
      return c_.has(name) ? c_.value(name) : ReadSetting(env_, key, QString());
    };
    SqlServerLogin sql{option("--server", keys::kServer),     option("--port", keys::kPort),
                       option("--user", keys::kUser),         QString(),
                       option("--database", keys::kDatabase), false};
    sql.local = c_.has("--local") || StoredBoxTicked(ReadSetting(env_, keys::kLocalConnection, "0"));
    // An explicit --encrypt is lowercased, and trust then comes only from its own flag. Otherwise
    // the saved encryption (default "request") and the saved trust box (default ticked) apply,
    // with the flag still able to turn trust on.
    if (c_.has("--encrypt")) {
      sql.encrypt = c_.value("--encrypt").toLower();
      sql.trust_server_certificate = c_.has("--trust-server-certificate");
    } else {
      sql.encrypt = StoredEncryption(ReadSetting(env_, keys::kEncrypt, QStringLiteral("request")));
      sql.trust_server_certificate = c_.has("--trust-server-certificate") ||
                                     StoredBoxTicked(ReadSetting(env_, keys::kTrustServerCertificate, "1"));
    }
    AccessSource access{option("--access-file", keys::kAccessFile), QString()};
    if (!password("--password", "--password-file", "FERROLINK_PASSWORD", keys::kPassword, &sql.password, problem))
      return false;
    if (!password("--access-password", "--access-password-file", "FERROLINK_ACCESS_PASSWORD", keys::kAccessPassword,
                  &access.password, problem))
      return false;
    // The logins stay fixed for the rest of the run; logins_ is null until this point.
    logins_ = std::make_unique<FixedLoginFields>(sql, access);
    return true;
  }

  void readCatalogs() {
    // Catalog errors arrive through the dialogs, so they count in `errors`.
    AddTablesToAccessListbox(env_, *logins_, &list1_, logins_->accessSource().path);
    AddTablesToMSSQLListbox(env_, *logins_, &list2_);
  }

  int list() {
    readCatalogs();
    // Errors raised while reading the catalogs already count as failures.
    int failures = env_.headlessDialogs().errors;
    // A missing Access file fails the listing even though the SQL Server side is still printed.
    if (!FileExists(logins_->accessSource().path)) {
      console_.line(QStringLiteral("error: there is no Access file ") + logins_->accessSource().path);
      ++failures;
    }
    if (c_.has("--json")) {
      io_.out << QJsonDocument(QJsonObject{{"access", ListJson(list1_)}, {"sqlserver", ListJson(list2_)}})
                     .toJson(QJsonDocument::Indented);
    } else {
      for (const auto& [side, list] : {std::pair{"Access", &list1_}, std::pair{"SQL Server", &list2_}})
        for (int i = 0; i < list->count(); ++i) io_.out << side << '\t' << EntryKind(list, i) << '\t' << list->text(i) << '\n';
    }
    io_.out.flush();
    return failures == 0 ? kExitSent : kExitFailure;
  }

  int transfer() {
    const bool to_sql = c_.action == CommandLine::ToSqlServer;
    readCatalogs();
    // The source side follows the direction: Access for sending to SQL Server, SQL Server for
    // sending to Access.
    ObjectList& source = to_sql ? list1_ : list2_;
    int failures = env_.headlessDialogs().errors;
    QStringList found;
    for (const QString& name : c_.names) {
      // A name that is not found is reported, logged and counted; the names that were found are
      // still sent.
      if (!SelectEntry(source, name)) {
        console_.line(QStringLiteral("error: ") +
                      (to_sql ? QStringLiteral("the Access file has no table or query named ")
                              : QStringLiteral("SQL Server has no table or view named ")) +
                      name);
        log_.error(QStringLiteral("selection"), QStringLiteral("not found: ") + name);
        ++failures;
        continue;
      }
      // An Access table takes a SQL Server object's own name, without its
      // schema; the verification reads the object from its schema.
      const ObjectEntry& entry = source.at(source.currentRow());
      found << (to_sql ? entry.text() : entry.name);
      // Only for sending to Access: the map gives verify() each Access table's schema-qualified
      // source.
      if (!to_sql) source_names_[entry.name] = SqlServerObjectName(entry);
    }
    // --check-only returns before anything is changed.
    if (c_.has("--check-only")) return checkOnly(to_sql, source, failures);
    // The report is not used to stop the transfer; it is skipped with --no-check or when no name
    // was found.
    if (!c_.has("--no-check") && !found.isEmpty()) preflight(to_sql, source);
    console_.line((to_sql ? QStringLiteral("Sending to SQL Server: ") : QStringLiteral("Sending to Access: ")) +
                  found.join(QStringLiteral(", ")));

    monitor_.interval = io_.progress_interval;
    // The io hook sees every update; the overwritten console line appears only on a terminal.
    monitor_.onProgress = [this](const ProgressView& v) {
      if (io_.on_progress) io_.on_progress(v);
      if (console_.terminal()) console_.progress(ProgressLine(v));
    };
    monitor_.onTableDone = [this](const TableReport& t) {
      log_.table(t);
      QString line = t.name + QStringLiteral(": ") + OutcomeText(t.outcome);
      // The row count is left out for views and for any outcome other than Sent.
      if (t.outcome == TableOutcome::Sent && t.kind != QLatin1String("VIEW"))
        line += QStringLiteral(", %1 rows").arg(t.rows_written);
      if (t.rows_refused > 0) line += QStringLiteral(", %1 refused").arg(t.rows_refused);
      console_.line(line);
    };
    monitor_.beginRun(to_sql ? QStringLiteral("to SQL Server") : QStringLiteral("to Access"),
                      static_cast<int>(found.size()),
                      found.size() > 1 ? CountSelectedRows(env_, *logins_, to_sql, source) : -1);
    // A signal during the check leaves every found name reported as not started.
    if (!found.isEmpty() && !monitor_.cancelRequested()) {
      const int before = env_.headlessDialogs().errors;
      WindowParts parts{env_, *logins_};
      parts.list1 = &list1_;
      parts.list2 = &list2_;
      parts.monitor = &monitor_;
      // --queries translates only with the value "translate"; any other value keeps Access SQL.
      // --no-keys always wins over the saved keys box.
      parts.translate_queries =
          c_.has("--queries") ? c_.value("--queries").toLower() == QLatin1String("translate")
                              : StoredBoxTicked(ReadSetting(env_, keys::kTranslateQueries, QStringLiteral("1")));
      parts.keep_keys = !c_.has("--no-keys") && StoredBoxTicked(ReadSetting(env_, keys::kKeepKeys, QStringLiteral("1")));
      // Without a terminal, a plain line every tenth of a table.
      int last_reported = 0;
      // For example, reports of 0, 5, 12, 19, 23 and 100 print lines at 12, 23 and 100: 0 resets
      // the mark, 19 is under 12+10, and 100 always prints.
      parts.progress = [&](int percent) {
        if (console_.terminal()) return;
        if (percent == 0) last_reported = 0;
        if (percent != 0 && (percent == 100 || percent >= last_reported + 10)) {
          last_reported = percent;
          console_.progress(QStringLiteral("%1% ").arg(percent) + ProgressLine(monitor_.view()));
        }
      };
      if (to_sql) SendTablesToSqlServer(parts);
      else SendTablesToAccess(parts);
      // Only errors raised during the send are added.
      failures += env_.headlessDialogs().errors - before;
    } else if (monitor_.cancelRequested()) {
      for (const QString& name : found) monitor_.notStarted(name, kKindTable);
    }
    monitor_.endRun();
    // The progress line is cleared before the summary is printed.
    console_.clearProgress();
    TransferSummary& summary = monitor_.summary();
    // Every name found must have a report; one without was lost on the way.
    for (const QString& name : found)
      if (!summary.find(name)) {
        console_.line(QStringLiteral("error: ") + name + QStringLiteral(" was not sent"));
        ++failures;
      }

    // Verification is skipped after a cancelled transfer and with --no-verify.
    if (!c_.has("--no-verify") && !summary.cancelled) verify(to_sql);
    log_.summary(summary);

    // Cancellation outranks failures, which outrank verification differences.
    int code = kExitSent;
    if (summary.cancelled || summary.verification_cancelled) code = kExitCancelled;
    else if (failures > 0 || summary.anyFailed()) code = kExitFailure;
    else if (summary.anyDiffers()) code = kExitMismatch;

    if (c_.has("--json")) {
      io_.out << SummaryJson(summary, code);
      io_.out.flush();
    } else {
      console_.line(SummaryText(summary).trimmed());
    }
    static const char* const kLast[] = {"Done.", "Finished with errors.", "", "Verification found differences.",
                                        "Cancelled."};
    // The exit code indexes kLast, so every code returned here must lie in 0 to 4; index 2 prints
    // an empty line.
    console_.line(QString::fromLatin1(kLast[code]));
    return code;
  }

  // The pre-flight check of the selected tables with the type maps' types.
  // A run without windows has no one to ask: the findings are printed and
  // logged, and the transfer goes on (--check-only stops here instead).
  PreflightReport preflight(bool to_sql, const ObjectList& source) {
    console_.line(QStringLiteral("Checking the values against the target types ..."));
    // The monitor's flag lets a signal skip the rest of the check.
    PreflightReport report = CheckSelection(env_, *logins_, to_sql, source, monitor_.cancelFlag());
    const QString text = PreflightText(report);
    log_.write(QStringLiteral("pre-flight check: %1 tables, %2 values the target types cannot hold, %3 s")
                   .arg(report.tables_checked)
                   .arg(report.offending())
                   .arg(report.seconds, 0, 'f', 2));
    if (!text.isEmpty()) {
      log_.write(text);
      console_.line(OneLine(text));
    }
    return report;
  }

  // --check-only: the report on stdout; 0 when every value fits, 1
  // otherwise (or when a table could not be checked). Nothing is changed.
  int checkOnly(bool to_sql, const ObjectList& source, int failures) {
    console_.line(QStringLiteral("Checking the values against the target types ..."));
    const PreflightReport report = CheckSelection(env_, *logins_, to_sql, source, monitor_.cancelFlag());
    // A check that failed as a whole or for one table counts as unchecked and fails the run, even
    // when no offending value was found.
    bool unchecked = !report.error.isEmpty();
    for (const PreflightTable& t : report.tables) unchecked |= !t.error.isEmpty();
    const int code = failures == 0 && report.clean() && !unchecked ? kExitSent : kExitFailure;
    log_.write(QStringLiteral("pre-flight check only: %1 tables, %2 values the target types cannot hold")
                   .arg(report.tables_checked)
                   .arg(report.offending()));
    if (!report.clean() || unchecked) log_.write(PreflightText(report));
    if (c_.has("--json")) {
      QJsonObject json = PreflightJson(report);
      // The JSON report carries the exit code as well.
      json["exit_code"] = code;
      io_.out << QJsonDocument(json).toJson(QJsonDocument::Indented);
    } else if (report.clean() && !unchecked) {
      io_.out << QStringLiteral("Every value fits its target type (%1 tables checked).\n").arg(report.tables_checked);
    } else {
      io_.out << OneLine(PreflightText(report)) << '\n';
    }
    io_.out.flush();
    return code;
  }

  // Compares every table sent with its source and names those that differ.
  void verify(bool to_sql) {
    TransferSummary& summary = monitor_.summary();
    // Only Sent tables are compared; views and tables that were not sent are never verified.
    const bool any = std::any_of(summary.tables.begin(), summary.tables.end(), [](const TableReport& t) {
      return t.outcome == TableOutcome::Sent && t.kind == kKindTable;
    });
    if (!any) return;
    // The io hook runs just before the comparison, and only when there is something to compare.
    if (io_.before_verify) io_.before_verify();
    console_.line(QStringLiteral("Verifying ..."));
    // source_names_ is filled only when sending to Access.
    VerifySentTables(env_, *logins_, to_sql, summary, source_names_, monitor_.cancelFlag());
    for (const TableReport& t : summary.tables)
      if (t.check.result == TableCheck::Differs || t.check.result == TableCheck::Failed)
        console_.line(t.name + QStringLiteral(": ") +
                      (t.check.result == TableCheck::Differs ? QStringLiteral("differs from its source: ")
                                                             : QStringLiteral("could not be verified: ")) +
                      t.check.text);
  }

  const CommandLine& c_;
  HeadlessIo& io_;
  Console console_;
  RunLog log_;
  HeadlessEnv env_;
  TransferMonitor monitor_;
  std::unique_ptr<FixedLoginFields> logins_;
  ObjectList list1_, list2_;
  QMap<QString, QString> source_names_;  // Access table -> its SQL Server source, "[schema].[name]"
};

}  // namespace

int RunHeadless(const QStringList& arguments, Env& env, HeadlessIo& io) {
  // arguments[0] is the program name and is dropped before parsing.
  const CommandLine c = ParseCommandLine(arguments.mid(1));
  // Help succeeds before any login, log or catalog is touched.
  if (c.action == CommandLine::Help) {
    io.out << CommandLineHelp();
    io.out.flush();
    return kExitSent;
  }
  // A parse problem prints the usage text and returns the usage code.
  if (!c.problem.isEmpty()) {
    io.err << "ferrolink: " << c.problem << '\n' << CommandLineUsage() << "(ferrolink --help lists every option)\n";
    io.err.flush();
    return kExitUsage;
  }
  Run run(c, env, io);
  return run.run(arguments);
}

// Standard output goes into a local string and is discarded, so only stderr is kept.
int RunHeadless(const QStringList& arguments, Env& env, QTextStream& err) {
  QString ignored;
  QTextStream out(&ignored);
  HeadlessIo io{out, err};
  return RunHeadless(arguments, env, io);
}

int RunHeadless(const QStringList& arguments) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  HeadlessIo io{out, err};
  // Terminal detection looks at stderr, where progress is written, not at stdout.
  io.terminal = ::isatty(STDERR_FILENO) == 1;
  return RunHeadless(arguments, DefaultEnv(), io);
}

}  // namespace ferrolink
