// Column keys: each type's byte form, and that keys order like the values in
// both directions (the B-tree relies on plain byte comparison).
#include <gtest/gtest.h>

#include <cstring>

#include "accessdb/index/index_key.h"
#include "test_bytes.h"

namespace accessdb {
namespace {

using testing::Hex;

IndexKeyColumn Col(ColumnType type, bool ascending = true) {
  IndexKeyColumn c;
  c.type = type;
  c.ascending = ascending;
  c.name = "f";
  return c;
}

std::vector<uint8_t> KeyOf(const IndexKeyColumn& c, const Value& v) {
  std::vector<uint8_t> out;
  AppendColumnKey(c, v, out);
  return out;
}

Value Int(int64_t i) { Value v; v.setInt(i); return v; }
Value Dbl(double d) { Value v; v.setDouble(d); return v; }
Value Dec(__int128 u, uint8_t scale) { Value v; v.setDecimal(u, 18, scale); return v; }

// Keys of `values` (given in ascending value order) must ascend, or descend
// for a descending column.
void ExpectOrdered(const IndexKeyColumn& c, const std::vector<Value>& values) {
  for (size_t i = 1; i < values.size(); ++i) {
    std::vector<uint8_t> a = KeyOf(c, values[i - 1]), b = KeyOf(c, values[i]);
    if (c.ascending) {
      EXPECT_LT(a, b) << "at " << i << ": " << Hex(a) << " / " << Hex(b);
    } else {
      EXPECT_GT(a, b) << "at " << i << ": " << Hex(a) << " / " << Hex(b);
    }
  }
}

TEST(IndexKey, IntegersAreBigEndianWithTheSignBitFlipped) {
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Long), Int(1))), "7F 80 00 00 01");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Long), Int(-1))), "7F 7F FF FF FF");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Long, false), Int(1))), "80 7F FF FF FE");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Integer), Int(2))), "7F 80 02");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Byte), Int(200))), "7F C8");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::BigInt), Int(-2))), "7F 7F FF FF FF FF FF FF FE");
  for (bool asc : {true, false}) {
    ExpectOrdered(Col(ColumnType::Long, asc), {Int(INT32_MIN), Int(-70000), Int(-1), Int(0), Int(1), Int(INT32_MAX)});
    ExpectOrdered(Col(ColumnType::Integer, asc), {Int(-32768), Int(-1), Int(0), Int(300), Int(32767)});
    ExpectOrdered(Col(ColumnType::Byte, asc), {Int(0), Int(1), Int(255)});
    ExpectOrdered(Col(ColumnType::BigInt, asc), {Int(INT64_MIN), Int(-1), Int(0), Int(INT64_MAX)});
  }
}

TEST(IndexKey, FloatingPointAndDatesOrderAcrossZero) {
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Double), Dbl(1.0))), "7F BF F0 00 00 00 00 00 00");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Double), Dbl(-1.0))), "7F 40 0F FF FF FF FF FF FF");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Single), Dbl(1.0))), "7F BF 80 00 00");
  for (bool asc : {true, false}) {
    ExpectOrdered(Col(ColumnType::Double, asc), {Dbl(-1e300), Dbl(-2.5), Dbl(-1e-9), Dbl(0), Dbl(1e-9), Dbl(3.25), Dbl(1e300)});
    ExpectOrdered(Col(ColumnType::Single, asc), {Dbl(-3.5), Dbl(-0.25), Dbl(0), Dbl(0.5), Dbl(1e20)});
    Value d1, d2, d3;
    d1.setDate(-700.25);  // 1898
    d2.setDate(0.5);
    d3.setDate(45000.75);
    ExpectOrdered(Col(ColumnType::DateTime, asc), {d1, d2, d3});
  }
}

TEST(IndexKey, CurrencyKeysAreTenThousandthsAsEightByteIntegers) {
  Value c;
  c.setCurrency(12345);  // 1.2345
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Currency), c)), "7F 80 00 00 00 00 00 30 39");
  Value a, b;
  a.setCurrency(-50000);
  b.setCurrency(20000);
  ExpectOrdered(Col(ColumnType::Currency), {a, c, b});
}

