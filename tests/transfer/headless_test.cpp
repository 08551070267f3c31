// Command-line transfers over fake back ends: options, saved login, password
// sources, "--", help and list, the overwrite answer, messages on stderr,
// the JSON summary, the transfer log and the exit status. The runs against
// the real back ends (verification, cancel) are in
// headless_end_to_end_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "shell/kit/settings_keys.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"
#include "transfer/command_line.h"
#include "transfer/headless.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

// Each test gets a fresh temporary directory holding the Access file, plus fake back ends. The
// Access side holds one table, Customers, with the single row ID 7. The server side holds one
// table, Orders, with the single row ID 1. Tests in either direction therefore have exactly one
// row to send.
class Headless : public ::testing::Test {
 protected:
  Headless() {
    mdb = dir.filePath("db.mdb");
    // The file has to exist: a run given a path with no file behind it exits 1 with "there is no
    // Access file", as ListPrintsBothSidesAsLinesOrJson shows.
    WriteFile(mdb);
    env.access.addTable("Customers", {MakeField("ID", ado::kInteger)}, Rows{{Value{int64_t{7}}}});
    env.sql_server.addTable("Orders", {MakeField("ID", ado::kInteger)}, Rows{{Value{int64_t{1}}}});
  }
  // The fakes keep what arrives apart from what they hold, so runs over
  // them skip the verification unless a test asks for it.
  int run(QStringList args, bool verify = false) {
    // The program name fills the argv[0] slot.
    args.prepend("ferrolink");
    // Inserting at index 1 puts --no-verify right after the program name, ahead of any "--" a test
    // passes. Placed after the "--", it would be read as a table name.
    if (!verify) args.insert(1, "--no-verify");
    // Only out is reset here, so err collects across runs; a test that checks one run's messages
    // clears err itself first.
    out.clear();
    QTextStream out_stream(&out), err_stream(&err);
    HeadlessIo io{out_stream, err_stream};
    // Names are looked up only in the test's map, so nothing from the real process environment
    // reaches a run; an unset name yields an empty string.
    io.environment = [this](const char* name) { return environment.value(QLatin1String(name)); };
    io.log_path = logPath();
    // The terminal flag decides between the rewritten progress line and plain progress lines.
    io.terminal = terminal;
    // A zero interval lets each progress report through, so the progress lines the tests look for
    // appear even for a one-row table.
    io.progress_interval = std::chrono::milliseconds(0);
    return RunHeadless(args, env, io);
  }
  // The state/ferrolink directory does not exist beforehand. ACommandLineItCannotReadIsAUsageError
  // checks that a usage error leaves no log file. The log test checks the directory's mode, so a
  // run creates it.
  QString logPath() const { return dir.filePath("state/ferrolink/transfers.log"); }
  QString log() const {
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Writes the bytes as given, line endings included, and returns the path for a --password-file
  // style option.
  QString writePasswordFile(const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    WriteFile(path, content);
    return path;
  }
  QTemporaryDir dir;
  QString mdb, out, err;
  QMap<QString, QString> environment;
  bool terminal = false;
  TestEnv env{Backends::Fake};
};

// Every login part comes from the options; the server and port join as "h,1" in the connection
// string.
TEST_F(Headless, SendsToSqlServerWithTheOptionsLogin) {
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--server", "h", "--port", "1", "--user", "u", "--password", "p",
                 "--database", "d", "--access-file", mdb}),
            0)
      << err.toStdString();
  EXPECT_EQ(env.sql_server.connectionStrings().back(), "Driver={SQL Server};Server=h,1;Database=d;Uid=u;Pwd=p;");
  // The table is created with an extra leading tempid0 INT NOT NULL column ahead of the copied ID
  // column.
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT)"));
  EXPECT_EQ(env.sql_server.inserted["Customers"].size(), 1u);
  EXPECT_TRUE(err.contains("100%"));
  EXPECT_TRUE(err.contains("Customers: sent, 1 rows read, 1 written, 0 refused")) << err.toStdString();
  EXPECT_TRUE(err.endsWith("Done.\n"));
}

// On a terminal the progress is one line rewritten in place and cleared
// before any other line; elsewhere it comes as plain lines.
TEST_F(Headless, ProgressIsOneUpdatingLineOnATerminal) {
  // "\r" returns to the line start and "\x1b[K" clears to its end. This lets the line be rewritten
  // in place and wiped before the final "sent" line; no percentage is shown in this mode.
  terminal = true;
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb}), 0);
  EXPECT_TRUE(err.contains("\rCustomers: 1 of 1 rows\x1b[K")) << err.toStdString();
  EXPECT_TRUE(err.contains("\r\x1b[KCustomers: sent, 1 rows\n"));
  EXPECT_FALSE(err.contains("100%"));
  terminal = false;
  err.clear();
  // The first run left Customers on the fake server, so this run needs --overwrite yes to send
  // again.
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--overwrite", "yes"}), 0);
  EXPECT_FALSE(err.contains("\x1b"));
  EXPECT_TRUE(err.contains("  100% Customers: 1 of 1 rows\n")) << err.toStdString();
}

