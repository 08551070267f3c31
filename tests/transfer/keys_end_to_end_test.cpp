// Keys, indexes, AutoNumber and relationships through the real back ends: a
// copy of an Access file with a primary key on every table and two
// relationships goes to the TDS test server, which is asked what arrived
// through its catalog procedures and views.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>

#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/sqlserver_to_access.h"

namespace ferrolink::testing {
namespace {

using data::Value;

class KeysEndToEnd : public EndToEndFixture {
 protected:
  // indexTestV2000.mdb: Table1, Table2 and Table3, each keyed on id;
  // Table1.otherfk1 refers to Table2 (cascading deletes), Table1.otherfk2
  // to Table3 (cascading updates).
  void SetUp() override {
    prepare("keys");
    source = dir.filePath("keys.mdb");
    ASSERT_TRUE(CopySharedFile("V2000/indexTestV2000.mdb", source));
    logins.access() = {source, QString()};
  }
  QString summary() {
    const QStringList shown = env.script().messages();
    return shown.isEmpty() ? QString() : shown.last();
  }
  // One text per row of `sql` on the server, its columns joined by '|'.
  std::vector<std::string> serverRows(const std::string& sql) {
    auto c = openServer(database);
    std::vector<std::string> out;
    for (const auto& row : readAll(*c, sql)) {
      std::string line;
      for (const Value& v : row) {
        if (!line.empty()) line += '|';
        if (const auto* s = std::get_if<std::string>(&v)) line += *s;
        else if (const auto* n = std::get_if<int64_t>(&v)) line += std::to_string(*n);
        else if (data::IsNull(v)) line += "NULL";
      }
      for (size_t at; (at = line.find(database)) != std::string::npos;) line.replace(at, database.size(), "DB");
      out.push_back(line);
    }
    return out;
  }
  QString source;
};

TEST_F(KeysEndToEnd, PrimaryKeysAndTheRelationshipBetweenTablesSentTogetherArriveTheOtherIsNamed) {
  // Access reads the same definitions the server is to get.
  const data::TableSchema access = openAccessAt(source)->tableSchema("Table1");
  ASSERT_EQ(access.primary_key, (std::vector<data::KeyColumn>{{"id", false}}));
  ASSERT_EQ(access.foreign_keys.size(), 2u);

  addSelected(list1, "Table1");
  addSelected(list1, "Table2");
  SendTablesToSqlServer(parts());
  EXPECT_EQ(summary(), "Sent: Table2, Table1\r\nNotes:\r\n"
                       "relationship Table3Table1 (Table1 to Table3) not created: Table3 was not sent with it");

  EXPECT_EQ(serverRows("EXEC sp_pkeys N'Table1'"), std::vector<std::string>{"DB|dbo|Table1|id|1|PK_Table1"});
  EXPECT_EQ(serverRows("EXEC sp_pkeys N'Table2'"), std::vector<std::string>{"DB|dbo|Table2|id|1|PK_Table2"});
  // UPDATE_RULE 1 no action, DELETE_RULE 0 cascade
  EXPECT_EQ(serverRows("EXEC sp_fkeys @pktable_name = N'Table2'"),
            std::vector<std::string>{"DB|dbo|Table2|id|DB|dbo|Table1|otherfk1|1|1|0|Table2Table1|PK_Table2|7"});
  EXPECT_EQ(serverRows("EXEC sp_fkeys @pktable_name = N'Table3'"), std::vector<std::string>{});
  auto server = openServer(database);
  const data::TableSchema arrived = server->tableSchema("Table1");
  EXPECT_EQ(arrived.primary_key_name, "PK_Table1");
  EXPECT_EQ(arrived.primary_key, access.primary_key);
  ASSERT_EQ(arrived.foreign_keys.size(), 1u);
  EXPECT_EQ(arrived.foreign_keys[0].name, "Table2Table1");
  EXPECT_EQ(arrived.foreign_keys[0].columns, std::vector<std::string>{"otherfk1"});
  EXPECT_EQ(arrived.foreign_keys[0].referenced_table, "Table2");
  EXPECT_EQ(arrived.foreign_keys[0].on_delete, data::ReferenceAction::Cascade);
  EXPECT_EQ(arrived.foreign_keys[0].on_update, data::ReferenceAction::NoAction);
  for (const data::ColumnSchema& c : arrived.columns) EXPECT_EQ(c.required, c.name == "id") << c.name;
}

TEST_F(KeysEndToEnd, AutoNumberValuesAndTheNextValueAreKept) {
  // Two numbered by Access, one given its number.
  run(*openAccessAt(source), {"CREATE TABLE [Tickets] ([ID] COUNTER, [Note] TEXT(20))",
                              "INSERT INTO [Tickets] ([Note]) VALUES ('a')", "INSERT INTO [Tickets] ([Note]) VALUES ('b')",
                              "INSERT INTO [Tickets] ([ID], [Note]) VALUES (7, 'c')"});
  const data::TableSchema access = openAccessAt(source)->tableSchema("Tickets");
  ASSERT_TRUE(access.columns[0].identity.has_value());
  ASSERT_TRUE(access.columns[0].identity->next.has_value());
  const int64_t next = *access.columns[0].identity->next;

  addSelected(list1, "Tickets");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  const data::TableSchema arrived = openServer(database)->tableSchema("Tickets");
  ASSERT_TRUE(arrived.columns[0].identity.has_value());
  EXPECT_EQ(next, 8);
  EXPECT_EQ(arrived.columns[0].identity->next, 8);
  EXPECT_TRUE(arrived.columns[0].required);
  runServer(database, {"INSERT INTO [Tickets] ([Note]) VALUES (N'd')"});
  EXPECT_EQ(serverRows("SELECT [ID], [Note] FROM [Tickets] ORDER BY [ID]"),
            (std::vector<std::string>{"1|a", "2|b", "7|c", "8|d"}));
}

TEST_F(KeysEndToEnd, BothLoadPathsKeepAutoNumbersAndOverwriteAKeyedTable) {
  // The staged bulk load and the INSERT path in turn, each overwriting the
  // table the other made: the new table takes the PK_ name the old one held.
  run(*openAccessAt(source), {"CREATE TABLE [Tickets] ([ID] COUNTER PRIMARY KEY, [Note] TEXT(20) NOT NULL)",
                              "INSERT INTO [Tickets] ([ID], [Note]) VALUES (3, 'a')",
                              "INSERT INTO [Tickets] ([ID], [Note]) VALUES (9, '')",
                              "INSERT INTO [Tickets] ([ID], [Note]) VALUES (5, 'c')"});
  addSelected(list1, "Tickets");
  for (const bool bulk : {true, false, true}) {
    SCOPED_TRACE(bulk ? "bulk copy" : "INSERT");
    data::SetBulkCopyEnabled(bulk);
    env.script().answerYes();
    SendTablesToSqlServer(parts());
    data::SetBulkCopyEnabled(true);
    ASSERT_TRUE(env.script().messages().isEmpty()) << env.script().messages().join("\n").toStdString();
    const data::TableSchema arrived = openServer(database)->tableSchema("Tickets");
    EXPECT_EQ(arrived.primary_key_name, "PK_Tickets");
    ASSERT_TRUE(arrived.columns[0].identity.has_value());
    EXPECT_EQ(arrived.columns[0].identity->next, 10);
    EXPECT_TRUE(arrived.columns[1].required);
    EXPECT_EQ(serverRows("SELECT [ID], [Note] FROM [Tickets] ORDER BY [ID]"),
              (std::vector<std::string>{"3|a", "5|c", "9|"}));
    EXPECT_EQ(serverRows("SELECT COUNT(*) FROM sys.tables WHERE name LIKE N'~%'"), std::vector<std::string>{"0"});
  }
}

TEST_F(KeysEndToEnd, SendingAgainOverwritesTablesThatForeignKeysReferTo) {
  addSelected(list1, "Table1");
  addSelected(list1, "Table2");
  SendTablesToSqlServer(parts());
  // Table2 again alone: Table1's key to it is dropped with it and made again.
  list1.clear();
  addSelected(list1, "Table2");
  env.script().answerYes();
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.script().messages().size() == 1) << env.script().messages().join("\n").toStdString();
  const data::TableSchema again = openServer(database)->tableSchema("Table1");
  ASSERT_EQ(again.foreign_keys.size(), 1u);
  EXPECT_EQ(again.foreign_keys[0].name, "Table2Table1");
  EXPECT_EQ(again.foreign_keys[0].on_delete, data::ReferenceAction::Cascade);
  // Both again: each gets its keys from Access.
  list1.clear();
  addSelected(list1, "Table1");
  addSelected(list1, "Table2");
  env.script().answerYes();
  env.script().answerYes();
  SendTablesToSqlServer(parts());
  const QString last = summary();
  EXPECT_TRUE(last.startsWith("Sent: Table2, Table1\r\n")) << last.toStdString();
  EXPECT_EQ(openServer(database)->tableSchema("Table1").foreign_keys, again.foreign_keys);
  EXPECT_EQ(openServer(database)->tableSchema("Table2").referenced_by.size(), 1u);
}

TEST_F(KeysEndToEnd, AutoNumberGoesToSqlServerAndBackWithItsValues) {
  run(*openAccessAt(source), {"CREATE TABLE [Tickets] ([ID] COUNTER, [Note] TEXT(20) NOT NULL)",
                              "INSERT INTO [Tickets] ([Note]) VALUES ('a')",
                              "INSERT INTO [Tickets] ([ID], [Note]) VALUES (7, 'c')"});
  addSelected(list1, "Tickets");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();

  logins.access() = {mdb, QString()};  // back into an empty file
  list1.clear();
  addSelected(list2, "Tickets");
  SendTablesToAccess(parts());
  const data::TableSchema back = openAccess()->tableSchema("Tickets");
  ASSERT_EQ(back.columns.size(), 2u);
  ASSERT_TRUE(back.columns[0].identity.has_value());
  EXPECT_EQ(back.columns[0].identity->next, 8);
  EXPECT_TRUE(back.columns[1].required);
  EXPECT_EQ(mdbExport("Tickets"), "ID,Note\n1,\"a\"\n7,\"c\"\n");
}

// mdb-schema's keys, indexes and required columns of the user tables of
// `file`, one line each, sorted: the lines a round trip must give back
// (column types follow the type maps and may change). Its relationships are
// left to RelationshipRows: mdb-schema lists only the first relationship of
// a file Access wrote, though MSysRelationships holds them all.
QStringList SchemaLines(const QString& file) {
  QProcess p;
  p.start("mdb-schema", {"--indexes", "--relations", "--not-null", "--no-default-values", file, "postgres"});
  p.waitForFinished(20000);
  QStringList out;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
    const QString l = line.trimmed();
    if (l.contains("msys", Qt::CaseInsensitive) || l.startsWith("--")) continue;
    if (l.contains("INDEX") || l.contains("PRIMARY KEY") || l.contains("NOT NULL")) out << l;
  }
  out.sort();
  return out;
}

