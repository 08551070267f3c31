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
  ASSERT_EQ(access.size(), 13);
  EXPECT_EQ(access.first(), "The following are the Data Types of MS Access: ");
  EXPECT_EQ(access[1], "Text");
  EXPECT_EQ(access[9], "VarChar (50)");
  EXPECT_EQ(access.mid(10), QStringList({"Currency", "Double", "LongBinary"}));
  EXPECT_TRUE(DataTypeHelpText("mssql").isEmpty());
  // Toward Access every name the help shows can be applied; the rule shared
  // with SQL Server still accepts only the SQL Server ones.
  int shared_rule = 0;
  for (const QString& name : AccessTypeNames()) {
    shared_rule += IsValidDataType(name);
    EXPECT_TRUE(IsValidDataType(name, "ACCESS")) << name.toStdString();
  }
  EXPECT_EQ(shared_rule, 8);  // all but "Memo", "Currency", "Double", "LongBinary"
}

TEST(IsValidDataType, AccessWordsOnlyTowardAccessAndOnlyWhole) {
  for (const char* t : {"MEMO", "memo", "CURRENCY", "DOUBLE", "LONGBINARY", "BINARY(16)", "REAL", "DECIMAL(18,4)"})
    EXPECT_TRUE(IsValidDataType(t, "ACCESS")) << t;
  for (const char* t : {"MEMO", "CURRENCY", "DOUBLE", "LONGBINARY"}) EXPECT_FALSE(IsValidDataType(t, "MSSQL")) << t;
  for (const char* t : {"DOUB", "LONG", "COUNTER", "Double ", "j"}) EXPECT_FALSE(IsValidDataType(t, "ACCESS")) << t;
}

// Every type the dialog proposes can be applied again in its own direction,
// so a user who retypes a proposal is never told it is invalid.
TEST(IsValidDataType, EveryProposalIsAcceptedInItsDirection) {
  const ColumnShape shapes[] = {{}, {16, 10, 3}, {300, 18, 4}, {9000, 0, 0}};
  const Value values[] = {Value{}, Value{std::string("abc")}, Value{std::string(300, 'x')},
                          Value{std::string(5000, 'x')}, Value{data::Bytes{1, 2}}};
  for (int16_t code = 0; code < 256; ++code) {
    const QString name = AdoTypeName(code);
    for (const ColumnShape& shape : shapes)
      for (const Value& value : values) {
        const QString to_sql = ProposedType(name, ProposalTarget::SqlServer, value, false, shape);
        const QString to_access = ProposedType(name, ProposalTarget::Access, value, false, shape);
        EXPECT_TRUE(IsValidDataType(to_sql, "MSSQL")) << name.toStdString() << " " << to_sql.toStdString();
        EXPECT_TRUE(IsValidDataType(to_access, "ACCESS")) << name.toStdString() << " " << to_access.toStdString();
      }
  }
}

constexpr auto S = ProposalTarget::SqlServer;
constexpr auto A = ProposalTarget::Access;

TEST(ProposedType, TextIsSizedFromTheFirstRow) {
  const Value three{std::string("abc")};
  const Value long300{std::string(300, 'x')};
  const Value long5000{std::string(5000, 'x')};
  EXPECT_EQ(ProposedType("adVarWChar", S, three, false), "NVARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarChar", S, three, false), "VARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarWChar", A, three, false), "VARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarChar", S, long300, false), "VARCHAR(300)");
  EXPECT_EQ(ProposedType("adVarChar", A, long300, false), "MEMO");
  EXPECT_EQ(ProposedType("adChar", S, long5000, false), "VARCHAR(5000)");
  EXPECT_EQ(ProposedType("adWChar", S, Value{std::string(4000, 'x')}, false), "NVARCHAR(4000)");
  EXPECT_EQ(ProposedType("adVarWChar", S, long5000, false), "NVARCHAR(MAX)");  // wider than NVARCHAR(n) goes
  EXPECT_EQ(ProposedType("adVarWChar", A, long300, false), "MEMO");
  EXPECT_EQ(ProposedType("adChar", A, Value{std::string(255, 'y')}, false), "VARCHAR(255)");
  EXPECT_EQ(ProposedType("adWChar", S, Value{std::string("ab  ")}, false), "NVARCHAR(4)");  // trailing blanks count
  for (const Value& empty : {Value{data::Null{}}, Value{std::string()}}) {
    EXPECT_EQ(ProposedType("adVarWChar", S, empty, false), "NVARCHAR(2000)");
    EXPECT_EQ(ProposedType("adChar", S, empty, false), "VARCHAR(2000)");
    EXPECT_EQ(ProposedType("adVarWChar", A, empty, false), "VARCHAR(255)");
  }
  // Characters, not bytes, are counted: five Greek letters are ten UTF-8 bytes.
  EXPECT_EQ(ProposedType("adVarWChar", S, Value{std::string("\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5")}, false),
            "NVARCHAR(5)");
  EXPECT_EQ(ProposedType("adVarWChar", S, three, true), "NVARCHAR(2000)");  // empty table
  EXPECT_EQ(ProposedType("adVarWChar", A, three, true), "VARCHAR(255)");
}

