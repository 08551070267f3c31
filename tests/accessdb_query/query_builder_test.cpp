// Query text from hand-made definitions: the clauses and flags the sample
// files do not use (TOP, PERCENT, owner access, other databases, VALUES,
// nested joins) and the definitions that cannot be read.
#include <gtest/gtest.h>

#include "accessdb/query/query_sql.h"

namespace accessdb {
namespace {

namespace attr = query_attribute;

// Builds one stored query row for the builder. A null pointer or nullopt leaves that field unset,
// so each test fills only the columns its attribute uses, for example a table row with just name1.
QueryRow Row(int attribute, const char* expression = nullptr, std::optional<int> flag = std::nullopt,
             const char* name1 = nullptr, const char* name2 = nullptr, std::optional<int32_t> extra = std::nullopt) {
  QueryRow r;
  r.attribute = attribute;
  if (expression) r.expression = expression;
  r.flag = flag;
  if (name1) r.name1 = name1;
  if (name2) r.name2 = name2;
  r.extra = extra;
  return r;
}

// Every builder test names its query "q". The flags stand for the kind the catalog gives the
// query, and they default to a plain select.
std::string Sql(std::vector<QueryRow> rows, uint32_t flags = query_kind::kSelect) {
  return BuildQuerySql(rows, flags, "q");
}

TEST(QueryBuilder, SelectFlagsTopPercentAndOwnerAccess) {
  // Taken together, the expectations below show which flag bit gives which word. 0x10 with the
  // count in name1 gives TOP, 0x20 adds PERCENT, 0x04 gives WITH OWNERACCESS OPTION, 0x01 appends
  // ", *", 0x08 gives DISTINCTROW and 0x02 gives DISTINCT.
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 1), Row(attr::kFlag, nullptr, 0x10 | 0x20 | 0x04, "5"),
                                Row(attr::kTable, nullptr, std::nullopt, "Order Details"),
                                Row(attr::kColumn, "[Order Details].Qty", std::nullopt, "Total Qty")};
  EXPECT_EQ(Sql(rows),
            "SELECT TOP 5 PERCENT [Order Details].Qty AS [Total Qty]\r\nFROM [Order Details]\r\nWITH OWNERACCESS OPTION;");
  // The name1 count "5" is still set on this row. TOP disappears because bit 0x10 is clear.
  rows[1].flag = 0x01 | 0x08;
  EXPECT_EQ(Sql(rows), "SELECT DISTINCTROW [Order Details].Qty AS [Total Qty], *\r\nFROM [Order Details];");
  // With 0x10 but without 0x20, the count prints as a plain TOP 5 and no PERCENT follows it.
  rows[1].flag = 0x02 | 0x10;
  EXPECT_EQ(Sql(rows), "SELECT DISTINCT TOP 5 [Order Details].Qty AS [Total Qty]\r\nFROM [Order Details];");
}

TEST(QueryBuilder, ParametersOfEveryTypeAndOrderingsComeOut) {
  // Each parameter row's flag picks its type: 8 is DateTime, 10 is Text with extra as the length,
  // 3 is Short and 0 is Value. The order-by row whose name1 is "D" comes out DESC, while the one
  // without it gets no direction.
  std::vector<QueryRow> rows = {
      Row(attr::kType, nullptr, 1), Row(attr::kFlag, nullptr, 1),
      Row(attr::kParameter, nullptr, 8, "Beginning Date"), Row(attr::kParameter, nullptr, 10, "Who", nullptr, 50),
      Row(attr::kParameter, nullptr, 3, "[Already Bracketed]"), Row(attr::kParameter, nullptr, 0, "Any"),
      Row(attr::kTable, nullptr, std::nullopt, "Orders"), Row(attr::kWhere, "Orders.d>[Beginning Date]"),
      Row(attr::kOrderBy, "Orders.d", std::nullopt, "D"), Row(attr::kOrderBy, "Orders.id")};
  // "Beginning Date" is bracketed because it holds a blank. The already bracketed name is left as
  // it stands, and Who and Any stay bare.
  EXPECT_EQ(Sql(rows),
            "PARAMETERS [Beginning Date] DateTime, Who Text(50), [Already Bracketed] Short, Any Value;\r\n"
            "SELECT *\r\nFROM Orders\r\nWHERE Orders.d>[Beginning Date]\r\nORDER BY Orders.d DESC, Orders.id;");
  // A parameter type flag of 99 matches none of the known types. The whole build then throws
  // instead of printing the other parameters.
  rows.push_back(Row(attr::kParameter, nullptr, 99, "Bad"));
  EXPECT_THROW(Sql(rows), AccessError);
}

