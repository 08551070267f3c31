// Access queries become SQL Server views that select the rows the query
// means: the stored query of Microsoft Access's own files, filled with rows
// worked out by hand, through the engine, the translator and the TDS test
// server.
#include <gtest/gtest.h>

#include <QFile>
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

// The build's sample database: its four queries (a join, one with &, IIf,
// a #date# and Like, a grouped one, and a TOP over another query) become
// views with the rows worked out by hand from sample.sql.
TEST_F(ViewsEndToEnd, TheSampleDatabasesQueriesSelectTheirRows) {
  const QString copy = dir.filePath("sample.mdb");
  ASSERT_TRUE(QFile::copy(FERROLINK_BINARY_DIR "/Samples/sample.mdb", copy));
  logins.access() = {copy, QString()};
  for (const char* table : {"Customers", "Products", "Orders", "Order Details"}) addSelected(list1, table);
  // Selected before the view it reads.
  for (const char* query : {"Top Customers", "Recent Orders", "Sales By Product", "Orders With Customers"})
    addSelected(list1, query, kKindView);
  SendTablesToSqlServer(parts());
  ASSERT_EQ(env.script().messages().size(), 1);  // the notes on the ORDER BYs a view cannot keep
  EXPECT_TRUE(env.script().messages()[0].contains("Sales By Product: ORDER BY dropped"))
      << env.script().messages()[0].toStdString();

  auto c = openServer(database);
  auto text = [](const char* v) { return Value{std::string(v)}; };
  auto number = [](const Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return double(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* m = std::get_if<data::Decimal>(&v)) {
      double x = double(m->unscaled);
      for (int k = 0; k < m->scale; ++k) x /= 10;
      return x;
    }
    ADD_FAILURE() << "not a number";
    return 0.0;
  };
  Rows rows = readAll(*c, "SELECT * FROM [Orders With Customers] ORDER BY [OrderID]");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], text("Café São Bento"));
  EXPECT_EQ(rows[2][2], text("Kyoto"));
  EXPECT_EQ(rows[0][3], Value{(data::DateTime{2024, 6, 3, 9, 15})});

  rows = readAll(*c, "SELECT * FROM [Recent Orders] ORDER BY [OrderID]");
  EXPECT_EQ(rows, (Rows{{Value{int64_t{2}}, text("Café São Bento (São Paulo)"), text("open")},
                        {Value{int64_t{3}}, text("Kiri Ceramics (Kyoto)"), text("shipped")}}));

  rows = readAll(*c, "SELECT [ProductName], [Units], [Revenue] FROM [Sales By Product] ORDER BY [ProductName]");
  ASSERT_EQ(rows.size(), 3u);
  const double revenue[] = {340, 134.1, 230.1};  // Earl Grey, Espresso, tea bowl: quantity * price * (1 - discount)
  const int64_t units[] = {40, 10, 6};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(number(rows[i][1]), double(units[i])) << i;
    EXPECT_NEAR(number(rows[i][2]), revenue[i], 1e-4) << i;  // the discounts are Single
  }

  rows = readAll(*c, "SELECT * FROM [Top Customers]");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], text("Kiri Ceramics"));
  EXPECT_EQ(rows[1][0], text("Café São Bento"));
  EXPECT_NEAR(number(rows[0][1]) + number(rows[1][1]), 113.05, 1e-9);
}

}  // namespace
}  // namespace ferrolink::testing
