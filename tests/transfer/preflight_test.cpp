// The pre-flight check's rules without a database: what each target
// declaration lets in, at its edges, and the column list read back from a
// transfer's CREATE TABLE statement. The runs over the real back ends are in
// preflight_end_to_end_test.cpp.
#include <gtest/gtest.h>

#include "tests/support/fake_database.h"
#include "transfer/command_line.h"
#include "transfer/preflight.h"

namespace ferrolink::testing {
namespace {

using data::Value;

Value Date(int y, int m, int d, int h = 0) {
  data::DateTime t;
  t.year = y;
  t.month = static_cast<uint8_t>(m);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h);
  return Value{t};
}
Value Dec(__int128 unscaled, int scale) {
  data::Decimal x;
  x.unscaled = unscaled;
  x.scale = static_cast<uint8_t>(scale);
  x.precision = 38;
  return Value{x};
}
Value Text(const char* s) { return Value{std::string(s)}; }
Value Int(int64_t i) { return Value{i}; }

struct Case {
  const char* declaration;
  bool access_target;
  Offence offence;
  Value fits, offends;  // one value on each side of the edge
};

TEST(Preflight, EachLimitHoldsAtItsEdge) {
  const Case cases[] = {
      {"DATETIME", false, Offence::Date, Date(1753, 1, 1), Date(1752, 12, 31, 23)},
      {"SMALLDATETIME", false, Offence::Date, Date(2079, 6, 6), Date(2079, 6, 7)},
      {"DATETIME", true, Offence::Date, Date(100, 1, 1), Date(99, 12, 31)},
      {"VARCHAR(5)", false, Offence::Text, Text("abcde   "), Text("abcdef")},
      {"NVARCHAR(5) NOT NULL", false, Offence::Text, Text("Zo\xc3\xab" "12"), Text("Zo\xc3\xab" "123")},
      {"TEXT(3)", true, Offence::Text, Text("abc"), Text("abcd")},
      {"TEXT", true, Offence::Text, Value{std::string(255, 'x')}, Value{std::string(256, 'x')}},
      {"VARBINARY(2)", false, Offence::Bytes, Value{data::Bytes{1, 2}}, Value{data::Bytes{1, 2, 3}}},
      {"TINYINT", false, Offence::Range, Int(255), Int(256)},
      {"BYTE", true, Offence::Range, Int(0), Int(-1)},
      {"INT", false, Offence::Range, Value{2147483647.0}, Int(2147483648LL)},
      {"SMALLINT", true, Offence::Range, Dec(-32768, 0), Dec(-327690, 1)},
      {"REAL", false, Offence::Range, Value{3.4e38}, Value{1e39}},
      {"MONEY", false, Offence::Range, Dec(9223372036854775807LL, 4), Value{1e15}},
      {"INT", false, Offence::Scale, Value{2.0}, Value{2.5}},
      {"DECIMAL(6,2)", false, Offence::Digits, Dec(999999, 2), Dec(1000000, 2)},
      {"DECIMAL(6,2)", false, Offence::Scale, Dec(12300, 4), Dec(12340, 4)},
      {"NUMERIC", false, Offence::Scale, Value{12.0}, Value{0.5}},
      {"DECIMAL(6,1)", true, Offence::Scale, Value{0.1}, Value{0.15}},
      {"CURRENCY", true, Offence::Scale, Value{1.2345}, Value{1.23456}},
      {"BIT", true, Offence::Null, Value{false}, Value{data::Null{}}},
      {"INT NOT NULL", false, Offence::Null, Int(0), Value{data::Null{}}},
  };
  for (const Case& c : cases) {
    const ColumnLimits l = LimitsOf(QString::fromLatin1(c.declaration), c.access_target);
    EXPECT_FALSE(Offends(c.offence, l, c.fits)) << c.declaration << (c.access_target ? " (Access)" : "");
    EXPECT_TRUE(Offends(c.offence, l, c.offends)) << c.declaration << (c.access_target ? " (Access)" : "");
  }
}

TEST(Preflight, TypesThatHoldEverythingRefuseNothing) {
  const Value values[] = {Date(1, 1, 1), Value{std::string(9000, 'x')}, Value{-1e308}, Dec(-1, 38), Value{data::Null{}}};
  for (const char* declaration : {"DATETIME2", "NVARCHAR(MAX)", "FLOAT", "BIT", "TEXT", "sql_variant"})
    for (Offence o : {Offence::Null, Offence::Date, Offence::Text, Offence::Range, Offence::Digits, Offence::Scale})
      for (const Value& v : values)
        EXPECT_FALSE(Offends(o, LimitsOf(QString::fromLatin1(declaration), false), v)) << declaration;
  // A value of another kind is not tested against a limit it has no part in.
  EXPECT_FALSE(Offends(Offence::Date, LimitsOf("DATETIME", false), Text("1700-01-01")));
  EXPECT_FALSE(Offends(Offence::Text, LimitsOf("VARCHAR(1)", false), Int(12345)));
}

TEST(Preflight, DeclaredColumnsFollowTheStatement) {
  const QString sql_opening = "CREATE TABLE [T]( [tempid0] INT NOT NULL,";
  const auto sql = DeclaredColumns(sql_opening + "[a]] b] DECIMAL(10, 2),[c] VARCHAR(5) NOT NULL,[2013] DATETIME)",
                                   sql_opening);
  ASSERT_EQ(sql.size(), 3u);
  EXPECT_EQ(sql[0].name, "a] b");
  EXPECT_EQ(sql[0].declaration, "DECIMAL(10, 2)");
  EXPECT_EQ(sql[1].declaration, "VARCHAR(5) NOT NULL");
  EXPECT_EQ(sql[2].name, "2013");
  const QString access_opening = "CREATE TABLE `T`(";
  const auto access = DeclaredColumns(access_opening + "[x] TEXT(5),[y] DATETIME);", access_opening);
  ASSERT_EQ(access.size(), 2u);
  EXPECT_EQ(access[1].declaration, "DATETIME");
  EXPECT_TRUE(DeclaredColumns("CREATE TABLE [Other](", sql_opening).empty());
}

TEST(Preflight, TheReportNamesTableColumnCountAndExamples) {
  PreflightReport report;
  EXPECT_TRUE(report.clean());
  EXPECT_TRUE(PreflightText(report).isEmpty());
  PreflightFinding f{"Day", "DATETIME", Offence::Date, "2 dates outside 1753-01-01 to 9999-12-31 23:59:59", 2,
                     {"row 1 (ID 1): 1700-05-01", "row 3 (ID 3): 1600-01-01"}};
  report.tables.push_back({"Items", QString(), {f}});
  report.tables.push_back({"Gone", "no such table", {}});
  EXPECT_FALSE(report.clean());
  EXPECT_EQ(report.offending(), 2);
  const QString text = PreflightText(report);
  EXPECT_TRUE(text.contains("found 2 values that the chosen column types cannot hold")) << text.toStdString();
  EXPECT_TRUE(text.contains("  Day (DATETIME): 2 dates outside 1753-01-01 to 9999-12-31 23:59:59, e.g. row 1 (ID 1): "
                            "1700-05-01; row 3 (ID 3): 1600-01-01"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Gone: could not be checked: no such table"));
  EXPECT_EQ(PreflightJson(report)["values"].toInt(), 2);
}

// What the source type rules out is not read: a SQL Server datetime starts
// in 1753, after every Access date's first day; a datetime2 may not.
TEST(Preflight, ColumnsWhoseSourceTypeCannotOffendAreNotRead) {
  FakeDatabase access, sql;
  sql.addTable("T", {MakeField("Old", data::ado::kDBTimeStamp, 23), MakeField("New", data::ado::kDBTimeStamp, 27),
                     MakeField("Name", data::ado::kVarWChar, 40)});
  auto c = NewFakeConnection(access, sql);
  c->open("Driver={FreeTDS};Server=srv");
  CheckTable(*c, true, "T", "[T]", std::nullopt, AccessTarget::Current);
  const std::vector<std::string> queries = sql.statementsStartingWith("OPEN SELECT COUNT_BIG(");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].find("YEAR([New]) < 100"), std::string::npos) << queries[0];
  EXPECT_EQ(queries[0].find("[Old]"), std::string::npos) << queries[0];
  EXPECT_EQ(queries[0].find("[Name]"), std::string::npos) << queries[0];  // TEXT(40) holds an nvarchar(40)
}

TEST(Preflight, CheckOnlyNeedsADirectionAndExcludesNoCheck) {
  EXPECT_TRUE(ParseCommandLine({"--to-access", "--check-only", "T"}).problem.isEmpty());
  EXPECT_EQ(ParseCommandLine({"--list", "--check-only"}).problem,
            "--check-only needs a direction (--to-sqlserver or --to-access)");
  EXPECT_EQ(ParseCommandLine({"--to-access", "--check-only", "--no-check", "T"}).problem,
            "give either --check-only or --no-check");
  EXPECT_TRUE(CommandLineHelp().contains("--check-only"));
  EXPECT_TRUE(CommandLineHelp().contains("--no-check"));
}

}  // namespace
}  // namespace ferrolink::testing