TEST(QueryBuilder, TablesFromOtherDatabasesAndSubqueries) {
  // A table row with an expression is a subquery: the text is bracketed, ".val" from name1 follows
  // it and name2 becomes the alias. The remote-database row adds IN with the path quoted and the
  // connect string bracketed.
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 1), Row(attr::kFlag, nullptr, 1),
                                Row(attr::kTable, nullptr, std::nullopt, "T1"),
                                Row(attr::kTable, "Select val from T3", std::nullopt, "val", "V"),
                                Row(attr::kRemoteDb, "MS Access;", std::nullopt, "C:\\other.mdb")};
  EXPECT_EQ(Sql(rows), "SELECT *\r\nFROM T1, [Select val from T3].val AS V IN 'C:\\other.mdb' [MS Access;];");
}

TEST(QueryBuilder, JoinsNestInTheOrderTheyAreStored) {
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 1), Row(attr::kFlag, nullptr, 1)};
  // E takes part in no join, so it is listed first in the expected FROM clause, ahead of the
  // joined group.
  for (const char* t : {"A", "B", "C", "D", "E"}) rows.push_back(Row(attr::kTable, nullptr, std::nullopt, t));
  // A join row's flag gives its kind: 1 is INNER, 2 is LEFT and 3 is RIGHT.
  rows.push_back(Row(attr::kJoin, "A.x = B.x", 1, "A", "B"));
  rows.push_back(Row(attr::kJoin, "C.y = D.y", 2, "C", "D"));
  // B already sits in the A–B group and C in the C–D group. This third join therefore links the
  // two groups as parenthesised operands, in the order the rows are stored.
  rows.push_back(Row(attr::kJoin, "B.z = C.z", 3, "B", "C"));
  EXPECT_EQ(Sql(rows),
            "SELECT *\r\nFROM E, (A INNER JOIN B ON A.x = B.x) RIGHT JOIN (C LEFT JOIN D ON C.y = D.y) ON B.z = C.z;");
  // A join naming a table the query does not list still prints.
  rows.push_back(Row(attr::kJoin, "E.k = F.k", 1, "E", "F"));
  EXPECT_NE(Sql(rows).find("E INNER JOIN F ON E.k = F.k"), std::string::npos);
  // The same two tables joined two ways cannot be written.
  rows.push_back(Row(attr::kJoin, "A.w = C.w", 2, "A", "C"));
  // A and C already belong to the one nested group. A second join between them has no place in
  // that group, so the build throws.
  EXPECT_THROW(Sql(rows), AccessError);
}

TEST(QueryBuilder, AppendWithValuesAndTargetColumns) {
  // For an append, the kind row's name1 is the target table. Column rows flagged 0x8000 carry a
  // literal in the expression and the target column in name2, and they come out as a VALUES list.
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 3, "Table 2"),
                                Row(attr::kColumn, "54", 0x8000, nullptr, "ID"),
                                Row(attr::kColumn, "'hello'", 0x8000, nullptr, "Field 3")};
  EXPECT_EQ(Sql(rows, query_kind::kAppend), "INSERT INTO [Table 2] (ID, [Field 3])\r\nVALUES (54, 'hello');");
  // 0x8000 read through a signed 16-bit column becomes -32768. The expected text is the same, so
  // the builder accepts both forms of the flag.
  rows[1].flag = int(int16_t(0x8000));  // as a signed Integer column reads it
  rows[2].flag = int(int16_t(0x8000));
  EXPECT_EQ(Sql(rows, query_kind::kAppend), "INSERT INTO [Table 2] (ID, [Field 3])\r\nVALUES (54, 'hello');");
}

