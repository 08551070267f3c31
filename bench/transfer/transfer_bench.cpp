// Transfer speed and memory: one generated table of N rows (default a
// million) sent SQL Server -> Access and back Access -> SQL Server through
// the same code as the two buttons, against the TDS test server and the
// Access engine. Prints rows/s per direction and the process's peak memory;
// run it with 100000 and with 1000000 rows to compare the peaks. Then each
// direction again as the command line runs it, with progress figures, the
// cancel check and the transfer log, and the verification's own cost: the
// overhead of the first should stay under 10%.
//
//   build/bench_transfer [rows]
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "shell/kit/object_kinds.h"
#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "platform/env.h"
#include "tests/support/tds_test_server.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/progress.h"
#include "transfer/run_log.h"
#include "transfer/sqlserver_to_access.h"
#include "transfer/verification.h"

namespace {

using namespace ferrolink;

class BenchDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString&, MessageIcon) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    ++messages;
  }
  bool askYesNo(const QString&, const QString&, MessageIcon) override { return true; }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  QString openFile(const QString&, const QString&) override { return {}; }
  int messages = 0;
};

class NoSettings final : public SettingsStore {
 public:
  QString read(const QString&, const QString&, const QString&, const QString& fallback) override { return fallback; }
  void save(const QString&, const QString&, const QString&, const QString&) override {}
};

class NoShell final : public SystemShell {
 public:
  void open(const QString&) override {}
};

class Events final : public UiEvents {
 public:
  void processPendingEvents() override {
    ++pumps;
    QCoreApplication::processEvents();
  }
  void setBusy(QWidget*, bool) override {}
  bool isBusy(QWidget*) const override { return false; }
  long pumps = 0;
};

class BenchEnv final : public Env {
 public:
  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return settings_; }
  SystemShell& shell() override { return shell_; }
  UiEvents& events() override { return events_; }
  QString programFolder() override { return QString(); }
  std::unique_ptr<data::Connection> newConnection() override {
    auto c = Env::newConnection();
    return log ? LoggedConnection(std::move(c), *log) : std::move(c);
  }
  RunLog* log = nullptr;  // set: connections write to the transfer log
  BenchDialogs dialogs_;
  NoSettings settings_;
  NoShell shell_;
  Events events_;
};

