// Access queries become SQL Server views that select the rows the query
// means: the stored query of Microsoft Access's own files, filled with rows
// worked out by hand, through the engine, the translator and the TDS test
// server.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/access_to_sqlserver.h"

namespace ferrolink::testing {
namespace {

using data::Value;

class ViewsEndToEnd : public EndToEndFixture {
 protected:
  void SetUp() override { prepare("views"); }
};

TEST_F(ViewsEndToEnd, TheStoredQueryOfEachAccessVersionSelectsItsRows) {
  for (const char* file : {"V2000/queryTestV2000.mdb", "V2007/queryTestV2007.accdb", "V2010/queryTestV2010.accdb"}) {
    SCOPED_TRACE(file);
    database = freshDatabase("views");
    logins.sql() = serverLogin(database);
    const QString copy = dir.filePath(QFileInfo(file).fileName());
    ASSERT_TRUE(CopySharedFile(file, copy));
    logins.access() = {copy, QString()};
    // SelectQuery: DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3
    // FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER
    // JOIN Table2 ON Table3.col1 = Table2.col2 AND Table3.col1 = Table2.col1
    // WHERE Table2.col2 = "foo" Or In ("buzz", "bazz") ORDER BY Table2.col1.
    run(*openAccessAt(copy),
        {"INSERT INTO Table1 VALUES ('foo', 'a', 'x')", "INSERT INTO Table1 VALUES ('foo', 'a', 'x')",
         "INSERT INTO Table1 VALUES ('buzz', 'b', 'y')", "INSERT INTO Table1 VALUES ('nope', 'c', 'z')",
         "INSERT INTO Table3 (col1, col3) VALUES ('foo', 'f3')", "INSERT INTO Table3 (col1, col3) VALUES ('buzz', 'b3')",
         "INSERT INTO Table3 (col1, col3) VALUES ('nope', 'n3')", "INSERT INTO Table2 (col1, col2) VALUES ('foo', 'foo')",
         "INSERT INTO Table2 (col1, col2) VALUES ('buzz', 'buzz')",
         "INSERT INTO Table2 (col1, col2) VALUES ('nope', 'nope')",
         "INSERT INTO Table2 (col1, col2) VALUES ('bazz', 'bazz')"});
    list1.clear();
    list2.clear();
    for (const char* table : {"Table1", "Table2", "Table3"}) addSelected(list1, table);
    addSelected(list1, "SelectQuery", kKindView);
    env.script().shown.clear();
    SendTablesToSqlServer(parts());
    // The only message: the ORDER BY a view cannot keep.
    ASSERT_EQ(env.script().messages().size(), 1);
    EXPECT_TRUE(env.script().messages()[0].contains("SelectQuery: ORDER BY dropped"))
        << env.script().messages()[0].toStdString();

    auto c = openServer(database);
    std::vector<std::string> names;
    const Rows rows = readAll(*c, "SELECT * FROM [SelectQuery] ORDER BY [Table2.col1]", &names);
    // Fields that share a name are named after their tables, as Access shows them.
    EXPECT_EQ(names, (std::vector<std::string>{"Table1.col1", "Table1.col2", "Table1.col3", "Table2.col1",
                                               "Table2.col2", "Table3.col3"}));
    auto row = [](std::initializer_list<const char*> values) {
      std::vector<Value> out;
      for (const char* v : values) out.push_back(Value{std::string(v)});
      return out;
    };
    EXPECT_EQ(rows, (Rows{row({"buzz", "b", "y", "buzz", "buzz", "b3"}), row({"foo", "a", "x", "foo", "foo", "f3"})}));
  }
}

}  // namespace
}  // namespace ferrolink::testing
