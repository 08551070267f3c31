// Every SQL Server column type through FreeTDS: the SQL type the driver
// reports for it (what the data-access layer maps to ADO codes) and the value
// it reads back, plus the data fidelity rules of the server's types.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/tds_test_server.h"
#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {
namespace {

// One server is shared by the whole suite, and all tests use its default database. Table names
// therefore come from the static counter_ and never collide across tests.
class TdsServerTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TdsTestServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override { ASSERT_TRUE(probe_.connect(server_->connectionString())) << probe_.diagnosticText(); }

  // Creates a one-column table of the type, inserts the literal and reads it back.
  ProbeResult roundTrip(const std::string& type, const std::string& literal) {
    std::string table = "[t" + std::to_string(counter_++) + "]";
    EXPECT_TRUE(probe_.run("CREATE TABLE " + table + " ([v] " + type + ")")) << type << probe_.diagnosticText();
    EXPECT_TRUE(probe_.run("INSERT INTO " + table + " ([v]) VALUES (" + literal + ")")) << type << probe_.diagnosticText();
    EXPECT_TRUE(probe_.run("SELECT * FROM " + table)) << type << probe_.diagnosticText();
    // If the SELECT failed, an empty result comes back, so the caller's size asserts fail without
    // indexing into nothing.
    if (probe_.results().empty()) return {};
    return probe_.results()[0];
  }

  static std::unique_ptr<TdsTestServer> server_;
  static int counter_;
  OdbcProbe probe_;
};

std::unique_ptr<TdsTestServer> TdsServerTypes::server_;
int TdsServerTypes::counter_ = 0;

struct TypeCase {
  const char* type;
  const char* literal;
  SQLSMALLINT sql_type;
  const char* text;  // value as SQL_C_CHAR (binary as hex)
};

TEST_F(TdsServerTypes, EveryTypeReportsItsSqlTypeAndReadsBack) {
  // Each expected text shows the type's storage rule. 1234.5675 rounds to scale 3 as 1234.568, and
  // MONEY keeps four places (12.3457, -1.5000). SMALLDATETIME rounds 07:08:31 up to 07:09:00,
  // CHAR(5) pads "ab" with three spaces, and BINARY(4) pads 0x0102 with zero bytes to 01020000.
  const TypeCase cases[] = {
      {"INT", "-123", SQL_INTEGER, "-123"},
      {"BIGINT", "9000000000", SQL_BIGINT, "9000000000"},
      {"SMALLINT", "-32768", SQL_SMALLINT, "-32768"},
      {"TINYINT", "255", SQL_TINYINT, "255"},
      {"BIT", "1", SQL_BIT, "1"},
      {"DECIMAL(10,3)", "1234.5675", SQL_NUMERIC, "1234.568"},  // FreeTDS reports decimal as numeric
      {"NUMERIC(18, 0)", "2.5", SQL_NUMERIC, "3"},
      {"MONEY", "12.34567", SQL_DECIMAL, "12.3457"},
      {"SMALLMONEY", "-1.5", SQL_DECIMAL, "-1.5000"},
      {"FLOAT", "1.5", SQL_DOUBLE, "1.5"},  // FreeTDS reports float(53) as double
      {"REAL", "0.25", SQL_REAL, "0.25"},
      {"DATE", "'2013-05-06'", SQL_TYPE_DATE, "2013-05-06"},
      {"TIME", "'10:11:12.1234567'", -154, "10:11:12.1234567"},
      {"DATETIME", "'2013-05-06 07:08:09.002'", SQL_TYPE_TIMESTAMP, "2013-05-06 07:08:09.003"},
      {"DATETIME2", "'2013-05-06 07:08:09.1234567'", SQL_TYPE_TIMESTAMP, "2013-05-06 07:08:09.1234567"},
      {"SMALLDATETIME", "'2013-05-06 07:08:31'", SQL_TYPE_TIMESTAMP, "2013-05-06 07:09:00"},
      {"DATETIMEOFFSET", "'2013-05-06 07:08:09 +02:00'", -155, "2013-05-06 07:08:09.0000000 +02:00"},
      {"CHAR(5)", "'ab'", SQL_CHAR, "ab   "},
      {"VARCHAR(50)", "'hello'", SQL_VARCHAR, "hello"},
      {"VARCHAR(MAX)", "'long'", SQL_VARCHAR, "long"},
      {"TEXT", "'memo'", SQL_LONGVARCHAR, "memo"},
      {"NCHAR(3)", "N'é'", SQL_WCHAR, "é  "},
      {"NVARCHAR(50)", "N'Żółw'", SQL_WVARCHAR, "Żółw"},
      {"NVARCHAR(MAX)", "N'Żółw'", SQL_WVARCHAR, "Żółw"},
      {"NTEXT", "N'Żółw'", SQL_WLONGVARCHAR, "Żółw"},
      {"BINARY(4)", "0x0102", SQL_BINARY, "01020000"},
      {"VARBINARY(50)", "0xCAFE", SQL_VARBINARY, "CAFE"},
      {"VARBINARY(MAX)", "0xCAFE", SQL_VARBINARY, "CAFE"},
      {"IMAGE", "0xCAFE", SQL_LONGVARBINARY, "CAFE"},
      {"UNIQUEIDENTIFIER", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"XML", "N'<a>1</a>'", -152, "<a>1</a>"},
      {"SQL_VARIANT", "42", -150, "42"},
  };
  // For each case, the column count, the reported SQL type, a single non-NULL row and its text are
  // all checked; one ASSERT failure stops the remaining cases.
  for (const auto& c : cases) {
    ProbeResult r = roundTrip(c.type, c.literal);
    ASSERT_EQ(r.columns.size(), 1u) << c.type;
    EXPECT_EQ(r.columns[0].sql_type, c.sql_type) << c.type;
    ASSERT_EQ(r.rows.size(), 1u) << c.type;
    ASSERT_TRUE(r.rows[0][0].has_value()) << c.type;
    EXPECT_EQ(*r.rows[0][0], c.text) << c.type;
  }
}

