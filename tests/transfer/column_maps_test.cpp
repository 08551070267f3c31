// AdoTypeName and the two column maps.
#include <gtest/gtest.h>

#include "transfer/datatype.h"

namespace ferrolink {
namespace {

TEST(AdoTypeName, NamesListedCodesAndNothingElse) {
  EXPECT_EQ(AdoTypeName(3), "adInteger");
  EXPECT_EQ(AdoTypeName(202), "adVarWChar");
  EXPECT_EQ(AdoTypeName(0), "adEmpty");
  EXPECT_EQ(AdoTypeName(205), "adLongVarBinary");
  EXPECT_EQ(AdoTypeName(139), "adVarNumeric");
  int named = 0;
  for (int code = -32768; code <= 32767; ++code)
    if (!AdoTypeName(static_cast<int16_t>(code)).isEmpty()) ++named;
  EXPECT_EQ(named, 39);
  for (int16_t code : {1, -1, 15, 137, 206}) EXPECT_TRUE(AdoTypeName(code).isEmpty()) << code;
}

QString Sql(const char* type, ColumnShape shape = {}) { return SqlServerColumnPiece(type, shape); }
QString Acc(const char* type, ColumnShape shape = {}, AccessTarget target = AccessTarget::Current) {
  return AccessColumnPiece(type, shape, target);
}

// Kinds whose declaration does not depend on the column's shape, toward SQL
// Server and toward Access; unlisted names (compared case-sensitively) fall
// back to text.
TEST(ColumnMaps, FixedKindsPerDirection) {
  const struct { const char* type; const char* sql; const char* access; } rows[] = {
      {"adInteger", " INT,", " INT,"},       {"adSmallInt", " SMALLINT,", " SMALLINT,"},
      {"adTinyInt", " TINYINT,", " TINYINT,"}, {"adBigInt", " BIGINT,", " BIGINT,"},
      {"adBoolean", " BIT,", " BIT,"},        {"adSingle", " REAL,", " REAL,"},
      {"adDouble", " FLOAT,", " DOUBLE,"},    {"adCurrency", " MONEY,", " CURRENCY,"},
      {"adLongVarChar", " TEXT,", " Memo,"},  {"adLongVarWChar", " NVARCHAR(MAX),", " Memo,"},
      {"adDate", " DATETIME,", " DATETIME,"}, {"adDBDate", " DATETIME,", " DATETIME,"},
      {"adDBTime", " DATETIME,", " DATETIME,"}, {"adDBTimeStamp", " DATETIME,", " DATETIME,"},
      {"adFileTime", " DATETIME,", " DATETIME,"}};
  for (const auto& row : rows)
    for (ColumnShape shape : {ColumnShape{}, ColumnShape{1 << 30, 0, 0}}) {
      EXPECT_EQ(Sql(row.type, shape), row.sql) << row.type;
      EXPECT_EQ(Acc(row.type, shape), row.access) << row.type;
    }
  for (const char* t : {"", "adEmpty", "adGUID", "adUnsignedInt", "adUnsignedTinyInt", "adVarNumeric", "adBSTR",
                        "adVariant", "adInteger ", "adinteger"}) {
    EXPECT_EQ(Sql(t), " VARCHAR(2000),") << t;
    EXPECT_EQ(Acc(t), " TEXT,") << t;
  }
}

// Text: SQL Server declares 2000 characters whatever the width; Access holds
// 255 characters in a text column, anything wider is a memo.
TEST(ColumnMaps, TextByWidth) {
  for (int64_t width : {0, 50, 255, 256, 4000}) {
    const ColumnShape shape{width, 0, 0};
    for (const char* t : {"adChar", "adVarChar"}) EXPECT_EQ(Sql(t, shape), " VARCHAR(2000),") << t << width;
    for (const char* t : {"adWChar", "adVarWChar"}) EXPECT_EQ(Sql(t, shape), " NVARCHAR(2000),") << t << width;
    for (const char* t : {"adChar", "adVarChar", "adWChar", "adVarWChar"})
      EXPECT_EQ(Acc(t, shape), width > 255 ? " Memo," : " TEXT,") << t << width;
  }
}

// Binary keeps its width up to the widest fixed declaration (8000 bytes on
// SQL Server, 255 in Access); wider or unknown widths are long binary.
TEST(ColumnMaps, BinaryByWidth) {
  for (const char* t : {"adBinary", "adVarBinary"}) {
    for (int64_t width : {1, 16, 255, 510, 8000})
      EXPECT_EQ(Sql(t, {width, 0, 0}), QString(" VARBINARY(%1),").arg(width)) << t << width;
    for (int64_t width : {0, 8001, 1 << 30}) EXPECT_EQ(Sql(t, {width, 0, 0}), " VARBINARY(MAX),") << t << width;
    for (int64_t width : {1, 100, 255}) EXPECT_EQ(Acc(t, {width, 0, 0}), QString(" BINARY(%1),").arg(width)) << t;
    for (int64_t width : {0, 256, 8000}) EXPECT_EQ(Acc(t, {width, 0, 0}), " LONGBINARY,") << t << width;
  }
  for (int64_t width : {0, 16, 1 << 30}) {
    EXPECT_EQ(Sql("adLongVarBinary", {width, 0, 0}), " VARBINARY(MAX),");
    EXPECT_EQ(Acc("adLongVarBinary", {width, 0, 0}), " LONGBINARY,");
  }
}

// Exact numbers keep their digits and decimals up to the widest precision
// (38 on SQL Server, 28 in Access); an unknown precision gets the widest.
TEST(ColumnMaps, ExactNumbersKeepDigitsAndDecimals) {
  EXPECT_EQ(Sql("adNumeric", {0, 10, 3}), " NUMERIC(10,3),");
  EXPECT_EQ(Sql("adDecimal", {0, 28, 6}), " DECIMAL(28,6),");
  EXPECT_EQ(Sql("adDecimal", {0, 38, 2}), " DECIMAL(38,2),");
  EXPECT_EQ(Sql("adDecimal", {0, 39, 2}), " DECIMAL(38,2),");
  EXPECT_EQ(Sql("adDecimal", {0, 0, 2}), " DECIMAL(38,2),");
  EXPECT_EQ(Acc("adNumeric", {0, 12, 4}), " NUMERIC(12,4),");
  EXPECT_EQ(Acc("adDecimal", {0, 28, 10}), " DECIMAL(28,10),");
  EXPECT_EQ(Acc("adDecimal", {0, 38, 10}), " DECIMAL(28,10),");
  EXPECT_EQ(Acc("adDecimal", {0, 18, 4}), " DECIMAL(18,4),");  // Jet 4 and ACE have Decimal
  // An Access 97 file has no Decimal: a Currency holds up to 14 integer
  // digits and 4 decimals exactly; wider numbers keep their declaration.
  constexpr auto k97 = AccessTarget::Access97;
  EXPECT_EQ(Acc("adNumeric", {0, 12, 2}, k97), " CURRENCY,");
  EXPECT_EQ(Acc("adDecimal", {0, 18, 4}, k97), " CURRENCY,");
  EXPECT_EQ(Acc("adDecimal", {0, 19, 4}, k97), " DECIMAL(19,4),");
  EXPECT_EQ(Acc("adNumeric", {0, 10, 5}, k97), " NUMERIC(10,5),");
  EXPECT_EQ(Acc("adDecimal", {0, 0, 2}, k97), " DECIMAL(28,2),");  // unknown precision: widest
}

}  // namespace
}  // namespace ferrolink
