// Transfer speed and memory: one generated table of N rows (default a
// million) sent SQL Server -> Access and back Access -> SQL Server through
// the same code as the two buttons, against the TDS test server and the
// Access engine. Prints rows/s per direction and the process's peak memory;
// run it with 100000 and with 1000000 rows to compare the peaks. Access ->
// SQL Server runs twice, by bulk copy and by the multi-row INSERT path, with
// the test server's CPU time beside each. Then each direction again as the
// command line runs it, with progress figures, the cancel check and the
// transfer log, the pre-flight check's and the verification's own costs:
// together they should stay under 10% of the copy (the verification reads
// both tables once more and is reported on its own). Then one transfer in
// each direction is cancelled half-way, to show how soon it stops and that
// the table in progress is undone. Last, rows the server refuses: the same
// number of rows into a table whose types one row in 10 000 does not fit, by
// bulk copy and by the INSERT path, each refused row handed over with the
// server's text while the others are stored.
//
//   build/bench_transfer [rows [rounds [no-insert-path]]]
//
// rounds (default 3): how often each copy is timed with and without the
// monitor (the best time counts); no-insert-path skips the timing of the
// multi-row INSERT path, which takes long for a million rows.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

#include "shell/kit/object_kinds.h"
#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "platform/env.h"
#include "tests/support/tds_test_server.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/preflight.h"
#include "transfer/progress.h"
#include "transfer/run_log.h"
#include "transfer/sqlserver_to_access.h"
#include "transfer/verification.h"