TEST_F(TdsServerTypes, TimestampColumnIsFilledByTheServer) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [ts] ([a] INT, [v] TIMESTAMP)"));
  ASSERT_TRUE(probe_.run("INSERT INTO [ts] ([a]) VALUES (1)")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("SELECT * FROM [ts]"));
  const auto& r = probe_.results()[0];
  EXPECT_EQ(r.columns[1].sql_type, SQL_BINARY);
  ASSERT_TRUE(r.rows[0][1].has_value());
  // The value is assigned by the server, so only its length is checked: 16 hex digits are 8 bytes.
  EXPECT_EQ(r.rows[0][1]->size(), 16u);
}

TEST_F(TdsServerTypes, NullsReadBackAsNullForEveryType) {
  for (const char* type : {"INT", "BIT", "DECIMAL(5,2)", "MONEY", "FLOAT", "DATETIME", "DATE", "DATETIME2", "VARCHAR(10)",
                           "NVARCHAR(MAX)", "TEXT", "NTEXT", "IMAGE", "VARBINARY(10)", "UNIQUEIDENTIFIER", "XML",
                           "SQL_VARIANT"}) {
    // The NULL literal must read back as nullopt, through drain's SQL_NULL_DATA indicator, for
    // every listed type.
    ProbeResult r = roundTrip(type, "NULL");
    ASSERT_EQ(r.rows.size(), 1u) << type;
    EXPECT_FALSE(r.rows[0][0].has_value()) << type;
  }
}

TEST_F(TdsServerTypes, VarcharKeepsOnlyCodePage1252WhileNvarcharKeepsAll) {
  // Ż and ł become '?' in VARCHAR, while ó and € survive; NVARCHAR keeps every character,
  // including the CJK ones.
  EXPECT_EQ(*roundTrip("VARCHAR(20)", "N'Żółw €'").rows[0][0], "?ó?w €");
  EXPECT_EQ(*roundTrip("NVARCHAR(20)", "N'Żółw € 日本'").rows[0][0], "Żółw € 日本");
}

TEST_F(TdsServerTypes, LongTextsReadBackWhole) {
  std::string big(20000, 'x');
  // 20000 characters fill 4095-character text pieces, so drain needs five SQLGetData calls (4 ×
  // 4095 + 3620) and has to join them in order.
  EXPECT_EQ(*roundTrip("NVARCHAR(MAX)", "N'" + big + "'").rows[0][0], big);
  EXPECT_EQ(*roundTrip("TEXT", "'" + big + "'").rows[0][0], big);
}

// The failed insert's first diagnostic must be 8152, and the count of 0 shows no row was stored.
TEST_F(TdsServerTypes, TooLongVarcharFailsWith8152) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [short] ([v] VARCHAR(3))"));
  EXPECT_FALSE(probe_.run("INSERT INTO [short] ([v]) VALUES ('abcd')"));
  ASSERT_FALSE(probe_.diagnostics().empty());
  EXPECT_EQ(probe_.diagnostics()[0].native, 8152);
  EXPECT_NE(probe_.diagnosticText().find("String or binary data would be truncated."), std::string::npos);
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM [short]"));
  EXPECT_EQ(probe_.scalar(), "0");
}

TEST_F(TdsServerTypes, DatetimeOutOfRangeFails) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [old] ([v] DATETIME)"));
  // 1700 lies before the first year DATETIME accepts, 1753, and the first diagnostic must carry
  // native number 242.
  EXPECT_FALSE(probe_.run("INSERT INTO [old] ([v]) VALUES ('1700-01-01')"));
  EXPECT_EQ(probe_.diagnostics().at(0).native, 242) << probe_.diagnosticText();
}

}  // namespace
}  // namespace ferrolink::testing
