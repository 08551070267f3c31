// Command-line runs through the real back ends (the Access engine on a copy
// of an empty Access file, the TDS test server through ODBC): a clean copy
// verifies in each direction, a value changed on the server between copy
// and verification is named, and a cancel (SIGINT, as Ctrl+C sends it) in
// each direction leaves both databases as promised: the table in progress
// undone, the tables finished before it kept. The transfer window verifies
// and sums up a click the same way. The pre-flight check finds the values
// the chosen types cannot hold through the engine's scan and the server's
// aggregate query alike, and --check-only and the window act on it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

#include "connect/access_catalog.h"

#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/form2.h"
#include "transfer/headless.h"
#include "transfer/preflight.h"
#include "transfer/progress.h"

namespace ferrolink::testing {
namespace {

using data::Value;

class HeadlessEndToEnd : public EndToEndFixture {
 protected:
  void SetUp() override { prepare("headless"); }

  // Runs the program's command line against the suite's server and the
  // Access copy; the server password comes from the environment.
  int run(QStringList args) {
    const SqlServerLogin login = logins.sqlServerLogin();
    args = QStringList{"ferrolink", "--server", login.server, "--port", login.port, "--user", login.user,
                       "--database", login.database, "--access-file", mdb, "--json"} +
           args;
    out.clear();
    err.clear();
    QTextStream out_stream(&out), err_stream(&err);
    HeadlessIo io{out_stream, err_stream};
    io.environment = [password = login.password](const char* name) {
      return QLatin1String(name) == QLatin1String("FERROLINK_PASSWORD") ? password : QString();
    };
    io.log_path = dir.filePath("state/transfers.log");
    io.progress_interval = std::chrono::milliseconds(0);
    io.on_progress = on_progress;
    io.before_verify = before_verify;
    return RunHeadless(args, env, io);
  }
  QJsonObject summary() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
  QJsonObject table(const QString& name) const {
    for (const QJsonValue& t : summary()["tables"].toArray())
      if (t.toObject()["name"].toString() == name) return t.toObject();
    return QJsonObject();
  }
  // Sends SIGINT, as Ctrl+C does, once the second table begun has reached
  // its `after`-th row; `tables` gets the tables in the order they began.
  void interruptSecondTable(int64_t after) {
    on_progress = [this, after](const ProgressView& v) {
      selection_rows = v.selection_rows_total;
      if (begun.isEmpty() || begun.back() != v.table) begun << v.table;
      if (begun.size() == 2 && v.rows_done >= after && !interrupted) {
        interrupted = true;
        std::raise(SIGINT);
      }
    };
  }
  static void fill(data::Connection& c, const std::string& table, int rows) {
    auto bulk = c.bulkInsert(table, {"ID", "Name"});
    for (int i = 0; i < rows; ++i) bulk->addRow({Value{int64_t{i}}, Value{std::string("row ") + std::to_string(i)}});
    bulk->finish();
  }
  static int64_t count(data::Connection& c, const std::string& table) {
    return static_cast<int64_t>(readAll(c, "SELECT * FROM [" + table + "]").size());
  }
  bool onServer(const std::string& table) {
    auto c = openServer(database);
    for (const auto& row : readAll(*c, "SELECT name FROM sys.tables"))
      if (row[0] == Value{table}) return true;
    return false;
  }
  bool inAccess(const std::string& table) {
    auto c = openAccess();
    auto rs = c->openSchemaTables();
    const int name = rs->fieldIndex("TABLE_NAME");
    for (; !rs->eof(); rs->moveNext())
      if (rs->field(name).value == Value{table}) return true;
    return false;
  }