// The rows of MSysRelationships of the user tables as mdb-export reads them
// (its heading among them), sorted.
QStringList RelationshipRows(const QString& file) {
  QProcess p;
  p.start("mdb-export", {file, "MSysRelationships"});
  p.waitForFinished(20000);
  QStringList out;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    if (!line.contains("MSys")) out << line;
  out.sort();
  return out;
}

TEST_F(KeysEndToEnd, AnAccessFileGoesToSqlServerAndBackWithItsKeysIndexesAutoNumberAndRelationship) {
  // A file Access made (three keyed tables, Table1 to Table2 a relationship
  // with cascading deletes) and one table the engine adds to it: an
  // AutoNumber key, a required text, a unique and a descending index, and a
  // relationship to Table2.
  source = dir.filePath("round.accdb");
  ASSERT_TRUE(CopySharedFile("V2007/indexTestV2007.accdb", source));
  logins.access() = {source, QString()};
  run(*openAccessAt(source),
      {"CREATE TABLE [Tickets] ([No] COUNTER PRIMARY KEY, [Code] TEXT(10) NOT NULL, [Owner] INTEGER, [At] DATETIME)",
       "CREATE UNIQUE INDEX [ByCode] ON [Tickets] ([Code])", "CREATE INDEX [ByAt] ON [Tickets] ([At] DESC)",
       "ALTER TABLE [Tickets] ADD CONSTRAINT [Table2Tickets] FOREIGN KEY ([Owner]) REFERENCES [Table2] ([id])",
       "INSERT INTO [Tickets] ([Code], [Owner], [At]) VALUES ('x1', NULL, #2001-02-03#)",
       "INSERT INTO [Tickets] ([No], [Code], [Owner]) VALUES (40, 'x2', NULL)",
       "INSERT INTO [Tickets] ([Code], [Owner]) VALUES ('x3', NULL)"});
  const QStringList tables{"Table1", "Table2", "Table3", "Tickets"};
  const data::TableSchema tickets = openAccessAt(source)->tableSchema("Tickets");
  ASSERT_EQ(tickets.columns[0].identity->next, 42);
  for (const QString& t : tables) addSelected(list1, t);
  SendTablesToSqlServer(parts());
  ASSERT_FALSE(summary().contains("Not sent")) << summary().toStdString();

  logins.access() = {mdb, QString()};  // back into an empty file
  for (const QString& t : tables) addSelected(list2, t);
  list1.clear();
  SendTablesToAccess(parts());
  EXPECT_EQ(env.script().messages().join("\n"), "") << env.script().messages().join("\n").toStdString();

  const QStringList original = SchemaLines(source);
  EXPECT_EQ(original.size(), 9) << original.join("\n").toStdString();
  EXPECT_EQ(SchemaLines(mdb).join("\n").toStdString(), original.join("\n").toStdString());
  const QStringList relationships = RelationshipRows(source);
  EXPECT_EQ(relationships.size(), 4) << relationships.join("\n").toStdString();
  EXPECT_EQ(RelationshipRows(mdb).join("\n").toStdString(), relationships.join("\n").toStdString());
  const QString rows_there = mdbExport("Tickets");  // the target
  EXPECT_EQ(rows_there, "No,Code,Owner,At\n1,\"x1\",,\"02/03/01 00:00:00\"\n40,\"x2\",,\n41,\"x3\",,\n");
  for (const QString& t : {QStringLiteral("Table1"), QStringLiteral("Table2"), QStringLiteral("Table3")}) {
    QProcess p;
    p.start("mdb-export", {source, t});
    p.waitForFinished(20000);
    EXPECT_EQ(mdbExport(t), QString::fromUtf8(p.readAllStandardOutput())) << t.toStdString();
  }
  const data::TableSchema back = openAccess()->tableSchema("Tickets");
  ASSERT_TRUE(back.columns[0].identity.has_value());
  EXPECT_EQ(back.columns[0].identity->next, 42);
}

