// The queries Microsoft Access stored in the queryTest files, one of each
// kind, must read back as the SQL text Access shows for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "accessdb/database.h"
#include "accessdb/query/query_sql.h"

namespace accessdb {
namespace {

// FERROLINK_SHARED_DATA is set by the build and points at the directory that holds the sample
// Access files.
std::string Sample(const std::string& relative) { return std::string(FERROLINK_SHARED_DATA) + "/" + relative; }

// Joins the lines with CRLF and adds no break after the last one, which is how the query text
// keeps its line breaks.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

const std::map<std::string, std::string>& ExpectedQueries() {
  // Keys are the query names exactly as they are stored. The map is built once and shared by every
  // test and every file below.
  static const std::map<std::string, std::string> expected = {
      {"SelectQuery",
       Lines({"SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3",
              "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON "
              "(Table3.col1 = Table2.col2) AND (Table3.col1 = Table2.col1)",
              "WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))", "ORDER BY Table2.col1;"})},
      {"DeleteQuery",
       Lines({"DELETE Table1.col1, Table1.col2, Table1.col3", "FROM Table1", "WHERE (((Table1.col1)>\"blah\"));"})},
      {"AppendQuery",
       Lines({"INSERT INTO Table3 (col2, col2, col3)", "SELECT [Table1].[col2], [Table2].[col2], [Table2].[col3]",
              "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];"})},
      // The parameter name holds a blank, so it is bracketed as Access
      // requires it to be written.
      {"UpdateQuery",
       Lines({"PARAMETERS [User Name] Text;", "UPDATE Table1",
              "SET Table1.col1 = \"foo\", Table1.col2 = [Table2].[col3], [Table2].[col1] = [User Name]",
              "WHERE ((([Table2].[col1]) Is Not Null));"})},
      {"MakeTableQuery",
       Lines({"SELECT Max(Table2.col1) AS MaxOfcol1, Table2.col2, Table3.col2 INTO Table4",
              "FROM (Table2 INNER JOIN Table1 ON Table2.col1 = Table1.col2) RIGHT JOIN Table3 ON Table1.col2 = "
              "Table3.col3",
              "GROUP BY Table2.col2, Table3.col2",
              "HAVING (((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"));"})},
      {"CrosstabQuery",
       Lines({"TRANSFORM Count([Table2].[col2]) AS CountOfcol2",
              "SELECT Table2_1.col1, [Table2].[col3], Avg(Table2_1.col2) AS AvgOfcol2",
              "FROM (Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1]) INNER JOIN Table2 AS Table2_1 ON "
              "[Table2].[col1]=Table2_1.col3",
              "WHERE ((([Table1].[col1])>\"10\") And ((Table2_1.col1) Is Not Null) And "
              "((Avg(Table2_1.col2))>\"10\"))",
              "GROUP BY Table2_1.col1, [Table2].[col3]", "ORDER BY [Table2].[col3]", "PIVOT [Table1].[col1];"})},
      {"UnionQuery",
       Lines({"Select Table1.col1, Table1.col2", "where Table1.col1 = \"foo\"", "UNION",
              "Select Table2.col1, Table2.col2", "UNION ALL Select Table3.col1, Table3.col2",
              "where Table3.col3 > \"blah\";"})},
      // Typed text, without the NUL the file keeps after it.
      {"PassthroughQuery", "ALTER TABLE Table4 DROP COLUMN col5;"},
      {"DataDefinitionQuery", "CREATE TABLE Table5 (col1 CHAR, col2 CHAR);"},
  };
  return expected;
}

class StoredQueries : public ::testing::TestWithParam<const char*> {};

// Runs once for each of the three file versions. Each file must hold exactly the same nine queries
// with the same text.
TEST_P(StoredQueries, EveryKindReadsBackAsAccessShowsIt) {
  std::unique_ptr<Database> db = Database::open(Sample(GetParam()));
  size_t queries = 0;
  for (const CatalogEntry& e : db->catalog()) {
    // rfind at position 0 checks for a "~" prefix. Names starting with "~" are skipped and neither
    // checked nor counted.
    if (!e.isQuery() || e.name.rfind("~", 0) == 0) continue;
    ++queries;
    auto it = ExpectedQueries().find(e.name);
    // ASSERT ends the test here, because dereferencing it on the next line would be invalid if the
    // name were missing.
    ASSERT_NE(it, ExpectedQueries().end()) << e.name;
    EXPECT_EQ(StoredQuerySql(*db, e.name), it->second) << e.name;
  }
  // This count catches an expected query that the file no longer holds, which the lookup loop
  // alone would miss.
  EXPECT_EQ(queries, ExpectedQueries().size());
}

INSTANTIATE_TEST_SUITE_P(AccessFiles, StoredQueries,
                         ::testing::Values("V2000/queryTestV2000.mdb", "V2007/queryTestV2007.accdb",
                                           "V2010/queryTestV2010.accdb"));

TEST(StoredQuery, NameIsMatchedWithoutRegardToCase) {
  std::unique_ptr<Database> db = Database::open(Sample("V2010/queryTestV2010.accdb"));
  // The name is given in lower case while the catalog stores "DeleteQuery", so the lookup ignores
  // case.
  EXPECT_EQ(StoredQuerySql(*db, "deletequery"), ExpectedQueries().at("DeleteQuery"));
}

TEST(StoredQuery, TablesAndMissingNamesAreNotQueries) {
  std::unique_ptr<Database> db = Database::open(Sample("V2000/queryTestV2000.mdb"));
  // A table, an unknown name and the empty name all fail with the same AccessError message.
  for (const char* name : {"Table1", "NoSuchQuery", ""}) {
    try {
      StoredQuerySql(*db, name);
      // This is reached only if the lookup did not throw.
      ADD_FAILURE() << name;
    } catch (const AccessError& e) {
      EXPECT_STREQ(e.what(), "Item not found in this collection.");
    }
  }
}

TEST(StoredQuery, ToolPrintsTheQueryAndFailsForAMissingOne) {
  std::string tool = std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access";
  // The sample path is wrapped in single quotes for the shell that popen starts.
  std::string command = tool + " query-sql '" + Sample("V2007/queryTestV2007.accdb") + "' UnionQuery";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  // pclose returns the tool's exit status. Zero means success.
  EXPECT_EQ(pclose(out), 0);
  // The tool prints the stored text with a single "\n" after it.
  EXPECT_EQ(text, ExpectedQueries().at("UnionQuery") + "\n");

  // "2>&1" sends the error message to the pipe, so it can be read along with stdout.
  std::string failing = tool + " query-sql '" + Sample("V2007/queryTestV2007.accdb") + "' Nope 2>&1";
  out = popen(failing.c_str(), "r");
  ASSERT_NE(out, nullptr);
  text.clear();
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  // A missing query must make the tool exit with a nonzero status.
  EXPECT_NE(pclose(out), 0);
  EXPECT_NE(text.find("Item not found in this collection."), std::string::npos) << text;
}

}  // namespace
}  // namespace accessdb
