// The tool's write commands: scripts split at ";" outside literals and
// names, the first failing statement stopping the script with its place,
// and import of the export format through the bulk path, all or nothing;
// a new database made from nothing, and the sample database the build makes
// with it, read back by our engine, its checks and mdbtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  const std::string nowhere = dir.file("missing-folder/new.mdb");
  EXPECT_NE(Shell(Tool() + " create " + Quote(nowhere) + " 2>&1", &status).find("Cannot write"), std::string::npos);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));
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

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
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
  EXPECT_NE(out.find("row 3, field 'n': Data type mismatch in criteria expression."), std::string::npos) << out;
  EXPECT_EQ(f.rows("dst").size(), 2u);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(ToolImport, RecordsSpanningTheReadBufferAndEveryLineEndImportWhole) {
  // A quoted field of 3 MB (past the reader's 1 MB buffer) holding doubled
  // quotes, commas and line breaks; CR LF, a lone CR, text after a closing
  // quote, a last record without a line end.
  AccessCopy f("templates/empty2010.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([n] INT, [m] MEMO)"}), "");
  std::string big;
  for (int i = 0; big.size() < 3000000; ++i) big += "part " + std::to_string(i) + ", \"q\"\n";
  std::string quoted;
  for (char ch : big) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  const std::string csv = f.path() + ".csv";
  WriteText(csv, "n,m\r\n1,\"" + quoted + "\"\r\n2,\"x\"y\r3,");
  int status = 0;
  const std::string out = Shell(Tool() + " import " + Quote(f.path()) + " t " + Quote(csv) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  const auto rows = f.rows("t");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0] == "1|" + big) << rows[0].substr(0, 100);
  EXPECT_EQ(rows[1], "2|xy");
  EXPECT_EQ(rows[2], "3|NULL");
}

