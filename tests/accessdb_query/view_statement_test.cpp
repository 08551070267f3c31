// CREATE VIEW and DROP VIEW: stored select queries written by the engine must
// read back as the text they were made from (query-sql), hold the rows Access
// itself keeps for the same query, leave the file sound, and be refused
// whole when the text is not a simple SELECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "accessdb/catalog.h"
#include "accessdb/database.h"
#include "accessdb/query/query_sql.h"
#include "tests/accessdb_write/access_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::Quote;


// Joins the lines with CRLF and adds no break after the last one, so the texts match what
// query-sql prints.
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += (out.empty() ? "" : "\r\n") + std::string(l);
  return out;
}

// Reads the whole file in binary mode, so two snapshots can be compared byte for byte. A file that
// cannot be opened reads as empty.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A row of MSysQueries without its object id and Order bytes.
using RowKey = std::tuple<int, std::string, std::string, std::string, int>;

// Object id and Order bytes are left out, and the rows go into a multiset, so only which rows
// exist counts, including duplicates, and not their order. A missing query yields an empty set.
std::multiset<RowKey> RowKeys(Database& db, const std::string& query) {
  const CatalogEntry* e = db.findObject(query);
  std::multiset<RowKey> out;
  if (!e) return out;
  for (const QueryRow& r : ReadQueryRows(db, e->id)) {
    // Access keeps a union side with the line break typed after it.
    std::string expression = r.expression.value_or("-");
    while (!expression.empty() && std::isspace(static_cast<unsigned char>(expression.back()))) expression.pop_back();
    // Trailing whitespace has already been trimmed from the expression, so a union side stored
    // with a line break compares equal to one stored without it.
    out.insert({r.attribute, r.name1.value_or("-"), r.name2.value_or("-"), expression, r.flag.value_or(-1)});
  }
  return out;
}

const char* const kQueryFiles[] = {"V2000/queryTestV2000.mdb", "V2007/queryTestV2007.accdb",
                                   "V2010/queryTestV2010.accdb"};

