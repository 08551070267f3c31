// Access query texts and the T-SQL their views get, one line a case, grouped
// by construct; then the queries that are not sent and why.
#include <gtest/gtest.h>

#include "transfer/query_translation/query_translation.h"

namespace ferrolink::accesssql {
namespace {

struct Case {
  const char* access;
  const char* tsql;
};

// Translates the select list of "SELECT <expr> FROM t" and returns it alone.
std::string Column(const std::string& expression) {
  const Translation t = TranslateAccessQuery("SELECT " + expression + " FROM t");
  EXPECT_TRUE(t.translated) << expression << ": " << t.construct;
  std::string text = t.tsql.substr(7, t.tsql.find("\nFROM") - 7);
  // An expression without an alias is named as Access names it.
  const std::string named = " AS [Expr1000]";
  if (text.size() > named.size() && text.compare(text.size() - named.size(), named.size(), named) == 0)
    text.resize(text.size() - named.size());
  return text;
}

std::string Where(const std::string& condition) {
  const Translation t = TranslateAccessQuery("SELECT * FROM t WHERE " + condition);
  EXPECT_TRUE(t.translated) << condition << ": " << t.construct;
  return t.tsql.substr(t.tsql.find("WHERE ") + 6);
}

void ExpectColumns(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Column(c.access), c.tsql) << c.access;
}

void ExpectConditions(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Where(c.access), c.tsql) << c.access;
}

TEST(QueryTranslation, Literals) {
  ExpectColumns({
      {"\"it's\"", "N'it''s'"},
      {"'say \"hi\"'", "N'say \"hi\"'"},
      {"\"a\"\"b\"", "N'a\"b'"},
      {"#1/31/2024#", "CAST('2024-01-31T00:00:00' AS DATETIME2)"},
      {"#2/3/2024 1:05:09 PM#", "CAST('2024-02-03T13:05:09' AS DATETIME2)"},
      {"#2024-02-03 23:59#", "CAST('2024-02-03T23:59:00' AS DATETIME2)"},
      {"#3/4/29#", "CAST('2029-03-04T00:00:00' AS DATETIME2)"},
      {"#3/4/30#", "CAST('1930-03-04T00:00:00' AS DATETIME2)"},
      {"#5-Jan-1700#", "CAST('1700-01-05T00:00:00' AS DATETIME2)"},
      {"#10:30#", "CAST('1899-12-30T10:30:00' AS DATETIME2)"},
      {"True", "1"}, {"No", "0"}, {"On", "1"}, {"Off", "0"},
      {"1.5E3", "1.5E3"}, {"&H1F", "31"}, {"Null", "NULL"},
  });
}

TEST(QueryTranslation, Operators) {
  ExpectColumns({
      {"a & \"-\" & b", "CONCAT([a], N'-', [b])"},
      {"a & b", "CASE WHEN [a] IS NULL AND [b] IS NULL THEN NULL ELSE CONCAT([a], [b]) END"},
      {"a Mod 3", "CAST(ROUND([a], 0) AS BIGINT) % 3"},
      {"7 \\ b", "7 / CAST(ROUND([b], 0) AS BIGINT)"},
      {"a ^ 2", "POWER(CAST([a] AS FLOAT), 2)"},
      {"-2 ^ 2", "-(POWER(CAST(2 AS FLOAT), 2))"},
      {"a / 2", "CAST([a] AS FLOAT) / 2"},
      {"(a + b) * c", "([a] + [b]) * [c]"},
      {"a > 5", "CASE WHEN [a] > 5 THEN 1 ELSE 0 END"},
      {"Not a", "~[a]"},
      {"#1/1/2024# + 30", "DATEADD(day, 30, CAST('2024-01-01T00:00:00' AS DATETIME2))"},
      {"Date() - 0.5", "DATEADD(second, -CAST(ROUND(0.5 * 86400, 0) AS INT), CAST(CAST(GETDATE() AS DATE) AS DATETIME2))"},
  });
  ExpectConditions({
      {"a Like \"A*b?c#[!x-z]\"", "[a] LIKE N'A%b_c[0-9][^x-z]'"},
      {"a Like \"100%_*\"", "[a] LIKE N'100[%][_]%'"},
      {"a Like \"*\" & b & \"*\"", "[a] LIKE CONCAT(N'%', [b], N'%')"},
      {"a Not Like \"x*\"", "NOT ([a] LIKE N'x%')"},
      {"a Is Null And b Is Not Null", "[a] IS NULL AND [b] IS NOT NULL"},
      {"a Between 1 And 5", "[a] BETWEEN 1 AND 5"},
      {"a Not In (\"x\", \"y\")", "[a] NOT IN (N'x', N'y')"},
      {"Not (a = 1 Or b = 2)", "NOT ([a] = 1 OR [b] = 2)"},
      {"flag", "[flag] <> 0"},
      {"Not flag", "NOT ([flag] <> 0)"},
      {"flag = True", "[flag] = 1"},
      {"a = 1 Xor b = 2", "([a] = 1 AND NOT [b] = 2) OR (NOT [a] = 1 AND [b] = 2)"},
      {"a = 1 Eqv b = 2", "([a] = 1 AND [b] = 2) OR (NOT [a] = 1 AND NOT [b] = 2)"},
      {"a = 1 Imp b = 2", "NOT [a] = 1 OR [b] = 2"},
      {"(((t.a)=\"foo\" Or (t.a) In (\"x\",\"y\")))", "[t].[a] = N'foo' OR [t].[a] IN (N'x', N'y')"},
  });
}

