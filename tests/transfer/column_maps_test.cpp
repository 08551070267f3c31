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
  EXPECT_EQ(SqlServerColumnPiece("adBoolean"), " BIT NOT NULL,");  // an Access Yes/No is never Null
  EXPECT_EQ(SqlServerColumnPiece("adLongVarChar"), " TEXT,");
  EXPECT_EQ(SqlServerColumnPiece("adVarChar"), " VARCHAR(2000),");
  EXPECT_EQ(SqlServerColumnPiece("adVarChar", {80, 0, 0}), " VARCHAR(80),");
  EXPECT_EQ(SqlServerColumnPiece("adChar"), " VARCHAR(2000),");
  // Access dates begin in the year 100, DATETIME in 1753.
  for (const char* t : {"adDate", "adDBDate", "adDBTime", "adDBTimeStamp", "adFileTime"})
    EXPECT_EQ(SqlServerColumnPiece(t), " DATETIME2,") << t;
  EXPECT_EQ(SqlServerColumnPiece("adUnsignedTinyInt"), " TINYINT,");  // Access Byte
  EXPECT_EQ(SqlServerColumnPiece("adGUID"), " UNIQUEIDENTIFIER,");
  for (const char* t : {"", "adEmpty", "adUnsignedInt", "adVarNumeric", "adBSTR", "adVariant", "adInteger "})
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
  // Text keeps its declared width, so it comes back as the same Text(n).
  EXPECT_EQ(SqlServerColumnPiece("adVarWChar", {255, 0, 0}), " NVARCHAR(255),");
  EXPECT_EQ(SqlServerColumnPiece("adVarWChar", {50, 0, 0}), " NVARCHAR(50),");
  EXPECT_EQ(SqlServerColumnPiece("adWChar", {4000, 0, 0}), " NVARCHAR(4000),");
  EXPECT_EQ(SqlServerColumnPiece("adWChar", {4001, 0, 0}), " NVARCHAR(MAX),");
  EXPECT_EQ(SqlServerColumnPiece("adWChar"), " NVARCHAR(MAX),");  // unknown width
  EXPECT_EQ(SqlServerColumnPiece("adLongVarWChar"), " NVARCHAR(MAX),");
  EXPECT_EQ(SqlServerColumnPiece("adVarBinary", {510, 0, 0}), " VARBINARY(510),");
  EXPECT_EQ(SqlServerColumnPiece("adBinary", {16, 0, 0}), " VARBINARY(16),");
  EXPECT_EQ(SqlServerColumnPiece("adBinary", {0, 0, 0}), " VARBINARY(MAX),");
  EXPECT_EQ(SqlServerColumnPiece("adLongVarBinary", {1 << 30, 0, 0}), " VARBINARY(MAX),");
}

TEST(AccessColumnMap, KeepsTheRowsThatHoldTheirValues) {
  EXPECT_EQ(AccessColumnPiece("adLongVarWChar"), " Memo,");
  EXPECT_EQ(AccessColumnPiece("adLongVarChar"), " Memo,");
  EXPECT_EQ(AccessColumnPiece("adVarWChar", {50, 0, 0}), " TEXT(50),");
  EXPECT_EQ(AccessColumnPiece("adVarChar", {255, 0, 0}), " TEXT(255),");
  EXPECT_EQ(AccessColumnPiece("adVarChar"), " TEXT,");  // unknown width: 255
  EXPECT_EQ(AccessColumnPiece("adCurrency"), " CURRENCY,");
  // Yes/No cannot hold Null: a bit column that may be Null keeps its Nulls
  // in a SMALLINT (Yes is -1 there, as Access counts it).
  EXPECT_EQ(AccessColumnPiece("adBoolean", {1, 0, 0, false}), " BIT,");
  EXPECT_EQ(AccessColumnPiece("adBoolean", {1, 0, 0, true}), " SMALLINT,");
  EXPECT_EQ(AccessColumnPiece("adInteger"), " INT,");
  EXPECT_EQ(AccessColumnPiece("adDBTimeStamp"), " DATETIME,");
  EXPECT_EQ(AccessColumnPiece("adGUID"), " GUID,");
  EXPECT_EQ(AccessColumnPiece("adUnsignedTinyInt"), " BYTE,");
  EXPECT_EQ(AccessColumnPiece("adTinyInt"), " SMALLINT,");  // signed: -128 does not fit a Byte
  for (const char* t : {"", "adVariant", "adEmpty"}) EXPECT_EQ(AccessColumnPiece(t), " TEXT,") << t;
  // Large Number exists from Access 2016 on; before, an exact DECIMAL(19,0)
  // holds every bigint.
  EXPECT_EQ(AccessColumnPiece("adBigInt"), " DECIMAL(19,0),");
  EXPECT_EQ(AccessColumnPiece("adBigInt", {}, AccessTarget::Access97), " CURRENCY,");  // no Decimal there
  EXPECT_EQ(AccessColumnPiece("adBigInt", {}, AccessTarget::WithLargeNumber), " BIGINT,");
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
