// Column defaults: CREATE TABLE ... DEFAULT keeps the default as Access keeps
// it (the DefaultValue property in the table's LvProp), an INSERT that leaves
// the column out gets it, and the defaults Access itself stored read back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "accessdb/database.h"
#include "accessdb/query/query_sql.h"
#include "accessdb/table/column_properties.h"
#include "tests/accessdb_write/access_file_fixture.h"
#include "tests/accessdb_write/jet3_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::Quote;

std::string Tool(const std::string& args, int* status = nullptr) {
  return testing::Run(std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access " + args + " 2>&1", status);
}

std::string DefaultOf(Database& db, const std::string& table, const std::string& column) {
  auto def = db.table(table);
  return ReadColumnDefaults(db, *def)[size_t(def->findColumn(column) - def->columns.data())];
}

class ColumnDefaults : public ::testing::TestWithParam<const char*> {};

TEST_P(ColumnDefaults, AreKeptAppliedToLeftOutColumnsAndShown) {
  AccessCopy file(GetParam());
  ASSERT_EQ(file.run({"CREATE TABLE t (id COUNTER, c TEXT(10) DEFAULT 'x', n LONG DEFAULT 0, f DOUBLE DEFAULT -1.5, "
                      "b YESNO DEFAULT True, m MEMO DEFAULT \"long \"\"text\"\"\", d DATETIME DEFAULT #2024-02-29#, "
                      "w DATETIME DEFAULT Now(), k CURRENCY DEFAULT 2.5 NOT NULL, plain TEXT(5))",
                      "INSERT INTO t (c) VALUES ('given')", "INSERT INTO t (n, plain) VALUES (5, 'p')",
                      "INSERT INTO t (c, n, m) VALUES (NULL, NULL, NULL)"}),
            "");
  std::vector<std::string> rows = file.rows("t");
  ASSERT_EQ(rows.size(), 3u);
  // Every default applied where the column was left out, nothing where it
  // was named (an explicit Null stays Null); Now() is today's date.
  auto strip_now = [](std::string row) {
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) f.push_back(row.substr(at, bar - at));
    f.push_back(row.substr(at));
    EXPECT_NE(f[7], "NULL") << row;
    f[7] = "now";
    std::string out;
    for (const auto& x : f) out += (out.empty() ? "" : "|") + x;
    return out;
  };
  EXPECT_EQ(strip_now(rows[0]), "1|given|0|-1.5|1|long \"text\"|2024-02-29 00:00:00|now|2.5000|NULL");
  EXPECT_EQ(strip_now(rows[1]), "2|x|5|-1.5|1|long \"text\"|2024-02-29 00:00:00|now|2.5000|p");
  EXPECT_EQ(strip_now(rows[2]), "3|NULL|NULL|-1.5|1|NULL|2024-02-29 00:00:00|now|2.5000|NULL");

  auto db = file.openForRead();
  EXPECT_EQ(DefaultOf(*db, "t", "c"), "'x'");
  EXPECT_EQ(DefaultOf(*db, "t", "m"), "\"long \"\"text\"\"\"");
  EXPECT_EQ(DefaultOf(*db, "t", "w"), "Now()");
  EXPECT_EQ(DefaultOf(*db, "t", "plain"), "");
  int status = 0;
  const std::string schema = Tool("schema " + Quote(file.path()) + " t", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(schema.find("c\tText\t10\t202\tDEFAULT 'x'\n"), std::string::npos) << schema;
  EXPECT_NE(schema.find("plain\tText\t5\t202\n"), std::string::npos) << schema;
  // mdbtools reads the same properties.
  const std::string props = testing::Run("mdb-prop " + Quote(file.path()) + " t 2>&1");
  EXPECT_NE(props.find("DefaultValue: #2024-02-29#"), std::string::npos) << props;
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Templates, ColumnDefaults,
                         ::testing::Values("templates/empty2000.mdb", "templates/empty2010.accdb"));

TEST(ColumnDefault, ThatDoesNotSuitItsColumnIsRefusedAtCreate) {
  AccessCopy file("templates/empty2003.mdb");
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE TABLE t (n LONG DEFAULT 'abc')", "Data type mismatch in criteria expression."},
      {"CREATE TABLE t (n BYTE DEFAULT 300)", "Overflow."},
      {"CREATE TABLE t (c TEXT(2) DEFAULT 'long')", nullptr},  // Access's field-too-small text
      {"CREATE TABLE t (n LONG DEFAULT Now())", "Data type mismatch in criteria expression."},
      {"CREATE TABLE t (o LONGBINARY DEFAULT 1)", "Syntax error in field definition."},
      {"CREATE TABLE t (a COUNTER DEFAULT 1)", "Syntax error in field definition."},
      {"CREATE TABLE t (n LONG DEFAULT)", "Syntax error in field definition."},
      {"CREATE TABLE t (n LONG DEFAULT 1 + 2)", "Syntax error in field definition."},
      {"CREATE TABLE t (n LONG DEFAULT Rnd())", "Syntax error in field definition."},
  };
  for (const auto& [statement, message] : cases) {
    const std::string error = file.run({statement});
    if (message) EXPECT_EQ(error, message) << statement;
    else EXPECT_NE(error, "") << statement;
  }
  EXPECT_EQ(file.openForRead()->findObject("t"), nullptr);
}