TEST(QueryTranslation, TextFunctions) {
  ExpectColumns({
      {"IIf(a > 1, \"big\", \"small\")", "CASE WHEN [a] > 1 THEN N'big' ELSE N'small' END"},
      {"Nz(a, 0)", "ISNULL([a], 0)"},
      {"Nz(a)", "ISNULL([a], '')"},
      {"IsNull(a)", "CASE WHEN [a] IS NULL THEN 1 ELSE 0 END"},
      {"Len(a)", "LEN(REPLACE([a], N' ', N'_'))"},
      {"Mid(a, 2, 3)", "SUBSTRING([a], 2, 3)"},
      {"Mid$(a, 2)", "SUBSTRING([a], 2, 2147483647)"},
      {"Left(a, 2) & Right(a, 1)", "CASE WHEN LEFT([a], 2) IS NULL AND RIGHT([a], 1) IS NULL THEN NULL ELSE CONCAT(LEFT([a], 2), RIGHT([a], 1)) END"},
      {"InStr(a, \"x\")", "CHARINDEX(N'x', [a])"},
      {"InStr(3, a, \"x\")", "CHARINDEX(N'x', [a], 3)"},
      {"UCase(a)", "UPPER([a])"}, {"LCase(a)", "LOWER([a])"},
      {"Trim(a)", "LTRIM(RTRIM([a]))"}, {"LTrim(a)", "LTRIM([a])"}, {"RTrim(a)", "RTRIM([a])"},
      {"Space(3)", "SPACE(3)"}, {"String(3, \"ab\")", "REPLICATE(LEFT(N'ab', 1), 3)"}, {"String(2, 65)", "REPLICATE(NCHAR(65), 2)"},
      {"Replace(a, \"x\", \"y\")", "REPLACE([a], N'x', N'y')"},
      {"Val(a)", "ISNULL(TRY_CAST(LTRIM(RTRIM([a])) AS FLOAT), 0)"},
      {"Str(a)", "CONCAT(CASE WHEN [a] >= 0 THEN N' ' END, [a])"},
      {"Switch(a = 1, \"one\", a = 2, \"two\")", "CASE WHEN [a] = 1 THEN N'one' WHEN [a] = 2 THEN N'two' END"},
      {"Choose(a, \"x\", \"y\")", "CHOOSE([a], N'x', N'y')"},
  });
}

TEST(QueryTranslation, NumberAndConversionFunctions) {
  ExpectColumns({
      {"CStr(a)", "CONVERT(NVARCHAR(4000), [a])"}, {"CInt(a)", "CAST(ROUND([a], 0) AS SMALLINT)"},
      {"CLng(a)", "CAST(ROUND([a], 0) AS INT)"}, {"CSng(a)", "CAST([a] AS REAL)"}, {"CDbl(a)", "CAST([a] AS FLOAT)"},
      {"CCur(a)", "CAST([a] AS MONEY)"}, {"CDate(a)", "CAST([a] AS DATETIME2)"},
      {"CBool(a)", "CASE WHEN [a] <> 0 THEN 1 ELSE 0 END"},
      {"Int(a)", "FLOOR([a])"}, {"Fix(a)", "ROUND([a], 0, 1)"}, {"Abs(a)", "ABS([a])"}, {"Sgn(a)", "SIGN([a])"},
      {"Sqr(a)", "SQRT([a])"}, {"Round(a, 2)", "ROUND([a], 2)"}, {"Round(a)", "ROUND([a], 0)"},
      {"Count(*)", "COUNT(*)"}, {"Sum(a)", "Sum([a])"}, {"StDev(a)", "STDEV([a])"}, {"Var(a)", "VAR([a])"},
  });
}