  QString out, err;
  QStringList begun;
  bool interrupted = false;
  int64_t selection_rows = -2;  // as the last progress view had it
  std::function<void(const ProgressView&)> on_progress;
  std::function<void()> before_verify;
};

TEST_F(HeadlessEndToEnd, CleanCopiesVerifyInBothDirections) {
  runAccess({"CREATE TABLE [Items] ([ID] LONG, [Name] TEXT(50), [Price] CURRENCY, [Day] DATETIME, [Done] YESNO, "
             "[Ratio] DOUBLE)",
             "INSERT INTO [Items] VALUES (1, 'Ann', 12.5, #2013-01-02 10:11:12#, True, 0.1)",
             "INSERT INTO [Items] VALUES (2, 'Bob''s', -3, NULL, False, NULL)",
             "INSERT INTO [Items] VALUES (3, NULL, NULL, #1899-12-30#, False, 1e300)"});
  ASSERT_EQ(run({"--to-sqlserver", "Items"}), kExitSent) << err.toStdString();
  EXPECT_EQ(table("Items")["verification"].toObject()["result"].toString(), "verified") << out.toStdString();
  EXPECT_EQ(table("Items")["rows_written"].toInt(), 3);

  runServer(database, {"CREATE TABLE [Orders] (ID int, Note nvarchar(50), Amount decimal(10,2), D datetime2, "
                       "Flag bit NOT NULL, Big bigint)",
                       "INSERT INTO [Orders] VALUES (1, N'Zoë', 10.25, '2020-02-29 23:59:59', 1, 9007199254740993)",
                       "INSERT INTO [Orders] VALUES (2, NULL, NULL, NULL, 0, NULL)"});
  ASSERT_EQ(run({"--to-access", "Orders"}), kExitSent) << err.toStdString();
  EXPECT_EQ(table("Orders")["verification"].toObject()["result"].toString(), "verified") << out.toStdString();
  EXPECT_EQ(run({"--to-access", "Orders", "--no-verify", "--overwrite", "yes"}), kExitSent) << err.toStdString();
  EXPECT_FALSE(table("Orders").contains("verification"));
}

TEST_F(HeadlessEndToEnd, AValueChangedBehindTheProgramsBackIsNamed) {
  runAccess({"CREATE TABLE [Items] ([ID] LONG, [Name] TEXT(50), [Price] CURRENCY)",
             "INSERT INTO [Items] VALUES (1, 'Ann', 12.5)", "INSERT INTO [Items] VALUES (2, 'Bob', 7)"});
  before_verify = [this] { runServer(database, {"UPDATE [Items] SET [Price] = 8 WHERE [ID] = 2"}); };
  EXPECT_EQ(run({"--to-sqlserver", "Items"}), kExitMismatch) << err.toStdString();
  const QJsonObject check = table("Items")["verification"].toObject();
  EXPECT_EQ(check["result"].toString(), "differs");
  EXPECT_EQ(check["differing_columns"].toArray(), QJsonArray{"Price"});
  EXPECT_TRUE(err.contains("Items: differs from its source: column Price differs")) << err.toStdString();

  before_verify = [this] { runServer(database, {"DELETE FROM [Items] WHERE [ID] = 1"}); };
  EXPECT_EQ(run({"--to-sqlserver", "Items", "--overwrite", "yes"}), kExitMismatch);
  EXPECT_TRUE(table("Items")["verification"].toObject()["text"].toString().contains(
      "2 rows in the source, 1 in the target"));
}

// Toward SQL Server the table in progress is rolled back, an overwritten
// one included; the table finished before it stays.
TEST_F(HeadlessEndToEnd, CancelTowardSqlServerRollsBackTheTableInProgress) {
  runAccess({"CREATE TABLE [One] ([ID] LONG, [Name] TEXT(50))", "CREATE TABLE [Two] ([ID] LONG, [Name] TEXT(50))"});
  fill(*openAccess(), "One", 3000);
  fill(*openAccess(), "Two", 3000);
  runServer(database, {"CREATE TABLE [One] (ID int, Name nvarchar(50))", "INSERT INTO [One] VALUES (1, N'old')",
                       "CREATE TABLE [Two] (ID int, Name nvarchar(50))", "INSERT INTO [Two] VALUES (1, N'old')"});
  interruptSecondTable(1000);
  EXPECT_EQ(run({"--to-sqlserver", "One", "Two", "--overwrite", "yes"}), kExitCancelled) << err.toStdString();
  ASSERT_EQ(begun.size(), 2);
  EXPECT_EQ(selection_rows, 6000);  // counted first, for the whole selection's time left
  EXPECT_TRUE(summary()["cancelled"].toBool());
  EXPECT_EQ(table(begun[0])["outcome"].toString(), "sent");
  EXPECT_EQ(table(begun[1])["outcome"].toString(), "cancelled");
  EXPECT_TRUE(err.contains("Cancelled.")) << err.toStdString();
  auto server = openServer(database);
  EXPECT_EQ(count(*server, begun[0].toStdString()), 3000);
  const Rows old_rows = readAll(*server, "SELECT * FROM [" + begun[1].toStdString() + "]");
  ASSERT_EQ(old_rows.size(), 1u);
  EXPECT_EQ(old_rows[0][1], Value{std::string("old")});
}

// Toward Access the table being built is removed; the table finished
// before it stays.
TEST_F(HeadlessEndToEnd, CancelTowardAccessRemovesTheTableBeingBuilt) {
  runServer(database, {"CREATE TABLE [One] (ID int, Name nvarchar(50))", "CREATE TABLE [Two] (ID int, Name nvarchar(50))"});
  fill(*openServer(database), "One", 3000);
  fill(*openServer(database), "Two", 3000);
  interruptSecondTable(1000);
  EXPECT_EQ(run({"--to-access", "One", "Two"}), kExitCancelled) << err.toStdString();
  ASSERT_EQ(begun.size(), 2);
  EXPECT_EQ(selection_rows, 6000);
  EXPECT_EQ(table(begun[0])["outcome"].toString(), "sent");
  EXPECT_EQ(table(begun[1])["outcome"].toString(), "cancelled");
  EXPECT_EQ(count(*openAccess(), begun[0].toStdString()), 3000);
  EXPECT_FALSE(inAccess(begun[1].toStdString()));
}

// An overwrite toward Access builds aside: a cancel leaves the old table
// as it was, and nothing half-built behind.
TEST_F(HeadlessEndToEnd, CancelTowardAccessKeepsAnOverwrittenTableWhole) {
  runServer(database, {"CREATE TABLE [One] (ID int, Name nvarchar(50))", "CREATE TABLE [Two] (ID int, Name nvarchar(50))"});
  fill(*openServer(database), "One", 3000);
  fill(*openServer(database), "Two", 3000);
  runAccess({"CREATE TABLE [One] ([ID] LONG, [Name] TEXT(50))", "INSERT INTO [One] VALUES (1, 'old')",
             "CREATE TABLE [Two] ([ID] LONG, [Name] TEXT(50))", "INSERT INTO [Two] VALUES (1, 'old')"});
  interruptSecondTable(1000);
  EXPECT_EQ(run({"--to-access", "One", "Two", "--overwrite", "yes"}), kExitCancelled) << err.toStdString();
  ASSERT_EQ(begun.size(), 2);
  EXPECT_EQ(table(begun[0])["outcome"].toString(), "sent");
  EXPECT_EQ(table(begun[1])["outcome"].toString(), "cancelled");
  auto access = openAccess();
  EXPECT_EQ(count(*access, begun[0].toStdString()), 3000);
  const Rows old_rows = readAll(*access, "SELECT * FROM [" + begun[1].toStdString() + "]");
  ASSERT_EQ(old_rows.size(), 1u);
  EXPECT_EQ(old_rows[0][1], Value{std::string("old")});
  access->close();
  std::vector<std::string> tables;
  auto rs = openAccess()->openSchemaTables();
  for (; !rs->eof(); rs->moveNext())
    if (rs->field(rs->fieldIndex("TABLE_TYPE")).value == Value{std::string("TABLE")})
      tables.push_back(std::get<std::string>(rs->field(rs->fieldIndex("TABLE_NAME")).value));
  EXPECT_EQ(tables.size(), 2u) << ::testing::PrintToString(tables);
}

TEST_F(HeadlessEndToEnd, TheWindowVerifiesAndSumsUpAClick) {
  runAccess({"CREATE TABLE [Items] ([ID] LONG, [Name] TEXT(50))", "INSERT INTO [Items] VALUES (1, 'Ann')",
             "INSERT INTO [Items] VALUES (2, NULL)"});
  QWidget back;
  Form2 form(env, logins, &back);
  form.Form_Load();
  AddTablesToAccessListbox(env, logins, &form.accessObjects(), mdb);
  ASSERT_EQ(Items(form.List1), QStringList{"Items"});
  form.List1->item(0)->setSelected(true);
  form.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  env.script().answerNo();  // "Open the transfer log?"
  form.PushButton3->click();
  ASSERT_EQ(env.script().shown.size(), 1u);
  const QString summary = env.script().shown[0].text;
  EXPECT_EQ(env.script().shown[0].title, "Transfer summary");
  EXPECT_TRUE(summary.contains("Items: sent, 2 rows read, 2 written, 0 refused")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("types: ID INT, Name NVARCHAR(50)")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("verified: 2 rows, every column's checksum equal")) << summary.toStdString();
  EXPECT_EQ(form.lastSummary().tables.at(0).check.result, TableCheck::Matched);
  EXPECT_TRUE(env.recorded_shell().opened.isEmpty());
  EXPECT_EQ(count(*openServer(database), "Items"), 2);
}

// The engine's scan: a 1700 date against DATETIME and a too-long text are
// counted, with the row and the first column's value as examples.
TEST_F(HeadlessEndToEnd, PreflightScanOfAnAccessTable) {
  runAccess({"CREATE TABLE [Items] ([ID] LONG, [Day] DATETIME, [Name] TEXT(50), [Price] CURRENCY)",
             "INSERT INTO [Items] VALUES (1, #1700-05-01#, 'Ann', 12.5)",
             "INSERT INTO [Items] VALUES (2, #2000-01-01#, 'Bartholomew', 1.125)",
             "INSERT INTO [Items] VALUES (3, #1600-01-01#, NULL, NULL)"});
  auto access = openAccess();
  const PreflightTable t =
      CheckTable(*access, false, "Items", "[Items]",
                 std::vector<TargetColumn>{{"ID", "INT"}, {"Day", "DATETIME"}, {"Name", "VARCHAR(5)"},
                                           {"Price", "DECIMAL(10,2)"}},
                 AccessTarget::Current);
  EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
  ASSERT_EQ(t.findings.size(), 3u);
  EXPECT_EQ(t.findings[0].column, "Day");
  EXPECT_EQ(t.findings[0].count, 2);
  EXPECT_EQ(t.findings[0].samples, QStringList({"row 1 (ID 1): 1700-05-01", "row 3 (ID 3): 1600-01-01"}));
  EXPECT_EQ(t.findings[1].column, "Name");
  EXPECT_EQ(t.findings[1].problem, "1 text longer than 5 characters");
  EXPECT_EQ(t.findings[1].samples, QStringList{"row 2 (ID 2): 'Bartholomew'"});
  EXPECT_EQ(t.findings[2].problem, "1 number with more than 2 decimals");
  // The type maps' own choices hold every value.
  EXPECT_TRUE(CheckTable(*access, false, "Items", "[Items]", std::nullopt, AccessTarget::Current).findings.empty());
}

// The server's aggregate query counts what a scan of the same rows counts.
TEST_F(HeadlessEndToEnd, PreflightAggregateOnTheServerAgreesWithAScan) {
  runServer(database, {"CREATE TABLE [Orders] (ID int, D datetime2, N nvarchar(50), Amount decimal(12,4), Flag bit)",
                       "INSERT INTO [Orders] VALUES (1, '0050-06-01', N'Bartholomew', 12345678.1234, NULL)",
                       "INSERT INTO [Orders] VALUES (2, '2000-01-01', N'Ann', 1.5, 1)",
                       "INSERT INTO [Orders] VALUES (3, NULL, N'Zoë  ', 99.125, 0)"});
  const std::vector<TargetColumn> targets{
      {"ID", "INT"}, {"D", "DATETIME"}, {"N", "TEXT(3)"}, {"Amount", "DECIMAL(6,2)"}, {"Flag", "BIT"}};
  auto server = openServer(database);
  const PreflightTable t = CheckTable(*server, true, "Orders", "[Orders]", targets, AccessTarget::Current);
  ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
  std::map<std::pair<QString, int>, int64_t> aggregate, scan;
  for (const PreflightFinding& f : t.findings) aggregate[{f.column, static_cast<int>(f.offence)}] = f.count;
  std::vector<std::string> names;
  const Rows rows = readAll(*server, "SELECT * FROM [Orders]", &names);
  for (size_t k = 0; k < targets.size(); ++k) {
    const ColumnLimits limits = LimitsOf(targets[k].declaration, true);
    for (Offence o : {Offence::Null, Offence::Date, Offence::Text, Offence::Range, Offence::Digits, Offence::Scale})
      for (const Rows::value_type& row : rows)
        if (Offends(o, limits, row[k])) ++scan[{targets[k].name, static_cast<int>(o)}];
  }
  EXPECT_EQ(aggregate, scan);
  const std::map<std::pair<QString, int>, int64_t> expected{
      {{"D", static_cast<int>(Offence::Date)}, 1},    {{"N", static_cast<int>(Offence::Text)}, 1},
      {{"Amount", static_cast<int>(Offence::Digits)}, 1}, {{"Amount", static_cast<int>(Offence::Scale)}, 2},
      {{"Flag", static_cast<int>(Offence::Null)}, 1}};
  EXPECT_EQ(aggregate, expected);
  for (const PreflightFinding& f : t.findings)
    if (f.column == "D") {
      EXPECT_EQ(f.samples, QStringList{"ID 1: 0050-06-01"});
    }
}

// --check-only prints the report, changes nothing and says by its exit
// status whether every value fits; a transfer prints it and goes on.
TEST_F(HeadlessEndToEnd, CheckOnlyReportsAndChangesNothing) {
  runServer(database, {"CREATE TABLE [Old] (ID int, D datetime2)", "INSERT INTO [Old] VALUES (1, '0050-06-01')",
                       "INSERT INTO [Old] VALUES (2, '2000-01-01')", "CREATE TABLE [Fine] (ID int, D datetime2)",
                       "INSERT INTO [Fine] VALUES (1, '1999-01-01')"});
  EXPECT_EQ(run({"--to-access", "--check-only", "Old", "Fine"}), kExitFailure) << err.toStdString();
  const QJsonObject json = summary();
  EXPECT_FALSE(json["clean"].toBool());
  EXPECT_EQ(json["tables_checked"].toInt(), 2);
  const QJsonObject finding = json["tables"].toArray()[0].toObject()["findings"].toArray()[0].toObject();
  EXPECT_EQ(finding["column"].toString(), "D");
  EXPECT_EQ(finding["type"].toString(), "DATETIME");
  EXPECT_EQ(finding["count"].toInt(), 1);
  EXPECT_FALSE(inAccess("Old"));
  EXPECT_FALSE(inAccess("Fine"));
  EXPECT_EQ(run({"--to-access", "--check-only", "Fine"}), kExitSent) << err.toStdString();
  EXPECT_TRUE(summary()["clean"].toBool());

  // A transfer goes on after printing what it found.
  run({"--to-access", "Old"});
  EXPECT_TRUE(err.contains("The pre-flight check found 1 value that the chosen column types cannot hold:"))
      << err.toStdString();
  EXPECT_TRUE(err.contains("D (DATETIME): 1 date outside 0100-01-01 to 9999-12-31 23:59:59, e.g. ID 1: 0050-06-01"))
      << err.toStdString();
  EXPECT_TRUE(inAccess("Old"));
  run({"--to-access", "Fine", "--no-check"});
  EXPECT_FALSE(err.contains("pre-flight")) << err.toStdString();
}

// The window asks before anything is changed; "No" leaves both databases
// as they were. With customization, the types chosen in the dialog count.
TEST_F(HeadlessEndToEnd, TheWindowAsksAfterThePreflightCheck) {
  runAccess({"CREATE TABLE [Items] ([ID] LONG, [Day] DATETIME, [Name] TEXT(50))",
             "INSERT INTO [Items] VALUES (1, #1700-05-01#, 'Ann')",
             "INSERT INTO [Items] VALUES (2, #2000-01-01#, 'Bartholomew')"});
  QWidget back;
  Form2 form(env, logins, &back);
  form.Form_Load();
  form.Check15->setChecked(true);
  AddTablesToAccessListbox(env, logins, &form.accessObjects(), mdb);
  form.List1->item(0)->setSelected(true);
  form.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  OnNextForm3([](Form3& f) {
    for (const auto& [row, type] : {std::pair{1, "DATETIME"}, std::pair{2, "VARCHAR(5)"}}) {
      f.List1->setCurrentRow(row);
      f.List1_Click();
      f.Text1->setText(type);
      f.PushButton1->click();
    }
    f.PushButton2->click();
  });
  env.script().answerNo();  // "Continue the transfer?"
  form.PushButton3->click();
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].title, "Pre-flight check");
  const QString text = env.script().shown[0].text;
  EXPECT_TRUE(text.contains("Day (DATETIME): 1 date outside 1753-01-01") && text.contains("row 1 (ID 1): 1700-05-01"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Name (VARCHAR(5)): 1 text longer than 5 characters")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("Continue the transfer?"));
  EXPECT_FALSE(onServer("Items"));

  // Without customization the type maps hold both values: no question.
  form.Check15->setChecked(false);
  env.script().shown.clear();
  env.script().answerNo();  // "Open the transfer log?"
  form.PushButton3->click();
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].title, "Transfer summary");
  EXPECT_TRUE(onServer("Items"));
}

}  // namespace
}  // namespace ferrolink::testing