TEST(IndexKey, DecimalsUseTheColumnScaleAndBothSignConventions) {
  IndexKeyColumn ace = Col(ColumnType::Numeric);
  ace.scale = 2;
  // 1.5 at scale 2 is 150: FF then the 16-byte magnitude.
  EXPECT_EQ(Hex(KeyOf(ace, Dec(15, 1))), "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 96");
  IndexKeyColumn legacy = ace;
  legacy.legacy_numeric = true;
  EXPECT_EQ(Hex(KeyOf(legacy, Dec(15, 1))), Hex(KeyOf(ace, Dec(15, 1))));
  // Negative ascending: 00 then the inverted magnitude, in both conventions.
  EXPECT_EQ(Hex(KeyOf(ace, Dec(-1, 2))), "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE");
  EXPECT_EQ(Hex(KeyOf(legacy, Dec(-1, 2))), Hex(KeyOf(ace, Dec(-1, 2))));
  // Descending: current Access inverts everything; Jet 4 fixed the sign byte last.
  IndexKeyColumn ace_desc = ace, legacy_desc = legacy;
  ace_desc.ascending = legacy_desc.ascending = false;
  EXPECT_EQ(Hex(KeyOf(ace_desc, Dec(1, 2))).substr(0, 8), "80 00 FF");
  EXPECT_EQ(Hex(KeyOf(legacy_desc, Dec(1, 2))).substr(0, 8), "80 FF FF");
  ExpectOrdered(ace, {Dec(-1000, 2), Dec(-1, 2), Dec(0, 2), Dec(1, 2), Dec(99999, 2)});
  ExpectOrdered(ace_desc, {Dec(-1000, 2), Dec(-1, 2), Dec(0, 2), Dec(1, 2), Dec(99999, 2)});
}

TEST(IndexKey, BinaryAndGuidKeysComeInNineByteGroups) {
  Value bin;
  bin.setBytes() = {1, 2, 3};
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Binary), bin)), "7F 01 02 03 00 00 00 00 00 03");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Binary, false), bin)), "80 FE FD FC FF FF FF FF FF FC");
  Value guid;
  guid.kind = ValueKind::Guid;
  for (int i = 0; i < 16; ++i) guid.guid[i] = uint8_t(i);
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Guid), guid)),
            "7F 00 01 02 03 04 05 06 07 09 08 09 0A 0B 0C 0D 0E 0F 08");
  // The 09 "more follows" marks stay as they are when descending.
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Guid, false), guid)).substr(0, 29),
            "80 FF FE FD FC FB FA F9 F8 09");
  Value shorter, longer;
  shorter.setBytes() = {1, 2};
  longer.setBytes() = {1, 2, 0};
  ExpectOrdered(Col(ColumnType::Binary), {shorter, longer, bin});
}

TEST(IndexKey, NullsSortFirstAndYesNoIsNeverNull) {
  Value null;
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Long), null)), "00");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Long, false), null)), "FF");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Text), null)), "00");
  Value yes, no;
  yes.setBool(true);
  no.setBool(false);
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Boolean), yes)), "7F 00");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Boolean), no)), "7F FF");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Boolean), null)), "7F FF");
  EXPECT_EQ(Hex(KeyOf(Col(ColumnType::Boolean, false), yes)), "80 FF");
  EXPECT_FALSE(IsNullForIndex(Col(ColumnType::Boolean), null));
  EXPECT_TRUE(IsNullForIndex(Col(ColumnType::Long), null));
}

TEST(IndexKey, ValuesOfTheWrongKindAreRefusedWithTheFieldName) {
  Value text;
  text.setText() = "x";
  try {
    KeyOf(Col(ColumnType::Binary), text);
    FAIL() << "no error";
  } catch (const AccessError& e) {
    EXPECT_NE(std::string(e.what()).find("'f'"), std::string::npos);
  }
  EXPECT_THROW(KeyOf(Col(ColumnType::Ole), text), AccessError);
}

TEST(IndexKey, RecipeMarksIndexesWhoseKeysAreUnknown) {
  FormatInfo format;
  format.version = JetVersion::Ace16;
  TableDef table;
  table.name = "t";
  ColumnDef text;
  text.name = "name";
  text.type = ColumnType::Text;
  text.number = 0;
  text.sort_order = 0x409;
  ColumnDef when;
  when.name = "when";
  when.type = ColumnType::ExtDateTime;
  when.number = 1;
  ColumnDef other;
  other.name = "pinyin";
  other.type = ColumnType::Text;
  other.number = 2;
  other.sort_order = 0x804;
  table.columns = {text, when, other};
  RealIndexDef by_name;
  by_name.columns = {{0, true}};
  IndexKeyRecipe recipe = MakeIndexKeyRecipe(format, table, by_name, {1, 0, 0});
  EXPECT_TRUE(recipe.unsupported.empty());
  EXPECT_EQ(recipe.columns[0].sort_order, TextSortOrder::General);
  EXPECT_EQ(MakeIndexKeyRecipe(format, table, by_name, {0, 0, 0}).columns[0].sort_order, TextSortOrder::GeneralLegacy);
  RealIndexDef by_when;
  by_when.columns = {{1, true}};
  EXPECT_FALSE(MakeIndexKeyRecipe(format, table, by_when).unsupported.empty());
  RealIndexDef by_pinyin;
  by_pinyin.columns = {{2, true}};
  EXPECT_FALSE(MakeIndexKeyRecipe(format, table, by_pinyin).unsupported.empty());
  RealIndexDef broken;
  broken.columns = {{7, true}};
  EXPECT_THROW(MakeIndexKeyRecipe(format, table, broken), AccessError);
}

}  // namespace
}  // namespace accessdb