TEST(ToolImport, ExportFormsGiveTheValuesAnInsertGives) {
  // Each text both through import and through INSERT: the same stored
  // values, at the edges of each type and in forms only INSERT's
  // conversion knows ($, thousands separators, words, other date forms).
  const std::vector<std::vector<std::string>> values = {
      {"0", "255", "-32768", "-2147483648", "0.0001", "1899-12-30", "5e-324", "0.1", "1"},
      {"007", "0", "32767", "2147483647", "-922337203685477.5807", "1899-12-29 06:00:00", "-1.7976931348623157e308",
       "3.4e38", "0"},
      {"12", "1", "-1", "-0", "12345678901234.5678", "0100-01-01", "1e300", "-2.5", "-1"},
      {"1,234", "$5", "1e2", "-7.5", "$1,234.5", "9999-12-31 23:59:59", "1,000.5", "1e-50", "True"},
      {"3", "7", "0", "5", "-0", "2024-02-29 00:00:01", "-0", "0.30000001", "no"},
      {"4", "0", "0", "0", "1.23456", "1/2/2024", "0", "0", "yes"}};
  const std::string columns = "[a] INT, [y] BYTE, [s] SMALLINT, [l] LONG, [c] CURRENCY, [d] DATETIME, [f] FLOAT, "
                              "[r] REAL, [b] BIT";
  AccessCopy f("templates/empty2016.accdb");
  std::vector<std::string> statements = {"CREATE TABLE ins (" + columns + ")", "CREATE TABLE imp (" + columns + ")"};
  std::string csv_text = "a,y,s,l,c,d,f,r,b\n";
  for (const auto& row : values) {
    std::string list;
    for (const auto& v : row) list += (list.empty() ? "'" : ", '") + v + "'";
    statements.push_back("INSERT INTO ins VALUES(" + list + ")");
    // Unquoted where the export leaves it so (the direct path), quoted otherwise.
    std::string plain;
    for (const auto& v : row) plain += (plain.empty() ? "" : ",") + (v.find(',') == std::string::npos ? v : "\"" + v + "\"");
    csv_text += plain + "\n";
  }
  ASSERT_EQ(f.run(statements), "");
  const std::string csv = f.path() + ".csv";
  WriteText(csv, csv_text);
  int status = 0;
  const std::string out = Shell(Tool() + " import " + Quote(f.path()) + " imp " + Quote(csv) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(f.rows("imp"), f.rows("ins"));
  // Out of range in the direct path's form: the same overflow as INSERT.
  WriteText(csv, "y\n256\n");
  EXPECT_NE(Shell(Tool() + " import " + Quote(f.path()) + " imp " + Quote(csv) + " 2>&1", &status)
                .find("row 2, field 'y': Overflow."),
            std::string::npos);
}

// Rows are converted on a thread of their own in batches while the engine
// writes the batch before: a problem far into the file, whether the
// conversion or the engine finds it, names its own row and leaves the table
// as it was; blank lines still count as rows.
TEST(ToolImport, AProblemDeepInALongFileNamesItsRowAndChangesNothing) {
  AccessCopy f("templates/empty2010.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([n] INT, [s] TEXT(8), [d] DATETIME, [b] BIT)",
                   "INSERT INTO t VALUES('0', 'kept', '2000-01-01', 1)"}),
            "");
  const std::vector<std::string> before = f.rows("t");
  const std::string csv = f.path() + ".csv";
  // Rows 2 .. 30001, with one blank line after row 10001.
  auto file = [&](int bad_row, const std::string& bad_line) {
    std::string text = "n,s,d,b\n";
    for (int row = 2; row <= 30001; ++row) {
      text += row == bad_row ? bad_line : std::to_string(row) + ",r" + std::to_string(row % 1000) + ",2024-03-01 12:00:00," +
                                              std::to_string(row & 1);
      text += "\n";
      if (row == 10001) text += "\n";
    }
    WriteText(csv, text);
  };
  const struct {
    int row;
    std::string line, message;
  } cases[] = {
      {20001, "7,x,2024-02-30,1", "row 20002, field 'd': Data type mismatch in criteria expression."},
      {2, "7,x,2024-01-01,maybe", "row 2, field 'b': Data type mismatch in criteria expression."},
      {15000, "7,too long!,2024-01-01,1", "row 15001: The field is too small to accept the amount of data"},
      {30001, "7,x", "row 30002: Number of query values and destination fields are not the same."},
      {4097, "99999999999,x,2024-01-01,1", "row 4097, field 'n': Overflow."},
  };
  int status = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    file(c.row, c.line);
    const std::string out = Shell(Tool() + " import " + Quote(f.path()) + " t " + Quote(csv) + " 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(f.rows("t"), before);
  }
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  file(0, "");
  const std::string out = Shell(Tool() + " import " + Quote(f.path()) + " t " + Quote(csv) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "30000 row(s) imported\n");
  const std::vector<std::string> rows = f.rows("t");
  ASSERT_EQ(rows.size(), 30001u);
  EXPECT_EQ(rows[1], "2|r2|2024-03-01 12:00:00|0");
  EXPECT_EQ(rows[30000], "30001|r1|2024-03-01 12:00:00|1");
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(ToolCompact, CutsOffWhatADroppedTableLeftAndRefusesAFileInUse) {
  AccessCopy f("templates/empty2003.mdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([n] INT, [m] MEMO)", "INSERT INTO t VALUES('1', '" + std::string(3000, 'm') + "')",
                   "SELECT * INTO c1 FROM t", "SELECT * INTO c2 FROM t", "SELECT * INTO c3 FROM t"}),
            "");
  const auto kept = std::filesystem::file_size(f.path());
  ASSERT_EQ(f.run({"DROP TABLE c2", "DROP TABLE c3"}), "");
  int status = 0;
  {
    auto holder = f.openForWrite();
    std::string out = Shell(Tool() + " compact " + Quote(f.path()) + " 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("file already in use"), std::string::npos) << out;
  }
  EXPECT_EQ(std::filesystem::file_size(f.path()), kept);
  std::string out = Shell(Tool() + " compact " + Quote(f.path()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("compacted: " + std::to_string(kept) + " bytes before"), std::string::npos) << out;
  EXPECT_LT(std::filesystem::file_size(f.path()), kept);
  EXPECT_EQ(f.rows("c1"), f.rows("t"));
  out = Shell(Tool() + " check " + Quote(f.path()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace accessdb