TEST_F(KeysEndToEnd, RowsThatBreakAUniqueIndexOnSqlServerFailTheirTableWithTheDuplicateNamed) {
  // Access tells 'a' and 'a ' apart; SQL Server ignores trailing blanks.
  run(*openAccessAt(source), {"CREATE TABLE [Codes] ([Code] TEXT(10))", "CREATE UNIQUE INDEX [OneCode] ON [Codes] ([Code])",
                              "INSERT INTO [Codes] VALUES ('a')", "INSERT INTO [Codes] VALUES ('a ')",
                              "INSERT INTO [Codes] VALUES ('b')"});
  addSelected(list1, "Table2");
  addSelected(list1, "Codes");
  SendTablesToSqlServer(parts());
  const QString report = summary();
  EXPECT_TRUE(report.startsWith("Not sent:\r\nCodes: ")) << report.toStdString();
  EXPECT_TRUE(report.contains("'dbo.Codes'") && report.contains("'OneCode'") && report.contains("The duplicate key value is (a"))
      << report.toStdString();
  EXPECT_TRUE(report.contains("Sent: Table2")) << report.toStdString();
  EXPECT_EQ(serverRows("SELECT COUNT(*) FROM sys.tables WHERE name LIKE N'%Codes%'"), std::vector<std::string>{"0"});
}

TEST_F(KeysEndToEnd, TurnedOffTablesArriveWithoutKeys) {
  keep_keys = false;
  addSelected(list1, "Table1");
  addSelected(list1, "Table2");
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  const data::TableSchema arrived = openServer(database)->tableSchema("Table1");
  EXPECT_TRUE(arrived.primary_key.empty());
  EXPECT_TRUE(arrived.indexes.empty());
  EXPECT_TRUE(arrived.foreign_keys.empty());
}

}  // namespace
}  // namespace ferrolink::testing
