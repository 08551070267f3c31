// Both transfers with an Access 97 file on the Access side: the program
// reaches it through the same provider as a newer .mdb, its text lives in
// the file's code page, and it cannot store Decimal columns.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/accessdb_write/jet3_database_builder.h"
#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/reject_file.h"
#include "transfer/access_to_sqlserver.h"
#include "shell/kit/sql_text.h"
#include "transfer/sqlserver_to_access.h"

namespace ferrolink::testing {
namespace {

using data::Value;

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Access97EndToEnd : public EndToEndFixture {
 protected:
  void SetUp() override {
    prepare("access97_");
    // The fixture's Access target becomes a new Access 97 database.
    mdb = dir.filePath("access97.mdb");
    accessdb::testing::BuildAccess97Database(mdb.toStdString(), 1252);
    logins.access() = {mdb, QString()};
  }
  QString shownText() {
    QStringList texts;
    for (const auto& d : env.script().shown) texts << d.text;
    return texts.join("\n");
  }
};

TEST_F(Access97EndToEnd, SqlServerTableArrivesInTheCodePage) {
  runServer(database, {"CREATE TABLE [Stock] (ID int, Code tinyint, Name nvarchar(40), Price money, "
                       "Weight float, Seen datetime, Active bit, Tag varbinary(4))",
                       "INSERT INTO [Stock] VALUES (1, 200, N'Crème brûlée', 12.5, 0.25, '2001-02-03 04:05:06', 1, 0x0A0B)",
                       "INSERT INTO [Stock] VALUES (2, NULL, NULL, NULL, NULL, NULL, 0, NULL)"});
  addSelected(list2, "Stock");
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << shownText().toStdString();
  EXPECT_EQ(entries(list1), QStringList{"Stock"});

  auto c = openAccess();
  std::vector<std::string> names;
  const Rows rows = readAll(*c, "SELECT * FROM [Stock]", &names);
  EXPECT_EQ(names, std::vector<std::string>({"ID", "Code", "Name", "Price", "Weight", "Seen", "Active", "Tag"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], Value{int64_t{1}});
  EXPECT_EQ(rows[0][1], Value{int64_t{200}});  // tinyint is a Byte
  EXPECT_EQ(rows[0][2], Value{std::string("Crème brûlée")});
  EXPECT_EQ(ValueText(rows[0][3]).value_or(""), "12.5000");
  EXPECT_EQ(rows[0][5], Value{(data::DateTime{2001, 2, 3, 4, 5, 6})});
  EXPECT_TRUE(data::IsNull(rows[1][2]));

  // mdbtools reads the file's code page from its header.
  const QString exported = mdbExport("Stock", {"-T", "%Y-%m-%d %H:%M:%S"});
  EXPECT_TRUE(exported.contains("1,200,\"Crème brûlée\",12.5000,0.25,")) << exported.toStdString();
  EXPECT_TRUE(exported.contains("2001-02-03 04:05:06")) << exported.toStdString();
}

TEST_F(Access97EndToEnd, Access97TableGoesToSqlServer) {
  runAccess({"CREATE TABLE [Kunden] ([Name] TEXT(50), [Seit] DATETIME, [Notiz] MEMO)",
             "INSERT INTO [Kunden] VALUES ('Jürgen', #1999-12-31#, 'ß and ü')"});
  addSelected(list1, "Kunden");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << shownText().toStdString();
  auto c = openServer(database);
  const Rows rows = readAll(*c, "SELECT * FROM [Kunden]");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Value{std::string("Jürgen")});
  EXPECT_EQ(rows[0][1], Value{(data::DateTime{1999, 12, 31})});
  EXPECT_EQ(rows[0][2], Value{std::string("ß and ü")});
  EXPECT_EQ(entries(list2), QStringList{"Kunden"});
}

// An Access 97 file has no Decimal type. An exact number that a Currency
// holds exactly arrives as CURRENCY; a wider one is refused by the engine
// with Access's text, no rows are sent and the file is as it was.
TEST_F(Access97EndToEnd, ExactNumbersBecomeCurrencyWhereThatIsExact) {
  runServer(database, {"CREATE TABLE [Amounts] (ID int, Amount decimal(12,2))",
                       "INSERT INTO [Amounts] VALUES (1, 1234567890.25)",
                       "CREATE TABLE [Measures] (ID int, Value decimal(20,6))",
                       "INSERT INTO [Measures] VALUES (1, 12345678901234.123456)"});
  addSelected(list2, "Amounts");
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << shownText().toStdString();
  {
    auto c = openAccess();
    const Rows rows = readAll(*c, "SELECT * FROM [Amounts]");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ValueText(rows[0][1]).value_or(""), "1234567890.2500");
  }
  EXPECT_TRUE(mdbExport("Amounts").contains("1,1234567890.2500")) << mdbExport("Amounts").toStdString();

  const QByteArray before = FileBytes(mdb);
  list2.clear();
  addSelected(list2, "Measures");
  SendTablesToAccess(parts());
  EXPECT_TRUE(shownText().contains("Syntax error in field definition.")) << shownText().toStdString();
  EXPECT_EQ(entries(list1), QStringList{"Amounts"});
  EXPECT_EQ(FileBytes(mdb), before);
}

}  // namespace
}  // namespace ferrolink::testing

namespace ferrolink::testing {
namespace {

// A character the file's code page lacks refuses its row alone, with the
// engine's text: it is never stored as another character, and the other
// rows arrive.
TEST_F(Access97EndToEnd, RowWithACharacterOutsideTheCodePageIsRefusedAlone) {
  runServer(database, {"CREATE TABLE [Names] (ID int, Name nvarchar(20))",
                       "INSERT INTO [Names] VALUES (1, N'Zoë')",
                       "INSERT INTO [Names] VALUES (2, N'\xe4\xb8\xad\xe6\x96\x87')",
                       "INSERT INTO [Names] VALUES (3, N'Anaïs')"});
  addSelected(list2, "Names");
  SendTablesToAccess(parts());
  // One report for the table; the row and the engine's text are in the
  // table's reject file.
  ASSERT_EQ(env.script().shown.size(), 1u) << shownText().toStdString();
  const QString path = RefusedRowsPath(mdb, "Names");
  EXPECT_EQ(shownText(), "Names: 1 of 3 rows refused; see " + path);
  QFile refused(path);
  ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(refused.readAll());
  EXPECT_TRUE(text.startsWith("row 2: The character '\xe4\xb8\xad' in field 'Name' cannot be stored")) << text.toStdString();
  auto c = openAccess();
  const Rows rows = readAll(*c, "SELECT * FROM [Names]");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], Value{std::string("Zoë")});
  EXPECT_EQ(rows[1][1], Value{std::string("Anaïs")});
  EXPECT_EQ(entries(list1), QStringList{"Names"});
  const QString exported = mdbExport("Names");
  EXPECT_TRUE(exported.contains("1,\"Zoë\"") && exported.contains("3,\"Anaïs\"")) << exported.toStdString();
}

}  // namespace
}  // namespace ferrolink::testing