// Every select query (plain and union) of the files Access made, through
// CREATE VIEW into an empty file of each version and back.
class SharedSelectQueries : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(SharedSelectQueries, ReadBackAsWrittenWithTheRowsAccessKeeps) {
  // Each source file Access made is paired with each empty template, in both the 2000 and the 2010
  // formats.
  auto [source_file, template_file] = GetParam();
  auto source = Database::open(testing::SharedFile(source_file));
  AccessCopy target(template_file);
  size_t views = 0;
  for (const CatalogEntry& e : source->catalog()) {
    if (!e.isQuery() || (e.queryKind() != query_kind::kSelect && e.queryKind() != query_kind::kUnion)) continue;
    const std::string text = StoredQuerySql(*source, e.name);
    // The name is bracketed in case it needs it. run returns an empty string on success and the
    // error message otherwise.
    ASSERT_EQ(target.run({"CREATE VIEW [" + e.name + "] AS " + text}), "") << e.name;
    // The file is reopened after every write so the reads see what was actually stored.
    auto db = target.openForRead();
    EXPECT_EQ(StoredQuerySql(*db, e.name), text) << e.name;
    EXPECT_EQ(db->findObject(e.name)->queryKind(), e.queryKind());
    // The rows CREATE VIEW writes must match the rows Access keeps for the same query, apart from
    // ids and order.
    EXPECT_EQ(RowKeys(*db, e.name), RowKeys(*source, e.name)) << e.name;
    ++views;
  }
  // Each file holds exactly two select-kind queries, so seeing two proves none was skipped.
  EXPECT_EQ(views, 2u);  // SelectQuery and UnionQuery
  EXPECT_EQ(target.storageProblems(), std::vector<std::string>{});
  int status = 0;
  // The external mdb-queries tool must accept the written file, list the new query and print its
  // WHERE clause.
  std::string listed = testing::Run("mdb-queries -L -1 " + Quote(target.path()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_NE(listed.find("SelectQuery"), std::string::npos) << listed;
  std::string select = testing::Run("mdb-queries " + Quote(target.path()) + " SelectQuery 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(select.find("WHERE (((Table2.col2)=\"foo\""), std::string::npos) << select;
}

INSTANTIATE_TEST_SUITE_P(
    AccessFiles, SharedSelectQueries,
    ::testing::Combine(::testing::ValuesIn(kQueryFiles),
                       ::testing::Values("templates/empty2000.mdb", "templates/empty2010.accdb")));

// Texts in the form query-sql gives back, one per construct: each must come
// back unchanged.
const std::vector<std::string>& RoundTripTexts() {
  // Each text is already in the form query-sql prints: keywords in upper case, CRLF between
  // clauses and a closing semicolon.
  static const std::vector<std::string> texts = {
      Crlf({"SELECT *", "FROM Orders;"}),
      Crlf({"SELECT TOP 5 PERCENT [Order Details].Qty AS [Total Qty]", "FROM [Order Details]",
            "WITH OWNERACCESS OPTION;"}),
      Crlf({"SELECT DISTINCTROW Orders.OrderID, *", "FROM Orders;"}),
      Crlf({"SELECT DISTINCT TOP 10 c.City", "FROM Customers AS c", "ORDER BY c.City DESC, c.Country;"}),
      Crlf({"SELECT IIf([Freight]>10,\"high\",'low') AS Band, [City] & \", \" & [Country] AS Place",
            "FROM Orders INNER JOIN Customers ON Orders.CustomerID = Customers.CustomerID",
            "WHERE (((Orders.OrderDate)>=#1/1/2020#) AND ((Customers.City) Like \"*burg*\"));"}),
      Crlf({"SELECT Customers.Country, Sum(Orders.Freight) AS Total",
            "FROM Customers RIGHT JOIN Orders ON Customers.CustomerID = Orders.CustomerID",
            "GROUP BY Customers.Country, Year(Orders.OrderDate)", "HAVING (((Sum(Orders.Freight))>100))",
            "ORDER BY Sum(Orders.Freight) DESC;"}),
      Crlf({"SELECT a.x, b.y", "FROM A AS a INNER JOIN (B AS b LEFT JOIN C ON b.k = C.k) ON a.k = b.k;"}),
      Crlf({"SELECT T.id", "FROM E, (A INNER JOIN B ON A.x = B.x) RIGHT JOIN (C LEFT JOIN D ON C.y = D.y) ON B.z = "
            "C.z;"}),
      Crlf({"SELECT Q.n", "FROM [SELECT n FROM T WHERE n > 1]. AS Q;"}),
      Crlf({"SELECT Orders.OrderID", "FROM Orders",
            "WHERE (((Orders.CustomerID) In (SELECT CustomerID FROM Customers WHERE Country = 'Japan')));"}),
      Crlf({"SELECT Date() AS Today;"}),
      Crlf({"SELECT a FROM t", "UNION SELECT b FROM u", "ORDER BY a;"}),
      Crlf({"SELECT [Weird Name] AS [a;b], 'x;y' AS s", "FROM [My Table];"}),
  };
  return texts;
}

TEST(CreateView, EveryConstructComesBackAsTyped) {
  AccessCopy file("templates/empty2000.mdb");
  std::vector<std::string> statements;
  for (size_t i = 0; i < RoundTripTexts().size(); ++i)
    statements.push_back("CREATE VIEW v" + std::to_string(i) + " AS " + RoundTripTexts()[i]);
  // All the statements go in one run call, so many views written together must also stay
  // consistent.
  ASSERT_EQ(file.run(statements), "");
  auto db = file.openForRead();
  for (size_t i = 0; i < RoundTripTexts().size(); ++i)
    EXPECT_EQ(StoredQuerySql(*db, "v" + std::to_string(i)), RoundTripTexts()[i]);
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
}

TEST(CreateView, AccessSpellingsAreStoredInAccessForm) {
  // Written differently from how Access shows them, read back in Access's form.
  const std::pair<const char*, std::string> cases[] = {
      {"select x from t order by x asc", Crlf({"SELECT x", "FROM t", "ORDER BY x;"})},
      {"SELECT ALL t.x FROM t LEFT OUTER JOIN u ON t.k=u.k;", Crlf({"SELECT t.x", "FROM t LEFT JOIN u ON t.k=u.k;"})},
      {"SELECT s.n FROM (SELECT n FROM t) AS s", Crlf({"SELECT s.n", "FROM [SELECT n FROM t]. AS s;"})},
      {"SELECT * FROM t tt, [u]", Crlf({"SELECT *", "FROM t AS tt, u;"})},
      {"SELECT x FROM t\nUNION ALL\nSELECT y FROM u\n\nWHERE y > 2", Crlf({"SELECT x FROM t", "UNION ALL SELECT y FROM u",
                                                                         "WHERE y > 2;"})},
      {"SELECT Orders.OrderID AS Id FROM Orders INNER JOIN Customers ON (Orders.CustomerID = Customers.CustomerID) "
       "AND (Orders.ShipCity = Customers.City)",
       Crlf({"SELECT Orders.OrderID AS Id", "FROM Orders INNER JOIN Customers ON (Orders.CustomerID = "
             "Customers.CustomerID) AND (Orders.ShipCity = Customers.City);"})},
  };
  AccessCopy file("templates/empty2010.accdb");
  int n = 0;
  for (const auto& [typed, shown] : cases) {
    const std::string name = "q" + std::to_string(n++);
    // Each case is written as its own view and read back right away, so a failure points at the
    // one spelling.
    ASSERT_EQ(file.run({"CREATE VIEW " + name + " AS " + typed}), "") << typed;
    EXPECT_EQ(StoredQuerySql(*file.openForRead(), name), shown) << typed;
  }
}

TEST(CreateView, ColumnListNamesTheColumns) {
  AccessCopy file("templates/empty2000.mdb");
  ASSERT_EQ(file.run({"CREATE VIEW v (First, [Second one]) AS SELECT t.a, t.b AS old FROM t"}), "");
  // The column list replaces each select item's alias, so "old" is dropped. "Second one" is
  // bracketed because it holds a blank.
  EXPECT_EQ(StoredQuerySql(*file.openForRead(), "v"), Crlf({"SELECT t.a AS First, t.b AS [Second one]", "FROM t;"}));
  // A column list must match the select items one for one. A list on a star select or on a union
  // is refused.
  for (const char* bad : {"CREATE VIEW w (a) AS SELECT x, y FROM t", "CREATE VIEW w (a) AS SELECT * FROM t",
                          "CREATE VIEW w (a) AS SELECT x FROM t UNION SELECT y FROM u"})
    EXPECT_NE(file.run({bad}), "") << bad;
}

TEST(CreateView, JoinRowsNameTheTablesTheConditionUses) {
  AccessCopy file("templates/empty2010.accdb");
  // The second ON condition mentions B and C, so its row names those tables even though its left
  // side is the A–B join. The extra "C.w > 1" adds no table.
  ASSERT_EQ(file.run({"CREATE VIEW j AS SELECT * FROM (A LEFT JOIN B ON A.k = B.k) INNER JOIN C ON B.z = C.z AND "
                      "C.w > 1"}),
            "");
  auto db = file.openForRead();
  std::vector<std::tuple<std::string, std::string, int>> joins;
  for (const QueryRow& r : ReadQueryRows(*db, db->findObject("j")->id))
    if (r.attribute == query_attribute::kJoin) joins.push_back({*r.name1, *r.name2, *r.flag});
  using J = std::tuple<std::string, std::string, int>;
  // Join rows keep the stored order. Flag 2 marks the LEFT join and flag 1 the INNER join.
  EXPECT_EQ(joins, (std::vector<J>{J{"A", "B", 2}, J{"B", "C", 1}}));
}

// Every refusal leaves the file byte for byte as it was.
TEST(CreateView, WhatIsNotASimpleSelectIsRefusedWhole) {
  // Each message matches the wording Access uses for the same fault, and every statement here must
  // leave the file unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"PARAMETERS [Who] Text; SELECT * FROM t WHERE n = [Who]", "Only simple SELECT queries are allowed in VIEWS."},
      {"TRANSFORM Sum(v) SELECT r FROM t GROUP BY r PIVOT c", "Only simple SELECT queries are allowed in VIEWS."},
      {"DELETE * FROM t", "Only simple SELECT queries are allowed in VIEWS."},
      {"UPDATE t SET a = 1", "Only simple SELECT queries are allowed in VIEWS."},
      {"SELECT * INTO u FROM t", "Only simple SELECT queries are allowed in VIEWS."},
      {"SELECT x FROM t UNION SELECT y INTO z FROM u", "Only simple SELECT queries are allowed in VIEWS."},
      {"SELECT FROM t", "The SELECT statement includes a reserved word or an argument name that is misspelled or "
                        "missing, or the punctuation is incorrect."},
      {"SELECT a FROM t WHERE", "The SELECT statement includes a reserved word or an argument name that is "
                                "misspelled or missing, or the punctuation is incorrect."},
      {"SELECT a FROM t ORDER BY a WHERE a > 1", "The SELECT statement includes a reserved word or an argument "
                                                 "name that is misspelled or missing, or the punctuation is "
                                                 "incorrect."},
      {"SELECT a FROM", "Syntax error in FROM clause."},
      {"SELECT a FROM t,", "Syntax error in FROM clause."},
      {"SELECT a FROM (SELECT a FROM t)", "Syntax error in FROM clause."},
      {"SELECT a FROM t INNER JOIN u", "Syntax error in JOIN operation."},
      {"SELECT a FROM t JOIN u ON t.k = u.k", "Syntax error in FROM clause."},
      {"SELECT a FROM t ORDER BY", "Syntax error in ORDER BY clause."},
      {"SELECT (a FROM t", "Missing ), ], or Item in query expression 'SELECT (a FROM t'."},
      {"SELECT a) FROM t", "Extra ) in query expression 'SELECT a) FROM t'."},
      // The statement as a whole does not split into tokens.
      {"SELECT 'open FROM t", "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
                              "'UPDATE'."},
      {"SELECT a FROM t; SELECT b FROM u", "Characters found after end of SQL statement."},
      {"SELECT a FROM t UNION", "Syntax error in union query."},
      {"SELECT a FROM t WITH OWNERACCESS", "The SELECT statement includes a reserved word or an argument name "
                                           "that is misspelled or missing, or the punctuation is incorrect."},
  };
  AccessCopy file("templates/empty2000.mdb");
  // The existing table and view give the name-collision cases below something to clash with.
  ASSERT_EQ(file.run({"CREATE TABLE t (a LONG)", "CREATE VIEW existing AS SELECT a FROM t"}), "");
  // This snapshot is taken after the setup succeeds and before any refusal is tried.
  const std::string before = FileBytes(file.path());
  for (const auto& [select, message] : cases) EXPECT_EQ(file.run({std::string("CREATE VIEW v AS ") + select}), message) << select;
  // A view may not take a table's name. The message calls any existing object a table.
  EXPECT_EQ(file.run({"CREATE VIEW t AS SELECT 1"}), "Table 't' already exists.");
  // Names clash regardless of case: "EXISTING" is refused because of the view "existing".
  EXPECT_EQ(file.run({"CREATE VIEW EXISTING AS SELECT 1"}), "Table 'EXISTING' already exists.");
  // A name containing a dot is refused. Only the opening of the message is checked.
  EXPECT_EQ(file.run({"CREATE VIEW [a.b] AS SELECT 1"}).substr(0, 7), "'a.b' i");
  for (const char* bad : {"CREATE VIEW v SELECT 1", "CREATE VIEW AS SELECT 1", "CREATE VIEW v AS", "CREATE VIEW v ( AS SELECT 1"})
    EXPECT_EQ(file.run({bad}), "Syntax error in CREATE VIEW statement.") << bad;
  // None of the refusals above has changed a single byte.
  EXPECT_EQ(FileBytes(file.path()), before);
}

TEST(DropView, RemovesTheQueryAndLeavesTheFileSound) {
  AccessCopy file("templates/empty2010.accdb");
  ASSERT_EQ(file.run({"CREATE TABLE t (a LONG)", "CREATE VIEW v1 AS SELECT a FROM t",
                      "CREATE VIEW v2 AS SELECT v1.a FROM v1 ORDER BY v1.a DESC",
                      "CREATE VIEW v3 AS SELECT a FROM t UNION ALL SELECT a FROM v1"}),
            "");
  // The id is taken before the drop, so afterwards the test can check that no rows with it are
  // left.
  int32_t v1_id = file.openForRead()->findObject("v1")->id;
  // DROP VIEW matches the bracketed, upper-case "V1" against the stored "v1" regardless of case.
  EXPECT_EQ(file.run({"DROP VIEW [V1];"}), "");
  {
    auto db = file.openForRead();
    EXPECT_EQ(db->findObject("v1"), nullptr);
    EXPECT_TRUE(ReadQueryRows(*db, v1_id).empty());
    // v2 is built on v1, yet its text still reads back unchanged after v1 is gone.
    EXPECT_EQ(StoredQuerySql(*db, "v2"), Crlf({"SELECT v1.a", "FROM v1", "ORDER BY v1.a DESC;"}));
  }
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
  // A new query never takes the number of a live one.
  ASSERT_EQ(file.run({"CREATE VIEW v4 AS SELECT 1"}), "");
  std::set<int32_t> ids;
  // v4 is made after v1 was dropped. Its id must differ from the ids of the live v2 and v3.
  for (const char* name : {"v2", "v3", "v4"}) ids.insert(file.openForRead()->findObject(name)->id);
  EXPECT_EQ(ids.size(), 3u);

  // The snapshot lets the next three failures prove that they wrote nothing.
  const std::string before = FileBytes(file.path());
  EXPECT_EQ(file.run({"DROP VIEW v1"}), "Query 'v1' does not exist.");
  EXPECT_EQ(file.run({"DROP VIEW t"}), "'t' is a table, not a query; DROP VIEW removes queries only.");
  EXPECT_EQ(file.run({"DROP VIEW v2 v3"}), "Syntax error in DROP TABLE or DROP INDEX.");
  EXPECT_EQ(FileBytes(file.path()), before);
  // DROP TABLE takes a query too, as Access's does.
  EXPECT_EQ(file.run({"DROP TABLE v3", "DROP VIEW v2", "DROP VIEW v4", "DROP TABLE t"}), "");
  EXPECT_TRUE(file.openForRead()->catalog().size() > 0);
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
  int status = 0;
  // The build's own ferrolink-access check command must accept the file after all the drops.
  testing::Run(std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access check " + Quote(file.path()) + " >/dev/null 2>&1",
      &status);
  EXPECT_EQ(status, 0);
}

TEST(CreateView, ManyViewsInOneFileStaySound) {
  AccessCopy file("templates/empty2000.mdb");
  std::vector<std::string> statements = {"CREATE TABLE t (a LONG, b TEXT(20))"};
  // 150 views, each with a 200-character literal, add up to enough stored query text to spread the
  // system rows over many pages.
  for (int i = 0; i < 150; ++i)
    statements.push_back("CREATE VIEW [view " + std::to_string(i) + "] AS SELECT t.a, t.b & '" + std::string(200, 'x') +
                         "' AS c FROM t WHERE t.a > " + std::to_string(i) + " ORDER BY t.b");
  // Drops views 0, 3, and so on up to 147, which is 50 views, in the same run as the creates.
  for (int i = 0; i < 150; i += 3) statements.push_back("DROP VIEW [view " + std::to_string(i) + "]");
  ASSERT_EQ(file.run(statements), "");
  auto db = file.openForRead();
  EXPECT_EQ(StoredQuerySql(*db, "view 149"),
            Crlf({("SELECT t.a, t.b & '" + std::string(200, 'x') + "' AS c").c_str(), "FROM t", "WHERE t.a > 149",
                  "ORDER BY t.b;"}));
  // View 3 is among those dropped, while view 149 survives with its full text.
  EXPECT_EQ(db->findObject("view 3"), nullptr);
  EXPECT_EQ(file.storageProblems(), std::vector<std::string>{});
}

// The build's sample database keeps queries over tables and over a query.
TEST(SampleDatabase, HoldsStoredSelectQueries) {
  // Samples/sample.mdb sits in the build directory.
  auto db = Database::open(std::string(FERROLINK_BINARY_DIR) + "/Samples/sample.mdb");
  std::vector<std::string> views;
  // Schema rows of type VIEW are the stored select queries. The expected names are in alphabetical
  // order, and that order is what the test requires.
  for (const SchemaTableRow& row : SchemaTables(*db))
    if (row.type == "VIEW") views.push_back(row.name);
  EXPECT_EQ(views, (std::vector<std::string>{"Orders With Customers", "Recent Orders", "Sales By Product",
                                             "Top Customers"}));
  // Top Customers reads from the query "Orders With Customers", which shows that a stored query
  // can use another query as its source.
  EXPECT_EQ(StoredQuerySql(*db, "Top Customers"),
            Crlf({"SELECT TOP 2 [Orders With Customers].CompanyName, Sum([Orders With Customers].Freight) AS "
                  "TotalFreight",
                  "FROM [Orders With Customers]", "GROUP BY [Orders With Customers].CompanyName",
                  "ORDER BY Sum([Orders With Customers].Freight) DESC;"}));
  EXPECT_NE(StoredQuerySql(*db, "Recent Orders").find("Like \"*a*\""), std::string::npos);
}

}  // namespace
}  // namespace accessdb
