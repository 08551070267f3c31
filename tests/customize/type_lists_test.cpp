// The acceptance rule of "Apply", the "Help" texts and the proposals.
#include <gtest/gtest.h>

#include "customize/field_proposals.h"
#include "customize/type_lists.h"

namespace ferrolink {
namespace {

using data::Value;

TEST(IsValidDataType, ListedNamesAndTheirPartsAreAccepted) {
  for (const char* t : {"bigint", "BIGINT", "BigInt", "INT", "TEXT", "DATETIME", "BIT", "NUMERIC", "DECIMAL",
                        "SMALLINT", "TINYINT", "x", "q", "a", "0", "50", " ", "(", "", "decimal(18, 0)",
                        "sql_variant", "xml"})
    EXPECT_TRUE(IsValidDataType(t)) << t;
}

TEST(IsValidDataType, ParameterMarkersAcceptAnyParameters) {
  for (const char* t : {"VARCHAR(255)", "nvarchar(4000)", "Numeric(10, 2)", "NVARCHAR(MAX)", "VARBINARY(16)",
                        "DECIMAL(10,2)", "junk char(", "Binary(x"})
    EXPECT_TRUE(IsValidDataType(t)) << t;
}

TEST(IsValidDataType, OtherWordsAreRejected) {
  for (const char* t : {"MEMO", "CURRENCY", "DOUBLE", "LONG", "COUNTER", "j", "k", "w", "z", "int ", "Binary (50x",
                        "VARCHAR (100)", "int\nMoney"})
    EXPECT_FALSE(IsValidDataType(t)) << t;
  EXPECT_TRUE(IsValidDataType("int\r\nMoney"));  // the names are joined by CR LF
}

TEST(DataTypeHelp, SqlServerAndAccessListsLineByLine) {
  const QStringList sql = DataTypeHelpText("MSSQL").split("\r\n");
  ASSERT_EQ(sql.size(), 27);
  EXPECT_EQ(sql.first(), "The following are the Data Types of MS SQL Server: ");
  EXPECT_EQ(sql[1], "bigint");
  EXPECT_EQ(sql[2], "Binary (50)");
  EXPECT_EQ(sql.last(), "xml");
  const QStringList access = DataTypeHelpText("ACCESS").split("\r\n");
  ASSERT_EQ(access.size(), 10);
  EXPECT_EQ(access.first(), "The following are the Data Types of MS Access: ");
  EXPECT_EQ(access[1], "Text");
  EXPECT_EQ(access.last(), "VarChar (50)");
  EXPECT_TRUE(DataTypeHelpText("mssql").isEmpty());
  int accepted = 0;
  for (const QString& name : AccessTypeNames()) accepted += IsValidDataType(name);
  EXPECT_EQ(accepted, 8);  // all but "Memo"
}

constexpr auto S = ProposalTarget::SqlServer;
constexpr auto A = ProposalTarget::Access;

TEST(ProposedType, TextIsSizedFromTheFirstRow) {
  const Value three{std::string("abc")};
  const Value long300{std::string(300, 'x')};
  const Value long5000{std::string(5000, 'x')};
  EXPECT_EQ(ProposedType("adVarWChar", S, three, false), "VARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarWChar", A, three, false), "VARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarChar", S, long300, false), "VARCHAR(300)");
  EXPECT_EQ(ProposedType("adVarChar", A, long300, false), "MEMO");
  EXPECT_EQ(ProposedType("adChar", S, long5000, false), "VARCHAR(5000)");
  EXPECT_EQ(ProposedType("adChar", A, Value{std::string(255, 'y')}, false), "VARCHAR(255)");
  EXPECT_EQ(ProposedType("adWChar", S, Value{std::string("ab  ")}, false), "VARCHAR(4)");  // trailing blanks count
  for (const Value& empty : {Value{data::Null{}}, Value{std::string()}}) {
    EXPECT_EQ(ProposedType("adVarWChar", S, empty, false), "VARCHAR(2000)");
    EXPECT_EQ(ProposedType("adVarWChar", A, empty, false), "VARCHAR(255)");
  }
  EXPECT_EQ(ProposedType("adVarWChar", S, three, true), "VARCHAR(2000)");  // empty table
  EXPECT_EQ(ProposedType("adVarWChar", A, three, true), "VARCHAR(255)");
}

TEST(ProposedType, UnlistedTypesAreSizedLikeText) {
  data::Guid g;
  EXPECT_EQ(ProposedType("adGUID", S, Value{g}, false), "VARCHAR(38)");
  EXPECT_EQ(ProposedType("", A, Value{std::string("abcd")}, false), "VARCHAR(4)");
  EXPECT_EQ(ProposedType("adBinary", S, Value{data::Bytes{1, 2}}, false), "VARCHAR(6)");  // "0x0102"
}

TEST(ProposedType, FixedRowsPerDirection) {
  const Value v{int64_t{1}};
  EXPECT_EQ(ProposedType("adCurrency", S, v, false), "NUMERIC");
  EXPECT_EQ(ProposedType("adCurrency", A, v, false), "CURRENCY");
  EXPECT_EQ(ProposedType("adLongVarWChar", S, v, false), "TEXT");
  EXPECT_EQ(ProposedType("adLongVarChar", A, v, false), "MEMO");
  EXPECT_EQ(ProposedType("adDouble", A, v, false), "NUMERIC");
  EXPECT_EQ(ProposedType("adDecimal", S, v, false), "DECIMAL");
  EXPECT_EQ(ProposedType("adUnsignedTinyInt", S, v, false), "TINYINT");
  EXPECT_EQ(ProposedType("adUnsignedInt", A, v, false), "INT");
  EXPECT_EQ(ProposedType("adUnsignedBigInt", A, v, false), "BIGINT");
  EXPECT_EQ(ProposedType("adUnsignedSmallInt", S, v, false), "SMALLINT");
  EXPECT_EQ(ProposedType("adBoolean", A, Value{true}, false), "BIT");
  EXPECT_EQ(ProposedType("adFileTime", S, v, true), "DATETIME");
}

}  // namespace
}  // namespace ferrolink