TEST(QueryTranslation, DateFunctions) {
  ExpectColumns({
      {"Now()", "GETDATE()"},
      {"Year(d)", "Year([d])"}, {"Hour(d)", "DATEPART(hour, [d])"}, {"Second(d)", "DATEPART(second, [d])"},
      {"DateAdd(\"m\", 1, d)", "DATEADD(month, 1, [d])"},
      {"DateAdd(\"yyyy\", -1, d)", "DATEADD(year, -1, [d])"},
      {"DateDiff(\"d\", a, b)", "DATEDIFF(day, [a], [b])"},
      {"DatePart(\"q\", d)", "DATEPART(quarter, [d])"},
      {"DatePart(\"n\", d)", "DATEPART(minute, [d])"},
      {"DateSerial(2024, 13, 1)", "DATEADD(day, 1 - 1, DATEADD(month, 13 - 1, CAST(DATEFROMPARTS(2024, 1, 1) AS DATETIME2)))"},
      {"Weekday(d)", "((DATEPART(weekday, [d]) + @@DATEFIRST - 1) % 7 + 1)"},
      {"Format(d, \"yyyy-mm-dd hh:nn\")", "FORMAT([d], N'yyyy-MM-dd HH:mm')"},
      {"Format(d, \"Short Date\")", "FORMAT([d], N'M/d/yyyy')"},
      {"Format(a, \"#,##0.00\")", "FORMAT([a], N'#,##0.00')"},
      {"Format(d, \"h:mm AM/PM\")", "FORMAT([d], N'h:mm tt')"},
  });
}

TEST(QueryTranslation, Clauses) {
  const Case cases[] = {
      {"SELECT DISTINCTROW a FROM t;", "SELECT [a]\nFROM [t]"},
      {"SELECT TOP 5 a FROM t ORDER BY a DESC;", "SELECT TOP 5 WITH TIES [a]\nFROM [t]\nORDER BY [a] DESC"},
      {"SELECT TOP 10 PERCENT * FROM t", "SELECT TOP 10 PERCENT *\nFROM [t]"},
      {"SELECT a FROM t ORDER BY a", "SELECT [a]\nFROM [t]"},
      {"SELECT t.*, u.b AS `x]y` FROM t INNER JOIN u ON t.id = u.id", "SELECT [t].*, [u].[b] AS [x]]y]\nFROM [t] INNER JOIN [u] ON [t].[id] = [u].[id]"},
      {"SELECT * FROM (a LEFT JOIN b ON a.id = b.id) INNER JOIN c ON (b.x = c.x) AND (b.y = c.y)",
       "SELECT *\nFROM ([a] LEFT JOIN [b] ON [a].[id] = [b].[id]) INNER JOIN [c] ON [b].[x] = [c].[x] AND [b].[y] = [c].[y]"},
      {"SELECT k, Count(*) AS n FROM t GROUP BY k HAVING Count(*) > 1",
       "SELECT [k], COUNT(*) AS [n]\nFROM [t]\nGROUP BY [k]\nHAVING COUNT(*) > 1"},
      {"SELECT a FROM t UNION ALL SELECT a FROM u UNION SELECT b FROM v",
       "SELECT [a]\nFROM [t]\nUNION ALL \nSELECT [a]\nFROM [u]\nUNION \nSELECT [b]\nFROM [v]"},
      {"SELECT a FROM t WHERE a IN (SELECT a FROM u) AND EXISTS (SELECT * FROM v)",
       "SELECT [a]\nFROM [t]\nWHERE [a] IN (SELECT [a]\nFROM [u]) AND EXISTS (SELECT *\nFROM [v])"},
      {"SELECT q.a FROM [SELECT a FROM t]. AS q", "SELECT [q].[a]\nFROM (SELECT [a]\nFROM [t]) AS [q]"},
      {"SELECT x.a FROM (SELECT a FROM t) x", "SELECT [x].[a]\nFROM (SELECT [a]\nFROM [t]) AS [x]"},
      {"SELECT price * qty AS total, total * 0.1 AS tax FROM t",
       "SELECT [price] * [qty] AS [total], ([price] * [qty]) * 0.1 AS [tax]\nFROM [t]"},
      {"SELECT a FROM t WITH OWNERACCESS OPTION;", "SELECT [a]\nFROM [t]"},
      {"SELECT [Order Details]!Qty FROM [Order Details]", "SELECT [Order Details].[Qty]\nFROM [Order Details]"},
  };
  for (const Case& c : cases) {
    const Translation t = TranslateAccessQuery(c.access);
    ASSERT_TRUE(t.translated) << c.access << ": " << t.construct;
    EXPECT_EQ(t.tsql, c.tsql) << c.access;
  }
  EXPECT_EQ(TranslateAccessQuery("SELECT a FROM t ORDER BY a").notes.size(), 1u);
  EXPECT_EQ(TranslateAccessQuery("SELECT DISTINCTROW t.a FROM t INNER JOIN u ON t.a = u.a").tsql.substr(0, 16),
            "SELECT DISTINCT ");
  EXPECT_EQ(TranslateAccessQuery("SELECT a FROM t INNER JOIN (SELECT * FROM q1) AS s ON t.a = s.a, q2 WHERE a IN (SELECT a FROM T)").sources,
            (std::vector<std::string>{"t", "q1", "q2"}));
}

