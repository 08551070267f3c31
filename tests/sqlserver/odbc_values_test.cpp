// Exact value forms of the ODBC layer: decimals, dates, GUIDs, T-SQL
// literals of the bulk path, the ADO codes of SQL Server columns, and the
// SELECT texts it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/odbc/odbc_sql_literals.h"
#include "platform/odbc/odbc_statement_text.h"
#include "platform/odbc/odbc_text.h"
#include "platform/odbc/odbc_type_map.h"
#include "platform/odbc/odbc_value_io.h"
#include "platform/odbc/odbc_value_text.h"

namespace ferrolink::data::odbc {
namespace {

// Checks the ODBC layer's conversions without a server. These are decimal and date/time text, GUID
// parsing, the text a character column receives, T-SQL literals for the bulk path, the mapping
// from ODBC column descriptions to ADO codes, the COUNT query and AddNew target taken from a
// SELECT, and UTF-8/UTF-16 round trips. Dec builds a Decimal from its unscaled integer, precision
// and scale, so Dec(12345, 10, 2) stands for 123.45. Column builds a ColumnDescription with
// default size 10, no decimal digits and signed. Each TEST calls one library function and compares
// its exact result.
Decimal Dec(__int128 unscaled, uint8_t precision, uint8_t scale) { return Decimal{unscaled, precision, scale}; }

TEST(DecimalText, ParsesAndWritesEveryDigit) {
  // At scale 4, "-1234.5600" is held as the unscaled integer -12345600.
  auto d = ParseDecimal("-1234.5600", 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->unscaled, -12345600);
  EXPECT_EQ(d->scale, 4);
  EXPECT_EQ(DecimalText(*d), "-1234.5600");
  // 38 digits survive; 39 do not fit SQL Server's decimal.
  const std::string big = "12345678901234567890123456789012345678";
  // A 38-digit integer survives the round trip; one more digit makes ParseDecimal return nothing.
  EXPECT_EQ(DecimalText(*ParseDecimal(big, 0)), big);
  EXPECT_FALSE(ParseDecimal(big + "9", 0));
  // A missing leading zero is accepted, and the scale pads the text: ".5" at scale 2 writes
  // "0.50".
  EXPECT_EQ(DecimalText(*ParseDecimal(".5", 2)), "0.50");
  EXPECT_EQ(DecimalText(*ParseDecimal("0.00012", 5)), "0.00012");
  EXPECT_EQ(DecimalText(*ParseDecimal("1.23456", 4)), "1.2346");  // money from a longer text rounds half up
  // A stray letter or an empty text is rejected rather than read as zero.
  EXPECT_FALSE(ParseDecimal("12a", 0));
  EXPECT_FALSE(ParseDecimal("", 0));
}

TEST(DateAndTimeText, InvariantFormsWithOnlyTheFractionNeeded) {
  DateTime t;
  // 120000000 ns is 0.12 s.
  t.year = 2024, t.month = 2, t.day = 29, t.hour = 13, t.minute = 5, t.second = 9, t.nanosecond = 120000000;
  // The plain form trims trailing zeros to ".12", while the ISO form always writes seven fraction
  // digits.
  EXPECT_EQ(DateTimeText(t), "2024-02-29 13:05:09.12");
  EXPECT_EQ(DateTimeIsoText(t, false), "2024-02-29T13:05:09.1200000");
  // -330 minutes is written as -05:30.
  t.offset_minutes = -330;
  EXPECT_EQ(DateTimeIsoText(t, true), "2024-02-29T13:05:09.1200000-05:30");
  // A time of day alone lands on 1899-12-30, and .1234567 s becomes 123456700 ns.
  const auto time = ParseTimeOfDay("23:59:58.1234567");
  ASSERT_TRUE(time);
  EXPECT_EQ(time->year, 1899);
  EXPECT_EQ(time->day, 30);
  EXPECT_EQ(time->nanosecond, 123456700u);
  EXPECT_FALSE(ParseTimeOfDay("25:00:00"));
}

TEST(GuidText, ReadsWithOrWithoutBracesAndWritesUpperCase) {
  const auto g = ParseGuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}");
  ASSERT_TRUE(g);
  // Lower case and braces are accepted; the first byte holds the first two hex digits as written.
  EXPECT_EQ(g->bytes[0], 0x6F);
  EXPECT_EQ(GuidText(*g), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  // A GUID cut short does not parse.
  EXPECT_FALSE(ParseGuid("6F9619FF-8B86"));
}

TEST(ValueAsText, WhatACharacterColumnReceives) {
  // A bool is written as "True", bytes as upper-case hex with no prefix, and a GUID inside braces.
  EXPECT_EQ(ValueAsText(Value{true}), "True");
  EXPECT_EQ(ValueAsText(Value{int64_t{-7}}), "-7");
  EXPECT_EQ(ValueAsText(Value{0.1}), "0.1");
  EXPECT_EQ(ValueAsText(Value{Bytes{0x00, 0xAB}}), "00AB");
  EXPECT_EQ(ValueAsText(Value{*ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF")}),
            "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(ValueAsText(Value{Dec(12345, 10, 2)}), "123.45");
  // Only character targets convert; the server converts the rest.
  EXPECT_EQ(CoerceForColumn(Value{int64_t{5}}, SQL_WVARCHAR), Value{std::string("5")});
  EXPECT_EQ(CoerceForColumn(Value{int64_t{5}}, SQL_INTEGER), Value{int64_t{5}});
  EXPECT_TRUE(IsNull(CoerceForColumn(Value{Null{}}, SQL_VARCHAR)));
}

TEST(SqlLiteral, EveryKindReadsBackExactly) {
  EXPECT_EQ(SqlLiteral(Value{Null{}}), "NULL");
  EXPECT_EQ(SqlLiteral(Value{false}), "0");
  EXPECT_EQ(SqlLiteral(Value{std::numeric_limits<int64_t>::min()}), "-9223372036854775808");
  // Doubles are written in exponent form, 0.1 as "1E-01".
  EXPECT_EQ(SqlLiteral(Value{0.1}), "1E-01");
  EXPECT_EQ(SqlLiteral(Value{1e300}), "1E+300");
  // NaN has no T-SQL literal, so SqlLiteral throws.
  EXPECT_THROW(SqlLiteral(Value{std::nan("")}), DataError);
  // Text gets the N prefix, and the quote inside it is doubled.
  EXPECT_EQ(SqlLiteral(Value{std::string("O'Brien – Ω")}), "N'O''Brien – Ω'");
  EXPECT_EQ(SqlLiteral(Value{Bytes{}}), "0x");
  EXPECT_EQ(SqlLiteral(Value{Bytes{0x0F, 0xF0}}), "0x0FF0");
  // Dec(-5, 5, 4) is -5 / 10^4, written "-0.0005".
  EXPECT_EQ(SqlLiteral(Value{Dec(-5, 5, 4)}), "-0.0005");
  DateTime t;
  t.year = 1753, t.month = 1, t.day = 1;
  // A DateTime without an offset is cast to datetime2(7); once offset_minutes is set, to
  // datetimeoffset(7).
  EXPECT_EQ(SqlLiteral(Value{t}), "CAST('1753-01-01T00:00:00.0000000' AS datetime2(7))");
  t.offset_minutes = 60;
  EXPECT_EQ(SqlLiteral(Value{t}), "CAST('1753-01-01T00:00:00.0000000+01:00' AS datetimeoffset(7))");
  EXPECT_EQ(SqlLiteral(Value{*ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF")}),
            "CAST('6F9619FF-8B86-D011-B42D-00C04FC964FF' AS uniqueidentifier)");
  // A closing bracket inside the name is doubled before the name is bracketed.
  EXPECT_EQ(QuoteName("a]b"), "[a]]b]");
}

ColumnDescription Column(SQLSMALLINT sql_type, std::string type_name, SQLULEN size = 10, SQLSMALLINT digits = 0,
                         bool is_unsigned = false) {
  ColumnDescription c;
  c.sql_type = sql_type;
  c.type_name = std::move(type_name);
  c.column_size = size;
  c.decimal_digits = digits;
  c.is_unsigned = is_unsigned;
  return c;
}

TEST(AdoTypeCodes, EverySqlServerTypeAsAdoReportsIt) {
  struct Case {
    ColumnDescription column;
    int16_t ado;
  };
  // The type name decides over the SQL type for money, smallmoney and xml reported as char. A
  // varchar of size 0 and an nvarchar of 1073741823 count as the max types. A name the map does
  // not know falls back to its SQL type.
  const Case cases[] = {
      {Column(SQL_INTEGER, "int"), 3},
      {Column(SQL_INTEGER, "int identity"), 3},
      {Column(SQL_BIGINT, "bigint"), 20},
      {Column(SQL_SMALLINT, "smallint"), 2},
      {Column(SQL_TINYINT, "tinyint", 3, 0, true), 17},
      {Column(SQL_BIT, "bit"), 11},
      {Column(SQL_DECIMAL, "decimal", 18, 2), 131},
      {Column(SQL_NUMERIC, "numeric", 38, 10), 131},
      {Column(SQL_DECIMAL, "money", 19, 4), 6},
      {Column(SQL_DECIMAL, "smallmoney", 10, 4), 6},
      {Column(SQL_DOUBLE, "float", 53), 5},
      {Column(SQL_FLOAT, "float", 53), 5},
      {Column(SQL_REAL, "real", 24), 4},
      {Column(SQL_TYPE_DATE, "date"), 133},
      {Column(kSqlSsTime2, "time", 16, 7), 134},
      {Column(SQL_TYPE_TIMESTAMP, "datetime", 23, 3), 135},
      {Column(SQL_TYPE_TIMESTAMP, "datetime2", 27, 7), 135},
      {Column(SQL_TYPE_TIMESTAMP, "smalldatetime", 16), 135},
      {Column(kSqlSsTimestampOffset, "datetimeoffset", 34, 7), 202},
      {Column(SQL_CHAR, "char", 10), 129},
      {Column(SQL_VARCHAR, "varchar", 50), 200},
      {Column(SQL_VARCHAR, "varchar", 0), 201},  // varchar(max)
      {Column(SQL_LONGVARCHAR, "text", 2147483647), 201},
      {Column(SQL_WCHAR, "nchar", 10), 130},
      {Column(SQL_WVARCHAR, "nvarchar", 50), 202},
      {Column(SQL_WVARCHAR, "nvarchar", 1073741823), 203},  // nvarchar(max)
      {Column(SQL_WLONGVARCHAR, "ntext", 1073741823), 203},
      {Column(SQL_BINARY, "binary", 16), 128},
      {Column(SQL_VARBINARY, "varbinary", 16), 204},
      {Column(SQL_LONGVARBINARY, "image", 2147483647), 205},
      {Column(SQL_BINARY, "timestamp", 8), 128},
      {Column(SQL_GUID, "uniqueidentifier", 36), 72},
      {Column(SQL_CHAR, "xml", 0), 203},  // older FreeTDS reports xml as char
      {Column(kSqlSsXml, "xml", 0), 203},
      {Column(kSqlSsVariant, "sql_variant", 8000), 12},
      {Column(SQL_INTEGER, "my_alias_type"), 3},  // alias types: by the SQL type
  };
  for (const auto& c : cases)
    EXPECT_EQ(MapColumnType(c.column).ado_type, c.ado) << c.column.type_name << " " << c.column.sql_type;
  // Besides the ADO code, money's scale 4 and numeric's precision 38 are carried through.
  EXPECT_EQ(MapColumnType(Column(SQL_DECIMAL, "money", 19, 4)).scale, 4);
  EXPECT_EQ(MapColumnType(Column(SQL_NUMERIC, "numeric", 38, 10)).precision, 38);
}

TEST(StatementText, CountOfTheSameFromAndTheTableOfAnAddNew) {
  // The count keeps the SELECT's own FROM clause.
  EXPECT_EQ(CountQueryFor("SELECT * FROM [Orders]").sql, "SELECT COUNT(*) FROM [Orders]");
  const auto top = CountQueryFor("SELECT top 1 * FROM [Big Table]");
  // top 1 is removed from the COUNT and handed back separately in top.
  EXPECT_EQ(top.sql, "SELECT COUNT(*) FROM [Big Table]");
  EXPECT_EQ(top.top, 1);
  // With ORDER BY and a trailing semicolon, the statement minus its semicolon is wrapped in a
  // derived table.
  EXPECT_EQ(CountQueryFor("select a from t order by a;").sql, "SELECT COUNT(*) FROM (select a from t order by a) AS ferrolink_counted");
  // A plain table name comes back bracketed, a bracketed one as written, and a schema-qualified
  // name unchanged; a statement that is not a SELECT gives no target.
  EXPECT_EQ(InsertTargetOf("select * from Customers where tempid0=0"), "[Customers]");
  EXPECT_EQ(InsertTargetOf("select * from [My Table] where tempid0=12"), "[My Table]");
  EXPECT_EQ(InsertTargetOf("select * from sales.Orders"), "sales.Orders");
  EXPECT_FALSE(InsertTargetOf("exec sp_who"));
}

TEST(WideText, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const WideString wide = ToWide(text);
  // One unit for each of the first three characters and two for the last make 5.
  EXPECT_EQ(wide.size(), 5u);  // the emoji is a surrogate pair
  EXPECT_EQ(FromWide(wide), text);
  EXPECT_EQ(FromWide(ToWide("\xFF")), "\xEF\xBF\xBD");  // invalid byte -> U+FFFD
}

}  // namespace
}  // namespace ferrolink::data::odbc