// Every login part comes from the saved settings, the Access file included, so no login options
// are passed. With the local connection set, Uid and Pwd stay empty.
TEST_F(Headless, SendsToAccessWithTheSavedLogin) {
  auto& settings = dynamic_cast<MemorySettings&>(env.settings());
  settings.put(keys::kServer, "saved");
  settings.put(keys::kLocalConnection, "1");
  settings.put(keys::kAccessFile, mdb);
  EXPECT_EQ(run({"--to-access", "Orders"}), 0) << err.toStdString();
  EXPECT_EQ(env.sql_server.connectionStrings().back(), "Driver={SQL Server};Server=saved;Database=;Uid=;Pwd=;");
  EXPECT_TRUE(env.access.logged("CREATE TABLE `Orders`([ID] INT);"));
}

TEST_F(Headless, OverwriteAnswerComesFromTheOption) {
  // Customers already exists on the server, so the overwrite question arises. Without --overwrite
  // the answer printed is "no", and no CREATE is issued.
  env.sql_server.addTable("Customers", {MakeField("ID", ado::kInteger)});
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb}), 0);
  EXPECT_TRUE(env.sql_server.statementsStartingWith("CREATE").empty());
  EXPECT_TRUE(err.contains("Would you like to overwrite Customers? no"));
  EXPECT_TRUE(err.contains("Customers: not overwritten"));
  err.clear();
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--overwrite", "yes"}), 0);
  EXPECT_TRUE(env.sql_server.logged("DROP TABLE [Customers]"));
}

// The Access schema declares ID as primary key. With --no-keys the table is still created, but no
// ALTER TABLE ... ADD follows for the key.
TEST_F(Headless, NoKeysSendsColumnsAndRowsOnly) {
  data::TableSchema keyed;
  keyed.table = "Customers";
  keyed.primary_key = {{"ID", false}};
  keyed.columns = {{"ID", false, "", std::nullopt, false}};
  env.access.table_schemas["Customers"] = keyed;
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--no-keys"}), 0) << err.toStdString();
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT)"));
  EXPECT_TRUE(env.sql_server.statementsStartingWith("ALTER TABLE [Customers] ADD").empty());
}

