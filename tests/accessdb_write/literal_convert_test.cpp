// INSERT values converted to column types as Access converts quoted literals.
#include <gtest/gtest.h>

#include "accessdb/error.h"
#include "accessdb/sql/literal_convert.h"

namespace accessdb::sql {
namespace {

ColumnDef Col(ColumnType type, uint16_t length = 0, uint8_t precision = 0, uint8_t scale = 0) {
  ColumnDef c;
  c.name = "c";
  c.type = type;
  c.length = length;
  c.precision = precision;
  c.scale = scale;
  return c;
}

Literal Text(const std::string& t) { return {Literal::Kind::Text, t, false, 0}; }

Value Convert(const Literal& lit, const ColumnDef& col) {
  Value v;
  ConvertLiteral(lit, col, false, v);
  return v;
}

std::string ErrorOf(const Literal& lit, const ColumnDef& col) {
  try {
    Convert(lit, col);
  } catch (const AccessError& e) {
    return e.what();
  }
  return "";
}

TEST(LiteralConvert, IntegersRoundHalfEvenAndCheckRange) {
  EXPECT_EQ(Convert(Text("42"), Col(ColumnType::Long)).integer, 42);
  EXPECT_EQ(Convert(Text(" -7 "), Col(ColumnType::Integer)).integer, -7);
  EXPECT_EQ(Convert(Text("2.5"), Col(ColumnType::Long)).integer, 2);
  EXPECT_EQ(Convert(Text("3.5"), Col(ColumnType::Long)).integer, 4);
  EXPECT_EQ(Convert(Text("1,234"), Col(ColumnType::Long)).integer, 1234);
  EXPECT_EQ(Convert(Text("1e3"), Col(ColumnType::Long)).integer, 1000);
  EXPECT_EQ(ErrorOf(Text("256"), Col(ColumnType::Byte)), "Overflow.");
  EXPECT_EQ(ErrorOf(Text("-1"), Col(ColumnType::Byte)), "Overflow.");
  EXPECT_EQ(ErrorOf(Text("32768"), Col(ColumnType::Integer)), "Overflow.");
  EXPECT_EQ(ErrorOf(Text("2147483648"), Col(ColumnType::Long)), "Overflow.");
  EXPECT_EQ(Convert(Text("-9223372036854775808"), Col(ColumnType::BigInt)).integer, INT64_MIN);
  EXPECT_EQ(ErrorOf(Text("abc"), Col(ColumnType::Long)), "Data type mismatch in criteria expression.");
  EXPECT_EQ(ErrorOf(Text("1,2"), Col(ColumnType::Long)), "Data type mismatch in criteria expression.");
}

TEST(LiteralConvert, ExactCurrencyAndDecimal) {
  EXPECT_EQ(int64_t(Convert(Text("12.34567"), Col(ColumnType::Currency)).unscaled), 123457);
  EXPECT_EQ(int64_t(Convert(Text("-0.00005"), Col(ColumnType::Currency)).unscaled), 0);
  EXPECT_EQ(int64_t(Convert(Text("922337203685477.5807"), Col(ColumnType::Currency)).unscaled), INT64_MAX);
  EXPECT_EQ(ErrorOf(Text("922337203685478"), Col(ColumnType::Currency)), "Overflow.");
  // The range is a signed 64-bit one: its minimum lies one step further out.
  EXPECT_EQ(int64_t(Convert(Text("-922337203685477.5808"), Col(ColumnType::Currency)).unscaled), INT64_MIN);
  EXPECT_EQ(ErrorOf(Text("-922337203685477.5809"), Col(ColumnType::Currency)), "Overflow.");
  Value d = Convert(Text("-123.456"), Col(ColumnType::Numeric, 17, 10, 2));
  EXPECT_EQ(int64_t(d.unscaled), -12346);
  EXPECT_EQ(d.scale, 2);
  EXPECT_EQ(ErrorOf(Text("123456789"), Col(ColumnType::Numeric, 17, 10, 2)),
            "The decimal field's precision is too small to accept the numeric you attempted to add.");
  EXPECT_EQ(int64_t(Convert(Text("1.5"), Col(ColumnType::Numeric, 17, 18, 0)).unscaled), 2);
}

TEST(LiteralConvert, FloatingPoint) {
  EXPECT_DOUBLE_EQ(Convert(Text("3.25"), Col(ColumnType::Double)).real, 3.25);
  EXPECT_DOUBLE_EQ(Convert(Text("0.1"), Col(ColumnType::Single)).real, double(0.1f));
  EXPECT_EQ(ErrorOf(Text("1e39"), Col(ColumnType::Single)), "Overflow.");
}

TEST(LiteralConvert, YesNo) {
  EXPECT_TRUE(Convert(Text("1"), Col(ColumnType::Boolean)).boolean);
  EXPECT_TRUE(Convert(Text("-1"), Col(ColumnType::Boolean)).boolean);
  EXPECT_TRUE(Convert(Text("True"), Col(ColumnType::Boolean)).boolean);
  EXPECT_FALSE(Convert(Text("no"), Col(ColumnType::Boolean)).boolean);
  EXPECT_TRUE(Convert({Literal::Kind::Number, "1", false, 0}, Col(ColumnType::Boolean)).boolean);
  Value n = Convert({}, Col(ColumnType::Boolean));
  EXPECT_EQ(n.kind, ValueKind::Bool);  // Access stores No for Null
  EXPECT_FALSE(n.boolean);
  EXPECT_EQ(ErrorOf(Text("maybe"), Col(ColumnType::Boolean)), "Data type mismatch in criteria expression.");
}

double Date(const std::string& t) { return Convert(Text(t), Col(ColumnType::DateTime)).real; }

TEST(LiteralConvert, DatesInUnambiguousForms) {
  EXPECT_DOUBLE_EQ(Date("1899-12-30"), 0);
  EXPECT_DOUBLE_EQ(Date("2024-03-01"), 45352);
  EXPECT_DOUBLE_EQ(Date("2024-03-01 12:00:00"), 45352.5);
  EXPECT_DOUBLE_EQ(Date("2024-03-01T18:00"), 45352.75);
  EXPECT_DOUBLE_EQ(Date("3/1/2024 6:00:00 PM"), 45352.75);
  EXPECT_DOUBLE_EQ(Date("1-Mar-2024"), 45352);
  EXPECT_DOUBLE_EQ(Date("March 1, 2024"), 45352);
  EXPECT_DOUBLE_EQ(Date("06:00"), 0.25);
  EXPECT_DOUBLE_EQ(Date("1899-12-29 06:00:00"), -1.25);  // the fraction counts forward before day 0
  EXPECT_DOUBLE_EQ(Date("1800-01-01"), -36522);
  EXPECT_NEAR(Date("2024-03-01 00:00:00.500"), 45352 + 0.5 / 86400, 1e-9);
  EXPECT_EQ(ErrorOf(Text("2024-02-30"), Col(ColumnType::DateTime)), "Data type mismatch in criteria expression.");
  EXPECT_EQ(ErrorOf(Text("yesterday"), Col(ColumnType::DateTime)), "Data type mismatch in criteria expression.");
}

TEST(LiteralConvert, TextLengthCountsCharactersNotBytes) {
  ColumnDef c = Col(ColumnType::Text, 2 * 5);
  EXPECT_EQ(Convert(Text("Ωμέγα"), c).text, "Ωμέγα");
  EXPECT_EQ(ErrorOf(Text("Ωμέγαs"), c),
            "The field is too small to accept the amount of data you attempted to add. Try inserting "
            "or pasting less data.");
  EXPECT_EQ(Convert({Literal::Kind::Number, "12.5", false, 0}, c).text, "12.5");
}

TEST(LiteralConvert, GuidAndBinary) {
  Value g = Convert(Text("{00112233-4455-6677-8899-AABBCCDDEEFF}"), Col(ColumnType::Guid));
  EXPECT_EQ(g.guid[0], 0x00);
  EXPECT_EQ(g.guid[15], 0xFF);
  EXPECT_EQ(Convert(Text("00112233-4455-6677-8899-aabbccddeeff"), Col(ColumnType::Guid)).guid[10], 0xAA);
  EXPECT_EQ(ErrorOf(Text("{0011}"), Col(ColumnType::Guid)), "Data type mismatch in criteria expression.");
  EXPECT_EQ(Convert(Text("ab"), Col(ColumnType::Binary, 4)).bytes, (std::vector<uint8_t>{'a', 0, 'b', 0}));
  EXPECT_FALSE(ErrorOf(Text("abc"), Col(ColumnType::Binary, 4)).empty());
}

}  // namespace
}  // namespace accessdb::sql
