// Both transfers through the real back ends: the Access engine on a copy of
// an empty Access file and the TDS test server through ODBC. Written Access
// files are read back with mdbtools as well as with the engine.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "tests/support/tds_test_server.h"
#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/access_to_sqlserver.h"
#include "shell/kit/sql_text.h"
#include "transfer/sqlserver_to_access.h"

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
    for (const auto& s : server->loggedStatements())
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
  auto has = [&](const std::string& s) { return std::find(sent.begin(), sent.end(), s) != sent.end(); };
  EXPECT_TRUE(has("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[Name] NVARCHAR(2000),[newfieldname0] DATETIME)"));
  EXPECT_TRUE(has("ALTER TABLE [Customers] DROP COLUMN [tempid0]"));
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
  runAccess({"CREATE TABLE [All] ([b] BYTE, [s] SMALLINT, [i] INT, [r] REAL, [d] DOUBLE, [c] CURRENCY, "
             "[n] DECIMAL(18,4), [t] DATETIME, [x] TEXT(50), [m] MEMO, [y] BIT, [o] LONGBINARY)",
             "INSERT INTO [All] VALUES (200, -32000, 2000000000, 1.5, 3.14, 12.3456, 123456.7891, "
             "#1999-12-31 23:59:58#, '" + greek + "', '" + memo + "', TRUE, NULL)",
             "INSERT INTO [All] VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, FALSE, NULL)"});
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
  ASSERT_TRUE(QFile::copy(QStringLiteral(FERROLINK_SHARED_DATA "/templates/empty2003.mdb"), back));
  QFile::setPermissions(back, QFile::ReadOwner | QFile::WriteOwner);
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
      // A Byte column (adUnsignedTinyInt) has no row of its own in the map
      // toward SQL Server and comes back as text; every other column keeps
      // its type.
      if (names[k] != "b") EXPECT_EQ(after[r][k].index(), before[r][k].index()) << "column " << names[k];
    }
  mdb = back;
  const QString exported = mdbExport("All", kDateFormat);
  EXPECT_TRUE(exported.contains(QString::fromStdString(greek))) << exported.toStdString();
  EXPECT_TRUE(exported.contains("3.14")) << exported.toStdString();
}

}  // namespace
}  // namespace ferrolink::testing
