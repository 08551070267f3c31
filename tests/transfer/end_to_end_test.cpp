// Both transfers through the real back ends: the Access engine on a copy of
// an empty Access file and the TDS test server through ODBC. Written Access
// files are read back with mdbtools as well as with the engine.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "connect/access_connection_string.h"
#include "connect/sqlserver_catalog.h"
#include "connect/sqlserver_connection.h"
#include "tests/support/tds_test_server.h"
#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/headless.h"
#include "transfer/reject_file.h"
#include "shell/kit/sql_text.h"
#include "transfer/sqlserver_to_access.h"
#include "transfer/progress.h"
#include "transfer/verification.h"

#include <functional>
#include <map>

namespace ferrolink::testing {
namespace {

using data::Value;

// mdb-export writes dates in this form for the comparisons below.
const QStringList kDateFormat{"-D", "%Y-%m-%d %H:%M:%S"};

class EndToEnd : public EndToEndFixture {
 protected:
  void SetUp() override { prepare("transfer"); }
  // Statements the server received that the transfer itself composed.
  std::vector<std::string> transferStatements() const {
    std::vector<std::string> out;
    for (const auto& s : server().loggedStatements())
      for (const char* prefix : {"CREATE TABLE", "CREATE VIEW", "DROP ", "ALTER TABLE", "sp_rename", "TM "})
        if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
};

TEST_F(EndToEnd, WorkedExampleAccessToSqlServer) {
  runAccess({"CREATE TABLE [Customers] ([Name] TEXT(50), [2013] DATETIME)",
             "INSERT INTO [Customers] VALUES ('Ann', #2013-01-02#)",
             "INSERT INTO [Customers] VALUES ('Bob''s', NULL)"});
  addSelected(list1, "Customers");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  const std::vector<std::string> sent = transferStatements();
  // The rows go by bulk copy into a staging table "~Customers~" + eight hex
  // digits, which is renamed at the end; the statements are the worked
  // example's, written for that table.
  auto has = [&](const std::string& head, const std::string& tail) {
    return std::any_of(sent.begin(), sent.end(), [&](const std::string& s) {
      return s.rfind(head, 0) == 0 && s.size() == head.size() + 8 + tail.size() &&
             s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    });
  };
  EXPECT_TRUE(has("CREATE TABLE [~Customers~", "]( [tempid0] INT NOT NULL,[Name] NVARCHAR(50),[newfieldname0] DATETIME2)"))
      << ::testing::PrintToString(sent);
  EXPECT_TRUE(has("ALTER TABLE [~Customers~", "] DROP COLUMN [tempid0]"));
  EXPECT_TRUE(has("sp_rename N'[~Customers~", "]', N'Customers'"));
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                          [](const std::string& s) { return s.find("sp_rename") == 0 && s.find("2013") != std::string::npos; }))
      << ::testing::PrintToString(sent);
  auto c = openServer(database);
  std::vector<std::string> names;
  const Rows rows = readAll(*c, "SELECT * FROM [Customers] ORDER BY [Name]", &names);
  EXPECT_EQ(names, std::vector<std::string>({"Name", "2013"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], Value{std::string("Ann")});
  EXPECT_EQ(rows[0][1], Value{(data::DateTime{2013, 1, 2})});
  EXPECT_EQ(rows[1][0], Value{std::string("Bob's")});
  EXPECT_TRUE(data::IsNull(rows[1][1]));
  EXPECT_EQ(entries(list2), QStringList{"Customers"});
}

TEST_F(EndToEnd, WorkedExampleSqlServerToAccess) {
  runServer(database, {"CREATE TABLE [Orders] (ID int, Note nvarchar(50))",
                       "INSERT INTO [Orders] VALUES (1, N'Bob''s')", "INSERT INTO [Orders] VALUES (2, NULL)"});
  addSelected(list2, "Orders");
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  auto c = openAccess();
  std::vector<std::string> names;
  const Rows rows = readAll(*c, "SELECT * FROM [Orders]", &names);
  EXPECT_EQ(names, std::vector<std::string>({"ID", "Note"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], Value{int64_t{1}});
  EXPECT_EQ(rows[0][1], Value{std::string("Bob's")});
  EXPECT_TRUE(data::IsNull(rows[1][1]));
  const QString exported = mdbExport("Orders", kDateFormat);
  EXPECT_TRUE(exported.contains("1,\"Bob's\"")) << exported.toStdString();
  EXPECT_TRUE(exported.contains("2,")) << exported.toStdString();
  EXPECT_EQ(entries(list1), QStringList{"Orders"});
}

TEST_F(EndToEnd, RoundTripKeepsEveryValue) {
  const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 \xe4\xb8\xad\xe6\x96\x87";
  const std::string memo(1000, 'm');
  // A 1700 date (before DATETIME's 1753), a GUID, Byte and Text(50) come
  // back as they left; a column named TEMPID0 does not clash with the
  // row-number column tempid0.
  runAccess({"CREATE TABLE [All] ([b] BYTE, [s] SMALLINT, [i] INT, [r] REAL, [d] DOUBLE, [c] CURRENCY, "
             "[n] DECIMAL(18,4), [t] DATETIME, [x] TEXT(50), [m] MEMO, [y] BIT, [o] LONGBINARY, [g] GUID, "
             "[TEMPID0] INT)",
             "INSERT INTO [All] VALUES (200, -32000, 2000000000, 1.5, 3.14, 12.3456, 123456.7891, "
             "#1999-12-31 23:59:58#, '" + greek + "', '" + memo + "', TRUE, NULL, "
             "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', 7)",
             "INSERT INTO [All] VALUES (0, NULL, NULL, NULL, NULL, -922337203685477.5808, NULL, #1700-06-15 08:30:00#, "
             "NULL, NULL, FALSE, NULL, NULL, NULL)"});
  std::vector<std::string> names;
  Rows before;
  {
    auto c = openAccess();
    before = readAll(*c, "SELECT * FROM [All]", &names);
  }
  ASSERT_EQ(before.size(), 2u);
  addSelected(list1, "All");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();

  // Back into a second, empty Access file.
  const QString back = dir.filePath("back.mdb");
  ASSERT_TRUE(CopySharedFile("templates/empty2003.mdb", back));
  logins.access() = {back, QString()};
  list1.clear();  // the new file's catalog is empty
  list2.clearSelection();
  addSelected(list2, "All");
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  std::vector<std::string> back_names;
  auto c = openAccess();
  const Rows after = readAll(*c, "SELECT * FROM [All]", &back_names);
  EXPECT_EQ(back_names, names);
  ASSERT_EQ(after.size(), before.size());
  for (size_t r = 0; r < before.size(); ++r)
    for (size_t k = 0; k < names.size(); ++k) {
      const auto text = [](const Value& v) { return ValueText(v).value_or("<null>").toStdString(); };
      EXPECT_EQ(text(after[r][k]), text(before[r][k])) << "row " << r << " column " << names[k];
      EXPECT_EQ(after[r][k].index(), before[r][k].index()) << "column " << names[k];
    }
  // Every column comes back as the same Access type and width (Text(50)
  // stays Text(50), not Memo).
  {
    auto rs_before = openAccessAt(mdb)->openRecordset("SELECT * FROM [All]");
    auto rs_after = c->openRecordset("SELECT * FROM [All]");
    for (int k = 0; k < rs_before->fieldCount(); ++k) {
      EXPECT_EQ(rs_after->field(k).type, rs_before->field(k).type) << names[size_t(k)];
      EXPECT_EQ(rs_after->field(k).defined_size, rs_before->field(k).defined_size) << names[size_t(k)];
    }
  }
  mdb = back;
  const QString exported = mdbExport("All", kDateFormat);
  EXPECT_TRUE(exported.contains(QString::fromStdString(greek))) << exported.toStdString();
  EXPECT_TRUE(exported.contains("3.14")) << exported.toStdString();
}

// SQL Server types with no Access twin arrive without a value changed: a
// bigint as DECIMAL(19,0) in an .mdb (no Large Number there), a bit that
// may be Null as SMALLINT (Yes/No cannot hold Null), money's minimum,
// tinyint as Byte, uniqueidentifier as GUID, nvarchar(50) as Text(50) and
// a datetime2 of 1700.
TEST_F(EndToEnd, SqlServerTypesArriveInAnMdbWithEveryValue) {
  runServer(database, {"CREATE TABLE [Wide] ([big] bigint, [flag] bit, [cash] money, [tiny] tinyint, "
                       "[id] uniqueidentifier, [name] nvarchar(50), [day] datetime2, [sure] bit NOT NULL)",
                       "INSERT INTO [Wide] VALUES (9223372036854775807, NULL, -922337203685477.5808, 255, "
                       "'6F9619FF-8B86-D011-B42D-00C04FC964FF', N'Ann', '1700-06-15 08:30:00', 1)",
                       "INSERT INTO [Wide] VALUES (-9223372036854775808, 1, 922337203685477.5807, 0, NULL, NULL, "
                       "NULL, 0)",
                       "INSERT INTO [Wide] VALUES (NULL, 0, NULL, NULL, NULL, NULL, NULL, 1)"});
  addSelected(list2, "Wide");
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  auto c = openAccess();
  auto rs = c->openRecordset("SELECT * FROM [Wide]");
  namespace ado = data::ado;
  const std::vector<int16_t> types{ado::kNumeric, ado::kSmallInt, ado::kCurrency, ado::kUnsignedTinyInt,
                                   ado::kGUID,    ado::kVarWChar, ado::kDate,     ado::kBoolean};
  for (int k = 0; k < rs->fieldCount(); ++k) EXPECT_EQ(rs->field(k).type, types[size_t(k)]) << rs->field(k).name;
  EXPECT_EQ(rs->field(0).precision, 19);
  EXPECT_EQ(rs->field(5).defined_size, 50);
  rs->close();
  const auto text = [](const Value& v) { return ValueText(v).value_or("<null>").toStdString(); };
  std::vector<std::string> got;
  for (const auto& row : readAll(*c, "SELECT * FROM [Wide]")) {
    std::string line;
    for (const Value& v : row) line += text(v) + "|";
    got.push_back(line);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].substr(0, got[0].find("|{") + 1), "9223372036854775807|<null>|-922337203685477.5808|255|");
  EXPECT_NE(got[0].find("6F9619FF-8B86-D011-B42D-00C04FC964FF"), std::string::npos) << got[0];
  EXPECT_NE(got[0].find("|Ann|1700-06-15"), std::string::npos) << got[0];
  EXPECT_EQ(got[1].substr(0, got[1].find("|<null>")), "-9223372036854775808|-1|922337203685477.5807|0");
  EXPECT_EQ(got[2].substr(0, 9), "<null>|0|");
}

// Rows the Access file refuses (years before 100) go to a reject file
// beside it with the engine's text, the table is reported once, and the
// table after it in the same click still goes.
TEST_F(EndToEnd, RefusedRowsAreKeptAndReportedOnceAndTheNextTableStillGoes) {
  runServer(database, {"CREATE TABLE [Old] ([id] int, [day] datetime2)",
                       "INSERT INTO [Old] VALUES (1, '2000-01-01'), (2, '0050-06-01'), (3, '1999-01-01'), "
                       "(4, '0001-01-01')",
                       "CREATE TABLE [Later] ([id] int)", "INSERT INTO [Later] VALUES (5)"});
  addSelected(list2, "Later");
  addSelected(list2, "Old");
  SendTablesToAccess(parts());
  const QString path = RefusedRowsPath(mdb, "Old");
  EXPECT_EQ(env.script().messages(), QStringList{"Old: 2 of 4 rows refused; see " + path});
  auto c = openAccess();
  EXPECT_EQ(readAll(*c, "SELECT * FROM [Old]").size(), 2u);
  EXPECT_EQ(readAll(*c, "SELECT * FROM [Later]"), (Rows{{Value{int64_t{5}}}}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString refused = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(refused.startsWith("row 2: Data type mismatch")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("  day = 0050-06-01")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("row 4: ")) << refused.toStdString();
}

// Toward SQL Server, rows the server refuses (customized types they do not
// fit: too long, NULL into NOT NULL, out of range, not a number) stay out
// and every other row arrives, by bulk copy and by the INSERT path alike:
// each table's reject file holds them with the server's own text, the
// click reports them once, the table after them still goes, and
// verification counts them in while it still names a real difference.
TEST_F(EndToEnd, RowsTheServerRefusesStayOutAndEveryOtherRowArrives) {
  {
    auto c = openAccess();
    run(*c, {"CREATE TABLE [Orders] ([id] INT, [note] TEXT(50), [qty] INT)", "CREATE TABLE [Codes] ([code] TEXT(10))",
             "CREATE TABLE [Later] ([id] INT)", "INSERT INTO [Later] VALUES (5)"});
    // Two INSERT batches' worth of rows, three of them refused.
    for (int i = 1; i <= 1200; ++i)
      c->execute("INSERT INTO [Orders] VALUES (" + (i == 500 ? std::string("NULL") : std::to_string(i)) + ", '" +
                 (i == 3 ? "much too long" : "n") + "', " + std::to_string(i == 1001 ? 300 : i % 100) + ")");
    // A text that is no number ends the whole transaction on SQL Server.
    for (const char* code : {"1", "2", "3", "abc", "5"})
      c->execute(std::string("INSERT INTO [Codes] VALUES ('") + code + "')");
  }
  // The dialog of each table, as it comes: the types the rows do not fit.
  const std::map<QString, QStringList> types{
      {"Orders", {"INT NOT NULL", "NVARCHAR(5)", "TINYINT"}}, {"Codes", {"INT"}}, {"Later", {}}};
  std::function<void(Form3&)> customize = [&](Form3& f) {
    const QStringList& wanted = types.at(f.mTableName);
    for (int k = 0; k < wanted.size(); ++k) {
      f.List1->setCurrentRow(k);
      f.List1_Click();
      f.Text1->setText(wanted[k]);
      f.PushButton1->click();
    }
    const bool more = f.mTableName != "Later";
    f.PushButton2->click();
    if (more) OnNextForm3(customize);  // armed once this one is closed
  };
  check15.setChecked(true);
  const QString orders_file = RefusedRowsPath(mdb, "Orders"), codes_file = RefusedRowsPath(mdb, "Codes");
  for (const bool bulk_copy : {true, false}) {
    SCOPED_TRACE(bulk_copy ? "bulk copy" : "INSERT path");
    data::SetBulkCopyEnabled(bulk_copy);
    logins.sql() = serverLogin(freshDatabase(bulk_copy ? "refused_bcp" : "refused_insert"));
    env.script().shown.clear();
    list1.clear();
    list2.clear();
    for (const char* table : {"Later", "Codes", "Orders"}) addSelected(list1, table);
    TransferMonitor monitor;
    WindowParts p = parts();
    p.monitor = &monitor;
    OnNextForm3(customize);
    env.script().answerYes();  // the pre-flight check's question: go on, the refused rows are kept aside
    SendTablesToSqlServer(p);
    data::SetBulkCopyEnabled(true);

    ASSERT_EQ(env.script().shown.size(), 2u);
    EXPECT_TRUE(env.script().shown[0].text.startsWith("The pre-flight check found 3 values"))
        << env.script().shown[0].text.toStdString();
    ASSERT_EQ(env.script().messages().join("|").toStdString(),
              QStringList{"Sent: Orders, Codes, Later\r\nNotes:\r\nOrders: 3 of 1200 rows refused; see " + orders_file +
                          "\r\nCodes: 1 of 5 rows refused; see " + codes_file}.join("|").toStdString());
    EXPECT_EQ(env.script().shown[1].icon, MessageIcon::Warning);
    auto server = openServer(logins.sql().database.toStdString());
    const Rows ids = readAll(*server, "SELECT [id] FROM [Orders] ORDER BY [id]");
    ASSERT_EQ(ids.size(), 1197u);
    for (int64_t i = 1, k = 0; i <= 1200; ++i) {
      if (i != 3 && i != 500 && i != 1001) {
        EXPECT_EQ(ids[size_t(k++)][0], Value{i});
      }
    }
    EXPECT_EQ(readAll(*server, "SELECT [code] FROM [Codes] ORDER BY [code]"),
              (Rows{{Value{int64_t{1}}}, {Value{int64_t{2}}}, {Value{int64_t{3}}}, {Value{int64_t{5}}}}));
    EXPECT_EQ(readAll(*server, "SELECT * FROM [Later]"), (Rows{{Value{int64_t{5}}}}));
    EXPECT_EQ(readAll(*server, "SELECT COUNT(*) FROM sys.tables WHERE name LIKE N'~%'"), (Rows{{Value{int64_t{0}}}}));

    auto text_of = [](const QString& path) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<no file>");
    };
    const QString orders = text_of(orders_file);
    const QStringList blocks = orders.split("\nrow ");
    ASSERT_EQ(blocks.size(), 3) << orders.toStdString();
    EXPECT_TRUE(blocks[0].startsWith("row 3: [FreeTDS][SQL Server]String or binary data would be truncated"))
        << orders.toStdString();
    EXPECT_TRUE(blocks[0].contains("\n  note = much too long\n")) << orders.toStdString();
    EXPECT_TRUE(blocks[1].startsWith("500: [FreeTDS][SQL Server]Cannot insert the value NULL into column 'id'"))
        << orders.toStdString();
    EXPECT_TRUE(blocks[1].contains("\n  id = <Null>\n")) << orders.toStdString();
    // The server's texts name the table, not the staging table it was loaded as.
    EXPECT_TRUE(blocks[1].contains(".Orders'")) << orders.toStdString();
    EXPECT_FALSE(orders.contains("~Orders~")) << orders.toStdString();
    EXPECT_TRUE(blocks[2].startsWith("1001: [FreeTDS][SQL Server]Arithmetic overflow error for data type tinyint, "
                                     "value = 300."))
        << orders.toStdString();
    EXPECT_TRUE(text_of(codes_file).startsWith("row 4: [FreeTDS][SQL Server]Conversion failed when converting the "
                                               "nvarchar value 'abc' to data type int."))
        << text_of(codes_file).toStdString();

    const TableReport* report = monitor.summary().find("Orders");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->rows_read, 1200);
    EXPECT_EQ(report->rows_written, 1197);
    EXPECT_EQ(report->rows_refused, 3);
    EXPECT_EQ(report->reject_file, orders_file);
    // Verified: the source less its refused rows equals the target; a
    // value changed afterwards is still a difference.
    VerifySentTables(env, logins, true, monitor.summary());
    EXPECT_EQ(monitor.summary().find("Orders")->check.result, TableCheck::Matched)
        << monitor.summary().find("Orders")->check.text.toStdString();
    EXPECT_EQ(monitor.summary().find("Later")->check.result, TableCheck::Matched);
    server->execute("UPDATE [Orders] SET [qty] = 77 WHERE [id] = 10");
    VerifySentTables(env, logins, true, monitor.summary());
    EXPECT_EQ(monitor.summary().find("Orders")->check.result, TableCheck::Differs);
    EXPECT_EQ(monitor.summary().find("Orders")->check.differing_columns, QStringList{"qty"});
  }
}

// Overwrite toward Access: the new table is built aside and takes the old
// one's place whole; when its CREATE fails (a column name the file
// refuses), the old table stays as it was and nothing is left behind.
TEST_F(EndToEnd, OverwriteReplacesTheOldTableWholeOrLeavesItWhole) {
  runAccess({"CREATE TABLE [Orders] ([ID] INT, [Note] TEXT(20))", "INSERT INTO [Orders] VALUES (1, 'old')",
             "INSERT INTO [Orders] VALUES (2, 'old')"});
  runServer(database, {"CREATE TABLE [Orders] ([ID] int, [a.b] int)", "INSERT INTO [Orders] VALUES (7, 8)",
                       "CREATE TABLE [Fine] ([ID] int, [Note] nvarchar(20))",
                       "INSERT INTO [Fine] VALUES (9, N'new'), (10, N'new')"});
  const Rows old_rows = readAll(*openAccess(), "SELECT * FROM [Orders]");
  AppendEntry(&list1, "Orders", kKindTable);
  addSelected(list2, "Orders");
  env.script().answerYes();
  SendTablesToAccess(parts());
  ASSERT_EQ(env.script().reports().size(), 1) << env.script().messages().join("\n").toStdString();
  EXPECT_TRUE(env.script().reports()[0].contains("'a.b' is not a valid name")) << env.script().reports()[0].toStdString();
  EXPECT_EQ(readAll(*openAccess(), "SELECT * FROM [Orders]"), old_rows);
  EXPECT_EQ(mdbTables(), QStringList{"Orders"});
  EXPECT_EQ(entries(list1), QStringList{"Orders"});

  // The same table overwritten by one that fits: the new rows, nothing else.
  runAccess({"CREATE TABLE [Fine] ([x] INT)", "INSERT INTO [Fine] VALUES (1)"});
  env.script().shown.clear();
  AppendEntry(&list1, "Fine", kKindTable);
  list2.clearSelection();
  addSelected(list2, "Fine");
  env.script().answerYes();
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.script().messages().isEmpty()) << env.script().messages().join("\n").toStdString();
  EXPECT_EQ(readAll(*openAccess(), "SELECT * FROM [Fine]"),
            (Rows{{Value{int64_t{9}}, Value{std::string("new")}}, {Value{int64_t{10}}, Value{std::string("new")}}}));
  EXPECT_EQ(mdbTables(), QStringList({"Fine", "Orders"}));
  EXPECT_EQ(entries(list1), QStringList({"Orders", "Fine"}));
}

// dbo.Orders and sales.Orders, listed by the catalog: each is read from
// its own schema into an Access table of its own name, in the window and
// on the command line ("sales.Orders"); the Access table takes the name
// alone.
TEST_F(EndToEnd, TransferToAccessReadsTheObjectOfItsSchema) {
  runServer(database, {"CREATE TABLE [Orders] ([id] int)", "INSERT INTO [Orders] VALUES (7)", "CREATE SCHEMA sales",
                       "CREATE TABLE sales.Orders ([id] int, [what] nvarchar(10))",
                       "INSERT INTO sales.Orders VALUES (1, N'sales')"});
  AddTablesToMSSQLListbox(env, logins, &list2);
  const int sales = entries(list2).indexOf("sales.Orders");
  ASSERT_NE(sales, -1) << entries(list2).join(", ").toStdString();
  Select(&list2, {sales}, sales);
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  EXPECT_EQ(readAll(*openAccess(), "SELECT * FROM [Orders]"), (Rows{{Value{int64_t{1}}, Value{std::string("sales")}}}));
  EXPECT_EQ(entries(list1), QStringList{"Orders"});

  // The dbo one from the command line, over it.
  QString err;
  QTextStream stream(&err);
  const SqlServerLogin login = serverLogin(database);
  EXPECT_EQ(RunHeadless({"ferrolink", "--to-access", "dbo.Orders", "--overwrite", "yes", "--server", login.server,
                         "--port", login.port, "--user", login.user, "--password", login.password, "--database",
                         login.database, "--access-file", mdb},
                        env, stream),
            0)
      << err.toStdString();
  EXPECT_EQ(readAll(*openAccess(), "SELECT * FROM [Orders]"), (Rows{{Value{int64_t{7}}}}));
  err.clear();
  EXPECT_EQ(RunHeadless({"ferrolink", "--to-access", "sales.Orders", "--overwrite", "yes", "--server", login.server,
                         "--port", login.port, "--user", login.user, "--password", login.password, "--database",
                         login.database, "--access-file", mdb},
                        env, stream),
            0)
      << err.toStdString();
  EXPECT_EQ(readAll(*openAccess(), "SELECT * FROM [Orders]"), (Rows{{Value{int64_t{1}}, Value{std::string("sales")}}}));
}

}  // namespace
}  // namespace ferrolink::testing