TEST(QueryTranslation, ViewColumnsAreNamedOnceAsAccessNamesThem) {
  const ColumnLookup fields = [](const std::string& table) {
    if (table == "Table1" || table == "Table3") return std::vector<std::string>{"col1", "col2", "col3"};
    return std::vector<std::string>{};
  };
  // Fields that would share a name are named "table.field"; a * whose
  // fields collide is written field by field.
  EXPECT_EQ(TranslateAccessQuery("SELECT Table1.*, Table2.col1, Table3.col3, Table2.other FROM Table1, Table2, Table3",
                                 fields)
                .tsql,
            "SELECT [Table1].[col1] AS [Table1.col1], [Table1].[col2], [Table1].[col3] AS [Table1.col3], "
            "[Table2].[col1] AS [Table2.col1], [Table3].[col3] AS [Table3.col3], [Table2].[other]\n"
            "FROM [Table1], [Table2], [Table3]");
  // Expressions without an alias: Expr1000, Expr1001, ...; an alias wins.
  EXPECT_EQ(TranslateAccessQuery("SELECT a + 1, a AS b, a * 2 FROM t").tsql,
            "SELECT [a] + 1 AS [Expr1000], [a] AS [b], [a] * 2 AS [Expr1001]\nFROM [t]");
  // Without the fields of a * nothing is renamed.
  EXPECT_EQ(TranslateAccessQuery("SELECT t.*, u.a FROM t, u").tsql, "SELECT [t].*, [u].[a]\nFROM [t], [u]");
}

TEST(QueryTranslation, WhatIsNotSentIsNamed) {
  const Case cases[] = {
      {"PARAMETERS [Start] DateTime; SELECT * FROM t WHERE d > [Start];", "PARAMETERS"},
      {"TRANSFORM Sum(a) SELECT k FROM t GROUP BY k PIVOT c;", "TRANSFORM"},
      {"SELECT * FROM t WHERE a = [Forms]![Main]![Box]", "[Forms]!"},
      {"SELECT MyVbaFunction(a) FROM t", "MyVbaFunction"},
      {"UPDATE t SET a = 1", "UPDATE"},
      {"DELETE * FROM t", "DELETE"},
      {"INSERT INTO t SELECT * FROM u", "INSERT"},
      {"SELECT * INTO u FROM t", "INTO"},
      {"SELECT First(a) FROM t", "First"},
      {"SELECT * FROM t IN 'other.mdb'", "another database"},
      {"SELECT DateAdd(x, 1, d) FROM t", "interval"},
      {"SELECT \"unclosed FROM t", "Unclosed quote"},
      {"SELECT #13/13/2024# FROM t", "Not a valid date"},
  };
  for (const Case& c : cases) {
    const Translation t = TranslateAccessQuery(c.access);
    EXPECT_FALSE(t.translated) << c.access;
    EXPECT_NE(t.construct.find(c.tsql), std::string::npos) << c.access << " -> " << t.construct;
  }
}

}  // namespace
}  // namespace ferrolink::accesssql