// Peak resident set of this process so far, in MiB (VmHWM).
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;

  testing::TdsTestServer::Options options;
  options.password = "Secret1";
  testing::TdsTestServer server(options);
  QTemporaryDir dir;
  const QString mdb = dir.filePath("bench.mdb");
  QFile::copy(QStringLiteral(FERROLINK_SHARED_DATA "/templates/empty2003.mdb"), mdb);
  QFile::setPermissions(mdb, QFile::ReadOwner | QFile::WriteOwner);
  FixedLoginFields logins({QString::fromStdString(server.host()), QString::number(server.port()),
                           QString::fromStdString(server.user()), QString::fromStdString(server.password()),
                           QStringLiteral("master"), false},
                          {mdb, QString()});

  // The source table on the server, filled through the bulk path.
  auto t0 = std::chrono::steady_clock::now();
  {
    auto c = data::NewConnection();
    c->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
    c->execute("CREATE TABLE [Big] (ID INT, Name NVARCHAR(50), Amount FLOAT, Created DATETIME)");
    auto bulk = c->bulkInsert("Big", {"ID", "Name", "Amount", "Created"});
    for (long i = 0; i < rows; ++i)
      bulk->addRow({data::Value{int64_t{i}}, data::Value{"name " + std::to_string(i)}, data::Value{i * 0.25},
                    data::Value{data::DateTime{2020, 1, uint8_t(1 + i % 28), uint8_t(i % 24)}}});
    bulk->finish();
    c->close();
  }
  std::printf("setup: %ld rows on the server in %.1f s (peak %.1f MiB so far)\n", rows, Seconds(t0), PeakMiB());

  // Reading alone, to tell the reader's memory from the writer's.
  t0 = std::chrono::steady_clock::now();
  {
    auto c = data::NewConnection();
    c->setCursorLocation(data::kCursorClient);
    c->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
    auto rs = c->openRecordset("SELECT * FROM [Big]");
    long seen = 0;
    for (; !rs->eof(); rs->moveNext()) ++seen;
    std::printf("read alone: %ld rows from the server in %.1f s (peak %.1f MiB so far)\n", seen, Seconds(t0),
                PeakMiB());
  }

  BenchEnv env;
  ObjectList objects1, objects2;
  ObjectList* list1 = &objects1;
  ObjectList* list2 = &objects2;
  WindowParts parts{env, logins};
  parts.list1 = list1;
  parts.list2 = list2;

  list2->setSelected(AppendEntry(list2, "Big", kKindTable), true);
  list2->setCurrentRow(0);
  t0 = std::chrono::steady_clock::now();
  SendTablesToAccess(parts);
  const double to_access = Seconds(t0);
  std::printf("SQL Server -> Access: %ld rows in %.1f s = %.0f rows/s (peak %.1f MiB so far)\n", rows, to_access,
              rows / to_access, PeakMiB());

  // And back: the Access table to a new name on the server.
  list1->clear();
  list2->clear();
  list1->setSelected(AppendEntry(list1, "Big", kKindTable), true);
  list1->setCurrentRow(0);
  {
    auto c = data::NewConnection();
    c->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
    c->execute("DROP TABLE [Big]");
    c->close();
  }
  t0 = std::chrono::steady_clock::now();
  SendTablesToSqlServer(parts);
  const double to_sql = Seconds(t0);
  std::printf("Access -> SQL Server: %ld rows in %.1f s = %.0f rows/s\n", rows, to_sql, rows / to_sql);
  std::printf("peak memory: %.1f MiB; window event pumps: %ld; messages: %d\n", PeakMiB(), env.events_.pumps,
              env.dialogs_.messages);

  // As a command-line run works: a monitor with progress lines (formatted,
  // not printed) and the cancel check on every row, and the transfer log.
  RunLog log(dir.filePath("state/transfers.log"));
  log.open();
  env.log = &log;
  TransferMonitor monitor;
  long lines = 0;
  monitor.onProgress = [&lines](const ProgressView& v) { lines += ProgressLine(v).size() > 0; };
  parts.monitor = &monitor;
  auto run = [&](const char* statement, data::Connection& on, auto&& transfer, ObjectList* source, double plain,
                 const char* what) {
    on.execute(statement);
    list1->clear();
    list2->clear();
    source->setSelected(AppendEntry(source, "Big", kKindTable), true);
    source->setCurrentRow(0);
    monitor.beginRun(QStringLiteral("bench"), 1);
    const auto start = std::chrono::steady_clock::now();
    transfer(parts);
    const double seconds = Seconds(start);
    std::printf("%s with progress, cancel check and log: %ld rows in %.1f s = %.0f rows/s (%+.1f%% time)\n", what,
                rows, seconds, rows / seconds, (seconds / plain - 1) * 100);
  };
  auto access = data::NewConnection();
  access->open(AccessConnectionString(logins.accessSource()).toStdString());
  auto sql = data::NewConnection();
  sql->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
  // The server's Big now holds the Access copy; it is the source again.
  run("DROP TABLE [Big]", *access, SendTablesToAccess, list2, to_access, "SQL Server -> Access");
  auto verify = [&](data::Connection& source, data::Connection& target, const char* what, double plain) {
    const TableCheck check = CompareTables(source, QStringLiteral("SELECT * FROM [Big]"), target,
                                           QStringLiteral("SELECT * FROM [Big]"));
    std::printf("verification %s: %s in %.1f s (%.0f%% of the copy's time)%s%s\n", what,
                check.result == TableCheck::Matched ? "equal" : "NOT EQUAL", check.seconds,
                check.seconds / plain * 100, check.text.isEmpty() ? "" : ": ", qPrintable(check.text));
  };
  verify(*sql, *access, "SQL Server -> Access", to_access);
  run("DROP TABLE [Big]", *sql, SendTablesToSqlServer, list1, to_sql, "Access -> SQL Server");
  verify(*access, *sql, "Access -> SQL Server", to_sql);
  std::printf("progress lines formatted: %ld; log: %lld bytes\n", lines,
              static_cast<long long>(QFile(log.path()).size()));
  return env.dialogs_.messages == 0 ? 0 : 1;
}
