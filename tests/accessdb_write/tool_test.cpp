// The tool's write commands: scripts split at ";" outside literals and
// names, the first failing statement stopping the script with its place,
// and import of the export format through the bulk path, all or nothing;
// a new database made from nothing, and the sample database the build makes
// with it, read back by our engine, its checks and mdbtools.
#include <gtest/gtest.h>

#include "access_file_fixture.h"
#include "accessdb/sql/script.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::Quote;
std::string Shell(const std::string& c, int* s = nullptr) { return testing::Run(c, s); }

TEST(ScriptSplit, SemicolonsInsideLiteralsAndNamesDoNotSplit) {
  auto st = sql::SplitScript("CREATE TABLE [a;b] ([x] TEXT);\n  INSERT INTO [a;b] VALUES('1;2');;\n"
                             "INSERT INTO `c;d` VALUES(\"q;\", 'it''s;')");
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].text, "CREATE TABLE [a;b] ([x] TEXT)");
  EXPECT_EQ(st[1].text, "INSERT INTO [a;b] VALUES('1;2')");
  EXPECT_EQ(st[1].line, 2u);
  EXPECT_EQ(st[1].column, 3u);
  EXPECT_EQ(st[2].number, 3u);
  EXPECT_EQ(st[2].line, 3u);
  EXPECT_EQ(st[2].text, "INSERT INTO `c;d` VALUES(\"q;\", 'it''s;')");
}

std::string Tool() { return std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access"; }

TEST(ToolCreate, NewDatabaseTakesTheSampleScriptAndReadsBackEverywhere) {
  testing::ScratchDir dir;
  const std::string path = dir.file("new.mdb");
  int status = 0;
  EXPECT_EQ(Shell(Tool() + " create " + Quote(path) + " 2>&1", &status), "");
  ASSERT_EQ(status, 0);
  EXPECT_NE(Shell(Tool() + " create " + Quote(path) + " 2>&1", &status).find("Database already exists."),
            std::string::npos);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".creating"));
  {
    auto db = Database::open(path);
    EXPECT_EQ(db->format().version, JetVersion::Jet4);
    EXPECT_EQ(testing::StorageProblems(*db), std::vector<std::string>{});
  }
  EXPECT_EQ(Shell("mdb-tables -1 -S " + Quote(path)), "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");

  // The script the build runs for the sample database, on the new file and
  // on the build's own sample: both pass every check and read alike.
  Shell(Tool() + " sql " + Quote(path) + " - < " + Quote(FERROLINK_SOURCE_DIR "/shell/program_folder/sample.sql") +
            " > /dev/null 2>&1",
        &status);
  ASSERT_EQ(status, 0);
  for (const std::string& file : {path, std::string(FERROLINK_BINARY_DIR "/Samples/sample.mdb")}) {
    SCOPED_TRACE(file);
    EXPECT_NE(Shell(Tool() + " check " + Quote(file) + " 2>&1", &status).find("\n0 problem(s)"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("mdb-tables -1 " + Quote(file)), "Customers\nProducts\nOrders\nOrder Details\n");
    auto db = Database::open(file);
    EXPECT_EQ(testing::EngineRows(*db, "Customers").size(), 3u);
    EXPECT_EQ(testing::EngineRows(*db, "Order Details"),
              (std::vector<std::string>{"1|1|40|0", "1|3|2|0.05", "2|2|10|0.1", "3|3|4|0"}));
    const std::string orders = Shell("mdb-export " + Quote(file) + " Orders");
    EXPECT_NE(orders.find("2,2,\"06/04/24 16:40:00\",,48.0500,9870.25"), std::string::npos) << orders;
    EXPECT_NE(Shell("mdb-export " + Quote(file) + " Customers").find("\"Café São Bento\""), std::string::npos);
  }
}

TEST(ToolSql, ScriptStopsAtFirstFailureKeepingTheStatementsBefore) {
  AccessCopy f("templates/empty2003.mdb");
  int status = 0;
  std::string out = Shell("printf \"CREATE TABLE t ([a] INT);\\nINSERT INTO t VALUES('1');\\n"
                        "INSERT INTO t VALUES('x');\\nINSERT INTO t VALUES('3')\" | " +
                            Tool() + " sql " + Quote(f.path()) + " - 2>&1",
                        &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("statement 3 (line 3, column 1): Data type mismatch in criteria expression."),
            std::string::npos)
      << out;
  EXPECT_EQ(f.rows("t"), std::vector<std::string>{"1"});
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(ToolImport, ExportedRowsImportBackAndABadRowChangesNothing) {
  AccessCopy f("templates/empty2019.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE src ([n] INT, [t] TEXT(20), [m] MEMO, [d] DATETIME, [c] CURRENCY, [b] BIT, "
                   "[g] GUID, [o] OLEOBJECT)",
                   "INSERT INTO src VALUES('1', 'a \"quoted\", text', 'line1\nline2', '2024-01-02 03:04:05', "
                   "'1.5', 1, '{00112233-4455-6677-8899-AABBCCDDEEFF}', 'xy')",
                   "INSERT INTO src VALUES(NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL)",
                   "SELECT a1.* INTO `dst` FROM `src` AS a1;", "DROP TABLE [dst]",
                   "CREATE TABLE dst ([n] INT, [t] TEXT(20), [m] MEMO, [d] DATETIME, [c] CURRENCY, [b] BIT, "
                   "[g] GUID, [o] OLEOBJECT)"}),
            "");
  std::string csv = f.path() + ".csv";
  Shell(Tool() + " export " + Quote(f.path()) + " src > " + Quote(csv));
  int status = 0;
  std::string out = Shell(Tool() + " import " + Quote(f.path()) + " dst " + Quote(csv) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(f.rows("dst"), f.rows("src"));
  // A bad row: nothing of the file is imported.
  Shell("printf 'n,t\\n5,ok\\nnot a number,x\\n' > " + Quote(csv));
  out = Shell(Tool() + " import " + Quote(f.path()) + " dst " + Quote(csv) + " 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("row 3: Data type mismatch in criteria expression."), std::string::npos) << out;
  EXPECT_EQ(f.rows("dst").size(), 2u);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace accessdb