TEST(QueryBuilder, KindComesFromTheKindRowWhenTheCatalogSaysSelect) {
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 5), Row(attr::kFlag, nullptr, 1),
                                Row(attr::kTable, nullptr, std::nullopt, "T")};
  // The catalog says select, but kind row 5 turns the query into a DELETE. The flag row's bit 0x01
  // supplies the "*".
  EXPECT_EQ(Sql(rows, query_kind::kSelect), "DELETE *\r\nFROM T;");
  // Catalog kind 0xE0 throws, even though the kind row would give a DELETE.
  EXPECT_THROW(Sql(rows, 0xE0), AccessError);  // a stored procedure
}

TEST(QueryBuilder, UnionPartsKeepTheirTextWithCrLfBreaks) {
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 9), Row(attr::kFlag, nullptr, 2),
                                Row(attr::kTable, "  SELECT a FROM t\n\nWHERE a>1 ", std::nullopt, nullptr, "X7YZ_____1"),
                                Row(attr::kTable, "SELECT b FROM u", std::nullopt, nullptr, "X7YZ_____2"),
                                Row(attr::kOrderBy, "a")};
  // The first part's outer blanks are trimmed and its double newline is reduced to one CRLF. The
  // second part follows on a new line after "UNION ", and the order-by row comes last.
  EXPECT_EQ(Sql(rows, query_kind::kUnion), "SELECT a FROM t\r\nWHERE a>1\r\nUNION SELECT b FROM u\r\nORDER BY a;");
  // The element at offset 3 is the second union part, not the ORDER BY row. With only one part
  // left, the union cannot be written and the build throws.
  rows.erase(rows.begin() + 3);
  EXPECT_THROW(Sql(rows, query_kind::kUnion), AccessError);
}

TEST(QueryBuilder, CrosstabNeedsOneValueAndOneColumnHeading) {
  // The column flags pick a role: 0 is the TRANSFORM value, 2 a row heading kept in SELECT and
  // GROUP BY, and 1 the column heading that becomes PIVOT. The group-by row flagged 1 is left out
  // of GROUP BY.
  std::vector<QueryRow> rows = {Row(attr::kType, nullptr, 6), Row(attr::kTable, nullptr, std::nullopt, "T"),
                                Row(attr::kColumn, "Sum(T.v)", 0), Row(attr::kColumn, "T.r", 2),
                                Row(attr::kColumn, "T.c", 1), Row(attr::kGroupBy, "T.r", 2),
                                Row(attr::kGroupBy, "T.c", 1)};
  EXPECT_EQ(Sql(rows, query_kind::kCrosstab),
            "TRANSFORM Sum(T.v)\r\nSELECT T.r\r\nFROM T\r\nGROUP BY T.r\r\nPIVOT T.c;");
  // A second column heading, flag 1, breaks the one-of-each rule, so the build throws.
  rows.push_back(Row(attr::kColumn, "T.d", 1));
  EXPECT_THROW(Sql(rows, query_kind::kCrosstab), AccessError);
}

TEST(QueryBuilder, IdentifiersAreBracketedOnlyWhenNeeded) {
  // With the second argument true, the name is split at dots and only the parts that need brackets
  // get them. With false, the name is one part, so "Some.Alias" is bracketed whole. Non-ASCII
  // letters such as "ö" do not force brackets.
  EXPECT_EQ(QuoteIdentifier("Customers", true), "Customers");
  EXPECT_EQ(QuoteIdentifier("Order Details.Unit Price", true), "[Order Details].[Unit Price]");
  EXPECT_EQ(QuoteIdentifier("Some.Alias", false), "[Some.Alias]");
  EXPECT_EQ(QuoteIdentifier("[Done]", false), "[Done]");
  EXPECT_EQ(QuoteIdentifier("Größe", false), "Größe");
}

}  // namespace
}  // namespace accessdb