// Failures during a run exit with 1, unlike usage errors which exit with 2. The three cases are: a
// failing server statement, a missing source table, and a failing Access statement whose text is
// echoed after "sql:".
TEST_F(Headless, FailuresGiveANonZeroStatusAndTheErrorText) {
  env.sql_server.failStatementsContaining("CREATE TABLE");
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("error: Fake failure: CREATE TABLE [Customers]"));
  err.clear();
  EXPECT_EQ(run({"--to-access", "Nope", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("SQL Server has no table or view named Nope"));
  env.access.failStatementsContaining("CREATE TABLE");
  err.clear();
  EXPECT_EQ(run({"--to-access", "Orders", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("sql: CREATE TABLE `Orders`([ID] INT);")) << err.toStdString();
}

// An --encrypt value is taken case-insensitively, so "Off" becomes "off". Trust defaults to "no"
// unless --trust-server-certificate is given. With no options, the saved choice is used.
TEST_F(Headless, EncryptionComesFromTheOptionsElseFromTheSavedChoice) {
  const std::string login = "Driver={SQL Server};Server=h,1;Database=;Uid=;Pwd=;";
  EXPECT_EQ(run({"--to-access", "Orders", "--server", "h", "--port", "1", "--access-file", mdb, "--encrypt",
                 "require"}),
            0)
      << err.toStdString();
  // with --encrypt the certificate is checked unless the option says to trust it
  EXPECT_EQ(env.sql_server.connectionStrings().back(), login + "Encrypt=require;TrustServerCertificate=no;");
  EXPECT_EQ(run({"--to-access", "Orders", "--server", "h", "--port", "1", "--access-file", mdb, "--encrypt", "Off",
                 "--trust-server-certificate", "--overwrite", "yes"}),
            0)
      << err.toStdString();
  EXPECT_EQ(env.sql_server.connectionStrings().back(), login + "Encrypt=off;TrustServerCertificate=yes;");
  auto& settings = dynamic_cast<MemorySettings&>(env.settings());
  settings.put(keys::kEncrypt, "require");
  settings.put(keys::kTrustServerCertificate, "0");
  EXPECT_EQ(run({"--to-access", "Orders", "--server", "h", "--port", "1", "--access-file", mdb, "--overwrite", "yes"}),
            0);
  EXPECT_EQ(env.sql_server.connectionStrings().back(), login + "Encrypt=require;TrustServerCertificate=no;");
  // An unknown --encrypt value is rejected as a usage error before any connection, so no Access
  // file is needed.
  EXPECT_EQ(run({"--to-access", "T", "--encrypt", "sometimes"}), 2);
  EXPECT_TRUE(err.contains("--encrypt takes off, request or require"));
}

// The cases are: no table name, a bad overwrite answer, an unknown option, both directions,
// --password-file without a value, two password sources, --list with a name, and --json with a
// value. Each exits 2 with the usage line, before any connection or log file.
TEST_F(Headless, ACommandLineItCannotReadIsAUsageError) {
  for (const QStringList& args :
       {QStringList{"--to-access"}, {"--to-access", "T", "--overwrite", "maybe"}, {"--to-access", "T", "--bogus"},
        {"--to-access", "T", "--to-sqlserver"}, {"--to-access", "T", "--password-file"},
        {"--to-access", "T", "--password", "p", "--password-file", "f"}, {"--list", "T"},
        {"--to-access", "T", "--json=yes"}}) {
    err.clear();
    EXPECT_EQ(run(args), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(err.contains("usage: ferrolink")) << err.toStdString();
  }
  EXPECT_TRUE(env.sql_server.connectionStrings().empty());
  EXPECT_FALSE(QFileInfo::exists(logPath()));
}

// After "--" every argument is a name, even "--" itself. WantsHeadlessRun is true only when a
// direction option comes before the "--".
TEST_F(Headless, DoubleDashEndsTheOptionsSoANameMayLookLikeOne) {
  env.access.addTable("--x", {MakeField("ID", ado::kInteger)}, Rows{{Value{int64_t{1}}}});
  EXPECT_EQ(run({"--to-sqlserver", "--access-file", mdb, "--", "--x"}), 0) << err.toStdString();
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [--x]( [tempid0] INT NOT NULL,[ID] INT)"));
  EXPECT_EQ(ParseCommandLine({"--to-access", "--", "--to-sqlserver", "--"}).names,
            (QStringList{"--to-sqlserver", "--"}));
  EXPECT_TRUE(WantsHeadlessRun({"--to-access", "--", "T"}));
  EXPECT_FALSE(WantsHeadlessRun({"--", "--to-access"}));
}

// Passwords need not be arguments: a file's first line or the environment
// gives them, an option before the environment before the saved login.
TEST_F(Headless, PasswordsComeFromFilesOrTheEnvironment) {
  // The saved password is the fallback. The environment overrides it, and the file options
  // override the environment; only the file's first line counts, without its CRLF.
  auto& settings = dynamic_cast<MemorySettings&>(env.settings());
  settings.put(keys::kPassword, "saved-pw");
  settings.put(keys::kAccessFile, mdb);
  auto pwd = [&] { return QString::fromStdString(env.sql_server.connectionStrings().back()).section("Pwd=", 1); };
  auto access_string = [&] { return QString::fromStdString(env.access.connectionStrings().back()); };

  EXPECT_EQ(run({"--to-access", "Orders"}), 0);
  EXPECT_EQ(pwd(), "saved-pw;");
  environment["FERROLINK_PASSWORD"] = "env-pw";
  environment["FERROLINK_ACCESS_PASSWORD"] = "env-db-pw";
  EXPECT_EQ(run({"--to-access", "Orders", "--overwrite", "yes"}), 0);
  EXPECT_EQ(pwd(), "env-pw;");
  EXPECT_TRUE(access_string().contains("env-db-pw"));
  const QString sql_file = writePasswordFile("sql.pw", "file pw; with spaces\r\nsecond line\n");
  const QString access_file = writePasswordFile("access.pw", "file-db-pw");
  EXPECT_EQ(run({"--to-access", "Orders", "--overwrite", "yes", "--password-file", sql_file,
                 "--access-password-file=" + access_file}),
            0)
      << err.toStdString();
  // A password holding ";" may be wrapped in braces in the connection string, so either form is
  // accepted.
  EXPECT_TRUE(pwd().startsWith("{file pw; with spaces}") || pwd().startsWith("file pw; with spaces"))
      << pwd().toStdString();
  EXPECT_TRUE(access_string().contains("file-db-pw"));

  err.clear();
  // An unreadable password file is a usage error, exit 2.
  EXPECT_EQ(run({"--to-access", "Orders", "--password-file", dir.filePath("missing.pw")}), 2);
  EXPECT_TRUE(err.contains("cannot read the password file")) << err.toStdString();
}

// Help goes to stdout with exit 0 and opens no connection. It names the password variables and the
// exit codes 3 and 4.
TEST_F(Headless, HelpListsTheOptionsEnvironmentAndExitCodes) {
  EXPECT_EQ(run({"--help"}), 0);
  for (const char* piece : {"--to-sqlserver", "--list", "--password-file", "--access-password-file", "--no-verify",
                            "--json", "FERROLINK_PASSWORD", "FERROLINK_ACCESS_PASSWORD", "3  verification",
                            "4  cancelled"})
    EXPECT_TRUE(out.contains(piece)) << piece;
  EXPECT_TRUE(env.sql_server.connectionStrings().empty());
}

// Each line reads side, kind and name, separated by tabs. The Access side lists both the Customers
// table and the Big Orders view, hence two JSON entries.
TEST_F(Headless, ListPrintsBothSidesAsLinesOrJson) {
  env.access.queries["Big Orders"] = "SELECT 1;";
  env.access.views.push_back("Big Orders");
  EXPECT_EQ(run({"--list", "--access-file", mdb}), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("Access\tTABLE\tCustomers\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("Access\tVIEW\tBig Orders\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("SQL Server\tTABLE\tOrders\n"));
  EXPECT_EQ(run({"--list", "--json", "--access-file", mdb}), 0);
  const QJsonObject list = QJsonDocument::fromJson(out.toUtf8()).object();
  EXPECT_EQ(list["sqlserver"].toArray().at(0).toObject()["name"].toString(), "Orders");
  EXPECT_EQ(list["access"].toArray().size(), 2);
  // A missing Access file is a run failure, exit 1, not a usage error.
  EXPECT_EQ(run({"--list", "--access-file", dir.filePath("missing.mdb")}), 1);
  EXPECT_TRUE(err.contains("error: there is no Access file ")) << err.toStdString();
}

TEST_F(Headless, JsonSummaryOnStdout) {
  env.sql_server.addTable("Customers", {MakeField("ID", ado::kInteger)});
  // Customers exists and no overwrite was asked, so it ends "not overwritten". Nope has no table
  // behind it, so the run exits 1. Only the one table appears in the summary's tables array.
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "Nope", "--json", "--access-file", mdb}), 1);
  const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
  EXPECT_EQ(summary["exit_code"].toInt(), 1);
  EXPECT_EQ(summary["direction"].toString(), "to SQL Server");
  ASSERT_EQ(summary["tables"].toArray().size(), 1);
  EXPECT_EQ(summary["tables"].toArray().at(0).toObject()["outcome"].toString(), "not overwritten");

  // Now overwritten, the table reports "sent" with one row written and the chosen type "ID INT".
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--json", "--overwrite", "yes", "--access-file", mdb}), 0);
  const QJsonObject table = QJsonDocument::fromJson(out.toUtf8()).object()["tables"].toArray().at(0).toObject();
  EXPECT_EQ(table["outcome"].toString(), "sent");
  EXPECT_EQ(table["rows_written"].toInt(), 1);
  EXPECT_EQ(table["types"].toArray().at(0).toString(), "ID INT");
}

// The log keeps what was sent and how it ended, in a private file, and
// never a password, however the password was given.
TEST_F(Headless, TheLogHoldsStatementsFiguresAndErrorsButNoPassword) {
  // Three password sources are used across two runs: the environment for Access, an inline option,
  // and a file. The second run fails at ALTER TABLE, so the log also gets an error line, a
  // "failed" outcome and "exit 1".
  environment["FERROLINK_ACCESS_PASSWORD"] = "Access-Secret-1";
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--password", "Inline-Secret-2"}), 0);
  env.sql_server.failStatementsContaining("ALTER TABLE", "Cannot alter the table.");
  const QString pw_file = writePasswordFile("pw", "File-Secret-3\n");
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--overwrite", "yes", "--access-file", mdb,
                 "--password-file", pw_file}),
            1);
  const QString text = log();
  for (const char* secret : {"Access-Secret-1", "Inline-Secret-2", "File-Secret-3"})
    EXPECT_FALSE(text.contains(secret)) << secret;
  for (const char* piece : {"--password ***", "SQL Server: CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT)",
                            "Access: SELECT * FROM [Customers]", "table Customers: sent, 1 of 1 rows read, 1 written",
                            "error at SQL Server: Cannot alter the table.", "table Customers: failed",
                            "(with a database password)", "exit 1"})
    EXPECT_TRUE(text.contains(piece)) << piece << "\n" << text.toStdString();
  // Returns only the permission bits, or 0 when stat fails. A missing path therefore fails both
  // comparisons: the file must be 0600 and its directory 0700.
  auto mode = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
  };
  EXPECT_EQ(mode(logPath()), 0600u);
  EXPECT_EQ(mode(QFileInfo(logPath()).absolutePath()), 0700u);
}

}  // namespace
}  // namespace ferrolink::testing