TEST(ProposedType, UnlistedTypesAreSizedLikeText) {
  data::Guid g;
  EXPECT_EQ(ProposedType("adGUID", S, Value{g}, false), "VARCHAR(38)");
  EXPECT_EQ(ProposedType("", A, Value{std::string("abcd")}, false), "VARCHAR(4)");
}

// Binary data is declared as binary, sized like the column maps size it,
// never as text sized from its "0x…" rendering.
TEST(ProposedType, BinaryFieldsKeepTheirBytes) {
  const Value bytes{data::Bytes{1, 2}};
  EXPECT_EQ(ProposedType("adBinary", S, bytes, false, {16, 0, 0}), "VARBINARY(16)");
  EXPECT_EQ(ProposedType("adVarBinary", S, bytes, false, {9000, 0, 0}), "VARBINARY(MAX)");
  EXPECT_EQ(ProposedType("adBinary", S, bytes, false), "VARBINARY(MAX)");  // unknown width
  EXPECT_EQ(ProposedType("adLongVarBinary", S, bytes, false, {16, 0, 0}), "VARBINARY(MAX)");
  EXPECT_EQ(ProposedType("adVarBinary", A, bytes, false, {16, 0, 0}), "BINARY(16)");
  EXPECT_EQ(ProposedType("adBinary", A, bytes, false, {300, 0, 0}), "LONGBINARY");
  EXPECT_EQ(ProposedType("adLongVarBinary", A, bytes, true), "LONGBINARY");
}

// Numbers keep their decimals and digits: no proposal of a bare NUMERIC
// (which SQL Server and Access read as NUMERIC(18,0), so 3.14 became 3).
TEST(ProposedType, NumbersKeepTheirDecimals) {
  const Value pi{3.14};
  EXPECT_EQ(ProposedType("adDouble", S, pi, false), "FLOAT");
  EXPECT_EQ(ProposedType("adSingle", S, pi, false), "REAL");
  EXPECT_EQ(ProposedType("adDouble", A, pi, false), "DOUBLE");
  EXPECT_EQ(ProposedType("adSingle", A, pi, false), "REAL");
  EXPECT_EQ(ProposedType("adNumeric", S, pi, false, {0, 10, 3}), "NUMERIC(10,3)");
  EXPECT_EQ(ProposedType("adDecimal", S, pi, false, {0, 28, 6}), "DECIMAL(28,6)");
  EXPECT_EQ(ProposedType("adDecimal", S, pi, false, {0, 0, 2}), "DECIMAL(38,2)");  // unknown precision: widest
  EXPECT_EQ(ProposedType("adNumeric", A, pi, false, {0, 12, 4}), "NUMERIC(12,4)");
  EXPECT_EQ(ProposedType("adDecimal", A, pi, false, {0, 38, 10}), "DECIMAL(28,10)");  // Access holds 28 digits
  // An Access 97 file has no Decimal type: CURRENCY where it is exact.
  EXPECT_EQ(ProposedType("adNumeric", ProposalTarget::Access97, pi, false, {0, 12, 4}), "CURRENCY");
  EXPECT_EQ(ProposedType("adDecimal", ProposalTarget::Access97, pi, false, {0, 38, 10}), "DECIMAL(28,10)");
  EXPECT_EQ(ProposedType("adDouble", ProposalTarget::Access97, pi, false), "DOUBLE");
}

TEST(ProposedType, FixedRowsPerDirection) {
  const Value v{int64_t{1}};
  EXPECT_EQ(ProposedType("adCurrency", S, v, false), "MONEY");
  EXPECT_EQ(ProposedType("adCurrency", A, v, false), "CURRENCY");
  EXPECT_EQ(ProposedType("adLongVarWChar", S, v, false), "NVARCHAR(MAX)");
  EXPECT_EQ(ProposedType("adLongVarChar", S, v, false), "TEXT");
  EXPECT_EQ(ProposedType("adLongVarChar", A, v, false), "MEMO");
  EXPECT_EQ(ProposedType("adLongVarWChar", A, v, false), "MEMO");
  EXPECT_EQ(ProposedType("adUnsignedTinyInt", S, v, false), "TINYINT");
  EXPECT_EQ(ProposedType("adUnsignedInt", A, v, false), "INT");
  EXPECT_EQ(ProposedType("adUnsignedBigInt", A, v, false), "BIGINT");
  EXPECT_EQ(ProposedType("adUnsignedSmallInt", S, v, false), "SMALLINT");
  EXPECT_EQ(ProposedType("adBoolean", A, Value{true}, false), "BIT");
  EXPECT_EQ(ProposedType("adFileTime", S, v, true), "DATETIME");
}

}  // namespace
}  // namespace ferrolink
