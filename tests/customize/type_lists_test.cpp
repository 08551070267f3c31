// The acceptance rule of "Apply", the "Help" texts and the proposals.
#include <gtest/gtest.h>

#include "customize/field_proposals.h"
#include "customize/type_lists.h"

namespace ferrolink {
namespace {

TEST(IsValidDataType, SqlServerTypeNamesOfEveryVersionAreAccepted) {
  for (const char* t : {"bigint", "BIGINT", "BigInt", "INT", "TEXT", "DATETIME", "BIT", "NUMERIC", "DECIMAL",
                        "SMALLINT", "TINYINT", "decimal(18, 0)", "sql_variant", "xml", "datetime2", "DATETIME2(3)",
                        "date", "time", "time(0)", "datetimeoffset", "datetimeoffset(7)", "int ", " int",
                        "VARCHAR (100)", "BIT NOT NULL", "int null", "uniqueidentifier", "rowversion"})
    EXPECT_TRUE(IsValidDataType(t)) << t;
  // Every name "Help" shows can be typed as it stands.
  for (const QString& name : SqlServerTypeNames()) EXPECT_TRUE(IsValidDataType(name)) << name.toStdString();
}

TEST(IsValidDataType, ParametersMustFitTheType) {
  for (const char* t : {"VARCHAR(255)", "nvarchar(4000)", "Numeric(10, 2)", "NVARCHAR(MAX)", "VARBINARY(16)",
                        "DECIMAL(10,2)", "varchar(max)", "char(8000)", "decimal(38,38)", "float(53)"})
    EXPECT_TRUE(IsValidDataType(t)) << t;
  for (const char* t : {"junk char(", "Binary(x", "nvarchar(4001)", "varchar(0)", "decimal(39)", "decimal(10,11)",
                        "char(max)", "int(4)", "datetime2(8)", "varchar(10,2)", "Binary (50x"})
    EXPECT_FALSE(IsValidDataType(t)) << t;
}

// Text that is no type was accepted as a fragment of a listed name ("x" is
// in "xml") and the server then refused the whole table.
TEST(IsValidDataType, TextThatIsNoTypeIsRefused) {
  for (const char* t : {"MEMO", "CURRENCY", "DOUBLE", "LONG", "COUNTER", "j", "k", "w", "z", "x", "q", "a", "0", "50",
                        " ", "(", "", "var", "int\nMoney", "int\r\nMoney", "int int", "int not"})
    EXPECT_FALSE(IsValidDataType(t)) << t;
}

TEST(IsValidDataType, AccessWordsOnlyTowardAccessAndOnlyWhole) {
  for (const char* t : {"MEMO", "memo", "CURRENCY", "DOUBLE", "LONGBINARY", "BINARY(16)", "REAL", "DECIMAL(18,4)",
                        "LONG", "Byte", "GUID", "TEXT(50)", "Text"})
    EXPECT_TRUE(IsValidDataType(t, "ACCESS")) << t;
  for (const char* t : {"MEMO", "CURRENCY", "DOUBLE", "LONGBINARY"}) EXPECT_FALSE(IsValidDataType(t, "MSSQL")) << t;
  // AutoNumber words would number the rows anew; TEXT holds 255 characters.
  for (const char* t : {"DOUB", "COUNTER", "j", "x", "", "TEXT(256)", "NVARCHAR(MAX)", "DATETIME2", "DECIMAL(29)"})
    EXPECT_FALSE(IsValidDataType(t, "ACCESS")) << t;
}

// Every type the dialog proposes can be applied again in its own direction,
// so a user who retypes a proposal is never told it is invalid.
TEST(IsValidDataType, EveryProposalIsAcceptedInItsDirection) {
  const ColumnShape shapes[] = {{}, {16, 10, 3}, {300, 18, 4}, {9000, 0, 0}, {50, 0, 0, false}};
  for (int16_t code = 0; code < 256; ++code) {
    const QString name = AdoTypeName(code);
    for (const ColumnShape& shape : shapes) {
      const QString to_sql = ProposedType(name, ProposalTarget::SqlServer, shape);
      EXPECT_TRUE(IsValidDataType(to_sql, "MSSQL")) << name.toStdString() << " " << to_sql.toStdString();
      for (auto target : {ProposalTarget::Access, ProposalTarget::Access97, ProposalTarget::AccessWithLargeNumber}) {
        const QString to_access = ProposedType(name, target, shape);
        EXPECT_TRUE(IsValidDataType(to_access, "ACCESS")) << name.toStdString() << " " << to_access.toStdString();
      }
    }
  }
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

constexpr auto S = ProposalTarget::SqlServer;
constexpr auto A = ProposalTarget::Access;

// Text is sized from the column's declared width: a short first row no
// longer makes a column too narrow for the rows after it.
TEST(ProposedType, TextIsSizedFromTheDeclaredWidth) {
  EXPECT_EQ(ProposedType("adVarWChar", S, {50, 0, 0}), "NVARCHAR(50)");
  EXPECT_EQ(ProposedType("adVarChar", S, {3, 0, 0}), "VARCHAR(3)");
  EXPECT_EQ(ProposedType("adVarWChar", A, {50, 0, 0}), "VARCHAR(50)");
  EXPECT_EQ(ProposedType("adVarChar", S, {300, 0, 0}), "VARCHAR(300)");
  EXPECT_EQ(ProposedType("adVarChar", A, {300, 0, 0}), "MEMO");
  EXPECT_EQ(ProposedType("adChar", S, {8000, 0, 0}), "VARCHAR(8000)");
  EXPECT_EQ(ProposedType("adWChar", S, {4000, 0, 0}), "NVARCHAR(4000)");
  EXPECT_EQ(ProposedType("adVarWChar", S, {5000, 0, 0}), "NVARCHAR(MAX)");  // wider than NVARCHAR(n) goes
  EXPECT_EQ(ProposedType("adChar", A, {255, 0, 0}), "VARCHAR(255)");
  // An unknown width cuts nothing.
  EXPECT_EQ(ProposedType("adVarWChar", S), "NVARCHAR(MAX)");
  EXPECT_EQ(ProposedType("adChar", S), "VARCHAR(MAX)");
  EXPECT_EQ(ProposedType("adVarWChar", A), "MEMO");
}

TEST(ProposedType, UnlistedTypesAreSizedLikeText) {
  EXPECT_EQ(ProposedType("", A, {4, 0, 0}), "VARCHAR(4)");
  EXPECT_EQ(ProposedType("adVariant", S, {8000, 0, 0}), "NVARCHAR(MAX)");
}

// Binary data is declared as binary, sized like the column maps size it,
// never as text sized from its "0x…" rendering.
TEST(ProposedType, BinaryFieldsKeepTheirBytes) {
  EXPECT_EQ(ProposedType("adBinary", S, {16, 0, 0}), "VARBINARY(16)");
  EXPECT_EQ(ProposedType("adVarBinary", S, {9000, 0, 0}), "VARBINARY(MAX)");
  EXPECT_EQ(ProposedType("adBinary", S), "VARBINARY(MAX)");  // unknown width
  EXPECT_EQ(ProposedType("adLongVarBinary", S, {16, 0, 0}), "VARBINARY(MAX)");
  EXPECT_EQ(ProposedType("adVarBinary", A, {16, 0, 0}), "BINARY(16)");
  EXPECT_EQ(ProposedType("adBinary", A, {300, 0, 0}), "LONGBINARY");
  EXPECT_EQ(ProposedType("adLongVarBinary", A), "LONGBINARY");
}

// Numbers keep their decimals and digits: no proposal of a bare NUMERIC
// (which SQL Server and Access read as NUMERIC(18,0), so 3.14 became 3).
TEST(ProposedType, NumbersKeepTheirDecimals) {
  EXPECT_EQ(ProposedType("adDouble", S), "FLOAT");
  EXPECT_EQ(ProposedType("adSingle", S), "REAL");
  EXPECT_EQ(ProposedType("adDouble", A), "DOUBLE");
  EXPECT_EQ(ProposedType("adSingle", A), "REAL");
  EXPECT_EQ(ProposedType("adNumeric", S, {0, 10, 3}), "NUMERIC(10,3)");
  EXPECT_EQ(ProposedType("adDecimal", S, {0, 28, 6}), "DECIMAL(28,6)");
  EXPECT_EQ(ProposedType("adDecimal", S, {0, 0, 2}), "DECIMAL(38,2)");  // unknown precision: widest
  EXPECT_EQ(ProposedType("adNumeric", A, {0, 12, 4}), "NUMERIC(12,4)");
  EXPECT_EQ(ProposedType("adDecimal", A, {0, 38, 10}), "DECIMAL(28,10)");  // Access holds 28 digits
  // An Access 97 file has no Decimal type: CURRENCY where it is exact.
  EXPECT_EQ(ProposedType("adNumeric", ProposalTarget::Access97, {0, 12, 4}), "CURRENCY");
  EXPECT_EQ(ProposedType("adDecimal", ProposalTarget::Access97, {0, 38, 10}), "DECIMAL(28,10)");
  EXPECT_EQ(ProposedType("adDouble", ProposalTarget::Access97), "DOUBLE");
}

TEST(ProposedType, FixedRowsPerDirection) {
  EXPECT_EQ(ProposedType("adCurrency", S), "MONEY");
  EXPECT_EQ(ProposedType("adCurrency", A), "CURRENCY");
  EXPECT_EQ(ProposedType("adLongVarWChar", S), "NVARCHAR(MAX)");
  EXPECT_EQ(ProposedType("adLongVarChar", S), "TEXT");
  EXPECT_EQ(ProposedType("adLongVarChar", A), "MEMO");
  EXPECT_EQ(ProposedType("adLongVarWChar", A), "MEMO");
  EXPECT_EQ(ProposedType("adUnsignedTinyInt", S), "TINYINT");
  EXPECT_EQ(ProposedType("adUnsignedInt", A), "INT");
  EXPECT_EQ(ProposedType("adUnsignedBigInt", A), "BIGINT");
  EXPECT_EQ(ProposedType("adUnsignedSmallInt", S), "SMALLINT");
  EXPECT_EQ(ProposedType("adBoolean", A, {1, 0, 0, false}), "BIT");
  // Dates, Byte, GUIDs, Yes/No and bigint as the column maps declare them.
  EXPECT_EQ(ProposedType("adFileTime", S), "DATETIME2");
  EXPECT_EQ(ProposedType("adDBTimeStamp", A), "DATETIME");
  EXPECT_EQ(ProposedType("adUnsignedTinyInt", A), "BYTE");
  EXPECT_EQ(ProposedType("adGUID", S), "UNIQUEIDENTIFIER");
  EXPECT_EQ(ProposedType("adGUID", A), "GUID");
  EXPECT_EQ(ProposedType("adBoolean", S), "BIT NOT NULL");
  EXPECT_EQ(ProposedType("adBoolean", A, {1, 0, 0, true}), "SMALLINT");
  EXPECT_EQ(ProposedType("adBigInt", A), "DECIMAL(19,0)");
  EXPECT_EQ(ProposedType("adBigInt", ProposalTarget::AccessWithLargeNumber), "BIGINT");
  EXPECT_EQ(ProposedType("adBigInt", S), "BIGINT");
}

}  // namespace
}  // namespace ferrolink