TEST(ColumnDefault, ADroppedTablesDefaultsDoNotPassToTheNextTable) {
  AccessCopy file("templates/empty2010.accdb");
  auto db = file.openForWrite();
  sql::Executor ex(*db);
  ex.execute("CREATE TABLE a (n LONG DEFAULT 7)");
  EXPECT_EQ(DefaultOf(*db, "a", "n"), "7");
  ex.execute("DROP TABLE a");
  ex.execute("CREATE TABLE b (n LONG)");  // may take a's definition page
  EXPECT_EQ(DefaultOf(*db, "b", "n"), "");
  ex.execute("INSERT INTO b (n) VALUES (1)");
  ex.execute("CREATE TABLE c (n LONG, m LONG DEFAULT 3)");
  ex.execute("INSERT INTO c (n) VALUES (1)");
  auto cur = db->scan(db->table("c"));
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(cur->row()[1].integer, 3);
}

TEST(ColumnDefault, AccessOwnDefaultsReadBack) {
  auto db = Database::open(testing::SharedFile("V2000/testV2000.mdb"));
  EXPECT_EQ(DefaultOf(*db, "Table1", "H"), "0");
  EXPECT_EQ(DefaultOf(*db, "Table1", "A"), "");
  auto accdb = Database::open(testing::SharedFile("V2010/testV2010.accdb"));
  EXPECT_EQ(DefaultOf(*accdb, "Table4", "data"), "GenGUID()");
}

// An Access 97 file keeps names, properties and query text in its code page.
TEST(ColumnDefault, AndViewsInAnAccess97FileUseItsCodePage) {
  testing::Jet3File file(1252);
  ASSERT_EQ(file.run({"CREATE TABLE [Größe] (n LONG, c TEXT(10) DEFAULT 'é', d DATETIME DEFAULT Date())",
                      "INSERT INTO [Größe] (n) VALUES (1)",
                      "CREATE VIEW [Übersicht] AS SELECT [Größe].c AS Maß FROM [Größe] WHERE c = 'é'"}),
            "");
  auto db = file.openForRead();
  EXPECT_EQ(DefaultOf(*db, "Größe", "c"), "'é'");
  EXPECT_EQ(StoredQuerySql(*db, "Übersicht"), "SELECT [Größe].c AS Maß\r\nFROM Größe\r\nWHERE c = 'é';");
  std::vector<std::string> rows = file.rows("Größe");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 5), "1|é|");
  EXPECT_EQ(rows[0].substr(rows[0].size() - 8), "00:00:00");
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
  // A default the code page cannot hold is refused.
  EXPECT_NE(file.run({"CREATE TABLE t (c TEXT(10) DEFAULT '\u4e2d')"}), "");
}

}  // namespace
}  // namespace accessdb
