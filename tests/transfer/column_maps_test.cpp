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

TEST(SqlServerColumnMap, KeepsTheRowsThatHoldTheirValues) {
  EXPECT_EQ(SqlServerColumnPiece("adInteger"), " INT,");
  EXPECT_EQ(SqlServerColumnPiece("adSmallInt"), " SMALLINT,");
  EXPECT_EQ(SqlServerColumnPiece("adTinyInt"), " TINYINT,");
  EXPECT_EQ(SqlServerColumnPiece("adBigInt"), " BIGINT,");
  EXPECT_EQ(SqlServerColumnPiece("adBoolean"), " BIT,");
  EXPECT_EQ(SqlServerColumnPiece("adLongVarChar"), " TEXT,");
  EXPECT_EQ(SqlServerColumnPiece("adVarChar"), " VARCHAR(2000),");
  EXPECT_EQ(SqlServerColumnPiece("adChar"), " VARCHAR(2000),");
  for (const char* t : {"adDate", "adDBDate", "adDBTime", "adDBTimeStamp", "adFileTime"})
    EXPECT_EQ(SqlServerColumnPiece(t), " DATETIME,") << t;
  for (const char* t : {"", "adEmpty", "adGUID", "adUnsignedInt", "adVarNumeric", "adBSTR", "adVariant", "adInteger "})
    EXPECT_EQ(SqlServerColumnPiece(t), " VARCHAR(2000),") << t;
  EXPECT_EQ(SqlServerColumnPiece("adinteger"), " VARCHAR(2000),");  // names compare case-sensitively
}

TEST(SqlServerColumnMap, NumbersUnicodeAndBinaryKeepEveryValue) {
  EXPECT_EQ(SqlServerColumnPiece("adSingle"), " REAL,");
  EXPECT_EQ(SqlServerColumnPiece("adDouble"), " FLOAT,");
  EXPECT_EQ(SqlServerColumnPiece("adCurrency"), " MONEY,");
  EXPECT_EQ(SqlServerColumnPiece("adNumeric", {0, 10, 3}), " NUMERIC(10,3),");
  EXPECT_EQ(SqlServerColumnPiece("adDecimal", {0, 28, 6}), " DECIMAL(28,6),");
  EXPECT_EQ(SqlServerColumnPiece("adDecimal", {0, 0, 2}), " DECIMAL(38,2),");  // unknown precision: widest
  EXPECT_EQ(SqlServerColumnPiece("adVarWChar", {255, 0, 0}), " NVARCHAR(2000),");
  EXPECT_EQ(SqlServerColumnPiece("adWChar"), " NVARCHAR(2000),");
  EXPECT_EQ(SqlServerColumnPiece("adLongVarWChar"), " NVARCHAR(MAX),");
  EXPECT_EQ(SqlServerColumnPiece("adVarBinary", {510, 0, 0}), " VARBINARY(510),");
  EXPECT_EQ(SqlServerColumnPiece("adBinary", {16, 0, 0}), " VARBINARY(16),");
  EXPECT_EQ(SqlServerColumnPiece("adBinary", {0, 0, 0}), " VARBINARY(MAX),");
  EXPECT_EQ(SqlServerColumnPiece("adLongVarBinary", {1 << 30, 0, 0}), " VARBINARY(MAX),");
}

TEST(AccessColumnMap, KeepsTheRowsThatHoldTheirValues) {
  EXPECT_EQ(AccessColumnPiece("adLongVarWChar"), " Memo,");
  EXPECT_EQ(AccessColumnPiece("adLongVarChar"), " Memo,");
  EXPECT_EQ(AccessColumnPiece("adVarWChar", {50, 0, 0}), " TEXT,");
  EXPECT_EQ(AccessColumnPiece("adVarChar", {255, 0, 0}), " TEXT,");
  EXPECT_EQ(AccessColumnPiece("adCurrency"), " CURRENCY,");
  EXPECT_EQ(AccessColumnPiece("adBoolean"), " BIT,");
  EXPECT_EQ(AccessColumnPiece("adInteger"), " INT,");
  EXPECT_EQ(AccessColumnPiece("adDBTimeStamp"), " DATETIME,");
  for (const char* t : {"", "adGUID", "adUnsignedTinyInt", "adVariant"}) EXPECT_EQ(AccessColumnPiece(t), " TEXT,") << t;
}

TEST(AccessColumnMap, NumbersLongTextAndBinaryKeepEveryValue) {
  EXPECT_EQ(AccessColumnPiece("adDouble"), " DOUBLE,");
  EXPECT_EQ(AccessColumnPiece("adSingle"), " REAL,");
  EXPECT_EQ(AccessColumnPiece("adNumeric", {0, 12, 4}), " NUMERIC(12,4),");
  EXPECT_EQ(AccessColumnPiece("adDecimal", {0, 38, 10}), " DECIMAL(28,10),");  // Access holds 28 digits
  EXPECT_EQ(AccessColumnPiece("adVarWChar", {256, 0, 0}), " Memo,");
  // An Access 97 file has no Decimal: a Currency holds up to 14 integer
  // digits and 4 decimals exactly; wider numbers keep their declaration.
  constexpr auto k97 = AccessTarget::Access97;
  EXPECT_EQ(AccessColumnPiece("adNumeric", {0, 12, 2}, k97), " CURRENCY,");
  EXPECT_EQ(AccessColumnPiece("adDecimal", {0, 18, 4}, k97), " CURRENCY,");
  EXPECT_EQ(AccessColumnPiece("adDecimal", {0, 19, 4}, k97), " DECIMAL(19,4),");
  EXPECT_EQ(AccessColumnPiece("adNumeric", {0, 10, 5}, k97), " NUMERIC(10,5),");
  EXPECT_EQ(AccessColumnPiece("adDecimal", {0, 0, 2}, k97), " DECIMAL(28,2),");  // unknown precision: widest
  EXPECT_EQ(AccessColumnPiece("adVarChar", {4000, 0, 0}), " Memo,");
  EXPECT_EQ(AccessColumnPiece("adVarBinary", {100, 0, 0}), " BINARY(100),");
  EXPECT_EQ(AccessColumnPiece("adVarBinary", {8000, 0, 0}), " LONGBINARY,");
  EXPECT_EQ(AccessColumnPiece("adLongVarBinary"), " LONGBINARY,");
}

}  // namespace
}  // namespace ferrolink