namespace {

using namespace ferrolink;

// CPU seconds (user + system) of process `pid` so far.
double ServerCpu(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const bool insert_path = !(argc > 3 && std::string(argv[3]) == "no-insert-path");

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
  // A DATETIME column holds no date an Access date cannot: the check has
  // nothing to read.
  // Twice: the first request after the load also waits while the test
  // server writes its data file.
  for (const char* when : {"first", "again"}) {
    const PreflightReport first_check = CheckSelection(env, logins, false, *list2);
    std::printf("pre-flight check of the DATETIME source toward Access (%s): %.3f s, %lld values found\n", when,
                first_check.seconds, static_cast<long long>(first_check.offending()));
  }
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
  // Twice: by bulk copy (what the button does) and by the multi-row INSERT
  // path (bulk copy turned off), each with the server's CPU time.
  double by_path[2] = {0, 0};
  for (const bool bulk_copy : {true, false}) {
    if (!bulk_copy && !insert_path) break;
    data::SetBulkCopyEnabled(bulk_copy);
    list2->clear();
    if (!bulk_copy) {
      auto c = data::NewConnection();
      c->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
      c->execute("DROP TABLE [Big]");
    }
    list1->setSelected(0, true);
    list1->setCurrentRow(0);
    const double server0 = ServerCpu(server.pid());
    t0 = std::chrono::steady_clock::now();
    SendTablesToSqlServer(parts);
    const double to_sql = Seconds(t0);
    const double server_cpu = ServerCpu(server.pid()) - server0;
    by_path[bulk_copy ? 0 : 1] = to_sql;
    std::printf("Access -> SQL Server by %s: %ld rows in %.1f s = %.0f rows/s (server CPU %.1f s, %.0f%% of it)\n",
                bulk_copy ? "bulk copy" : "INSERT path", rows, to_sql, rows / to_sql, server_cpu,
                100.0 * server_cpu / to_sql);
  }
  data::SetBulkCopyEnabled(true);
  if (insert_path)
    std::printf("Access -> SQL Server, bulk copy / INSERT path: %.1fx the rows per second\n", by_path[1] / by_path[0]);
  std::printf("peak memory: %.1f MiB; window event pumps: %ld; messages: %d\n", PeakMiB(), env.events_.pumps,
              env.dialogs_.messages);

  // As a command-line run works: a monitor with progress lines (formatted,
  // not printed) and the cancel check on every row, and the transfer log.
  RunLog log(dir.filePath("state/transfers.log"));
  log.open();
  long lines = 0;
  // Connections live only for one step: the Access engine refuses a file
  // that another connection of this process holds for writing.
  auto access = [&] {
    auto c = data::NewConnection();
    c->open(AccessConnectionString(logins.accessSource()).toStdString());
    return c;
  };
  auto sql = [&] {
    auto c = data::NewConnection();
    c->open(SqlServerConnectionString(logins.sqlServerLogin()).toStdString());
    return c;
  };
  // The copy without and with the monitor and the log, alternately, the
  // best time of each kept: the machine's noise is larger than the
  // difference.
  auto run = [&](const char* statement, auto&& connect, auto&& transfer, ObjectList* source, const char* what) {
    double best_plain = 1e9, best_watched = 1e9;
    for (int round = 0; round < rounds; ++round)
      for (bool watched : {false, true}) {
        connect()->execute(statement);
        list1->clear();
        list2->clear();
        source->setSelected(AppendEntry(source, "Big", kKindTable), true);
        source->setCurrentRow(0);
        TransferMonitor monitor;
        monitor.onProgress = [&lines](const ProgressView& v) { lines += ProgressLine(v).size() > 0; };
        monitor.beginRun(QStringLiteral("bench"), 1);
        parts.monitor = watched ? &monitor : nullptr;
        env.log = watched ? &log : nullptr;
        const auto start = std::chrono::steady_clock::now();
        transfer(parts);
        double& best = watched ? best_watched : best_plain;
        best = std::min(best, Seconds(start));
      }
    std::printf("%s, best of %d: %.0f rows/s plain, %.0f rows/s with progress, cancel check and log (%+.1f%% time)\n",
                what, rounds, rows / best_plain, rows / best_watched, (best_watched / best_plain - 1) * 100);
    return best_plain;
  };
  // The pre-flight check of the table with the type maps' types (what a
  // run does before it changes anything), and with declared types that
  // make every column worth testing (what a customization can ask for):
  // toward Access the server's aggregate query, toward SQL Server the
  // engine's scan.
  auto preflight = [&](bool from_access, double plain) {
    ObjectList source;
    source.setSelected(AppendEntry(&source, "Big", kKindTable), true);
    PreflightReport mapped = CheckSelection(env, logins, from_access, source);
    std::vector<TargetColumn> strict;
    strict.push_back({QStringLiteral("ID"), QStringLiteral("SMALLINT")});
    strict.push_back({QStringLiteral("Name"), QString::fromLatin1(from_access ? "VARCHAR(8)" : "TEXT(8)")});
    strict.push_back({QStringLiteral("Amount"), QStringLiteral("DECIMAL(9,1)")});
    strict.push_back({QStringLiteral("Created"), QStringLiteral("DATETIME")});
    const auto start = std::chrono::steady_clock::now();
    auto c = from_access ? access() : sql();
    const PreflightTable table = CheckTable(*c, !from_access, "Big", "[Big]", strict, AccessTarget::Current);
    const double strict_seconds = Seconds(start);
    int64_t found = 0;
    for (const PreflightFinding& f : table.findings) found += f.count;
    std::printf("pre-flight check %s: %.2f s with the mapped types (%.1f%% of the copy's time, %lld values found); "
                "%.2f s with every column tested (%.1f%%, %lld values found)%s%s\n",
                from_access ? "Access -> SQL Server" : "SQL Server -> Access", mapped.seconds,
                mapped.seconds / plain * 100, static_cast<long long>(mapped.offending()), strict_seconds,
                strict_seconds / plain * 100, static_cast<long long>(found), table.error.isEmpty() ? "" : ": ",
                qPrintable(table.error));
  };
  // Half-way through, a cancel (what the button and Ctrl+C do) of a copy
  // that overwrites the table on the other side: how long it takes to stop
  // and undo the new table, and that the old one is still whole.
  auto cancel = [&](auto&& connect_target, auto&& transfer, ObjectList* source, ObjectList* target,
                    const char* what) {
    list1->clear();
    list2->clear();
    source->setSelected(AppendEntry(source, "Big", kKindTable), true);
    source->setCurrentRow(0);
    AppendEntry(target, "Big", kKindTable);  // "Would you like to overwrite Big?" Yes
    TransferMonitor monitor;
    monitor.interval = std::chrono::milliseconds(0);  // every 256 rows
    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    long views = 0;
    monitor.onProgress = [&](const ProgressView& v) {
      ++views;
      if (v.rows_done >= rows / 2 && !monitor.cancelRequested()) {
        asked = std::chrono::steady_clock::now();
        monitor.requestCancel();
      }
    };
    monitor.beginRun(QStringLiteral("bench"), 1);
    parts.monitor = &monitor;
    env.log = nullptr;
    transfer(parts);
    monitor.endRun();
    const double stop_seconds = Seconds(asked);
    const TableReport* t = monitor.summary().find("Big");
    int64_t old_rows = -1;
    try {
      auto c = connect_target();
      auto rs = c->openRecordset("SELECT * FROM [Big]", data::kCursorStatic, data::kLockReadOnly);
      old_rows = rs->recordCount();
      if (old_rows < 0)
        for (old_rows = 0; !rs->eof(); rs->moveNext()) ++old_rows;
      rs->close();
    } catch (const std::exception&) {
    }
    std::printf("%s cancelled half-way: %ld progress views; stopped and undone %.2f s after the cancel at %lld of %ld "
                "rows; outcome %s; the old table %s (%lld rows)\n",
                what, views, stop_seconds, static_cast<long long>(t ? t->rows_read : -1), rows,
                t ? qPrintable(OutcomeText(t->outcome)) : "none", old_rows == rows ? "is whole" : "IS NOT WHOLE",
                static_cast<long long>(old_rows));
    parts.monitor = nullptr;
  };
  // The server's Big now holds the Access copy; it is the source again.
  const double plain_to_access = run("DROP TABLE [Big]", access, SendTablesToAccess, list2, "SQL Server -> Access");
  auto verify = [&](std::unique_ptr<data::Connection> source, std::unique_ptr<data::Connection> target,
                    const char* what, double plain) {
    const TableCheck check = CompareTables(*source, QStringLiteral("SELECT * FROM [Big]"), *target,
                                           QStringLiteral("SELECT * FROM [Big]"));
    std::printf("verification %s: %s in %.1f s (%.0f%% of the copy's time)%s%s\n", what,
                check.result == TableCheck::Matched ? "equal" : "NOT EQUAL", check.seconds,
                check.seconds / plain * 100, check.text.isEmpty() ? "" : ": ", qPrintable(check.text));
  };
  verify(sql(), access(), "SQL Server -> Access", plain_to_access);
  preflight(false, plain_to_access);
  const double plain_to_sql = run("DROP TABLE [Big]", sql, SendTablesToSqlServer, list1, "Access -> SQL Server");
  verify(access(), sql(), "Access -> SQL Server", plain_to_sql);
  preflight(true, plain_to_sql);
  cancel(access, SendTablesToAccess, list2, list1, "SQL Server -> Access");
  cancel(sql, SendTablesToSqlServer, list1, list2, "Access -> SQL Server");
  std::printf("progress lines formatted: %ld; log: %lld bytes\n", lines,
              static_cast<long long>(QFile(log.path()).size()));

  // Refused rows: one in 10 000 too long for its column, out of range or
  // NULL into NOT NULL; beside them the same rows all clean, without and
  // with a handler for refused rows (the cost of keeping each batch's rows).
  bool refusals_right = true;
  int round = 0;
  for (const bool bulk_copy : {true, false})
    for (const int kind : {0, 1, 2}) {  // clean without a handler, clean with one, with refusals
    double best = 1e9;
    long refused = 0;
    int64_t stored = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
    auto c = sql();
    const std::string table = "Refused" + std::to_string(round++);
    c->execute("CREATE TABLE [" + table + "] (ID INT NOT NULL, Name NVARCHAR(12), Small TINYINT NOT NULL, At DATETIME)");
    auto load = bulk_copy ? c->bulkCopy(table, {"ID", "Name", "Small", "At"})
                          : c->bulkInsert(table, {"ID", "Name", "Small", "At"});
    refused = 0;
    if (kind > 0) load->onRowRefused([&](const std::vector<data::Value>&, const data::DataError&) { ++refused; });
    long bad = 0;
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < rows; ++i) {
      data::Value name{"name " + std::to_string(i)}, small{int64_t{i % 200}};
      if (kind == 2 && i % 10000 == 5000) {
        ++bad;
        if (i % 30000 == 5000) name = data::Value{std::string("a name too long for it")};
        else if (i % 30000 == 15000) small = data::Value{int64_t{300}};
        else small = data::Value{data::Null{}};
      }
      load->addRow({data::Value{int64_t{i}}, name, small,
                    data::Value{data::DateTime{2020, 1, uint8_t(1 + i % 28), uint8_t(i % 24)}}});
    }
    load->finish();
    best = std::min(best, Seconds(t0));
    stored = c->openRecordset("SELECT * FROM [" + table + "]", data::kCursorStatic)->recordCount();
    refusals_right = refusals_right && refused == bad && stored == rows - bad;
    c->execute("DROP TABLE [" + table + "]");
    }
    static const char* const kinds[] = {"clean rows, no handler", "clean rows, handler set", "with refused rows"};
    std::printf("%s by %s, best of 3: %ld rows, %ld refused, %lld stored, in %.1f s = %.0f rows/s\n", kinds[kind],
                bulk_copy ? "bulk copy" : "INSERT path", rows, refused, static_cast<long long>(stored), best,
                rows / best);
  }
  return env.dialogs_.messages == 0 && refusals_right ? 0 : 1;
}
