// Typed parameters as the updatable record set binds them (SQLBindParameter
// with C types for numbers, dates, Unicode text, bytes and GUIDs, long values
// included) reach the server intact through FreeTDS's RPC calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/tds_test_server.h"
#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {
namespace {

class TdsServerParameters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TdsTestServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  // ASSERT inside SetUp stops the test before its body runs, so no test body ever works on an
  // unconnected probe; diagnosticText shows the driver's reason.
  void SetUp() override { ASSERT_TRUE(probe_.connect(server_->connectionString())) << probe_.diagnosticText(); }

  // Allocates a statement on the probe's connection so a test can bind parameters itself, outside
  // OdbcProbe's text-only binding. The caller must free the handle. A failed prepare is only an
  // EXPECT, so the handle is still returned and the later SQLExecute fails with diag output.
  SQLHSTMT prepare(const std::string& sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, probe_.dbc(), &st);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS)));
    return st;
  }

  // Joins the message text of every diagnostic record, starting at record 1 and stopping at the
  // first record number the driver does not return. Unlike OdbcProbe::diagnosticText it has no
  // SQLSTATE or native number.
  static std::string diag(SQLHSTMT st) {
    std::string all;
    for (SQLSMALLINT i = 1;; ++i) {
      SQLCHAR state[6] = {0}, text[1024] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT len = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, i, state, &native, text, sizeof text, &len))) break;
      all += std::string(reinterpret_cast<char*>(text)) + "\n";
    }
    return all;
  }

  static std::unique_ptr<TdsTestServer> server_;
  OdbcProbe probe_;
};

std::unique_ptr<TdsTestServer> TdsServerParameters::server_;

TEST_F(TdsServerParameters, TypedValuesArriveIntact) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Typed] ([i] BIGINT, [f] FLOAT, [d] DATETIME, [s] NVARCHAR(MAX), [b] VARBINARY(MAX),"
                         " [g] UNIQUEIDENTIFIER, [t] BIT, [n] NUMERIC(18,0), [v] VARCHAR(20))"))
      << probe_.diagnosticText();
  SQLHSTMT st = prepare("INSERT INTO Typed (i, f, d, s, b, g, t, n, v) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // 9000000000 is above 2147483647, so it only survives if the full 64-bit value is sent.
  SQLBIGINT i = 9000000000LL;
  // 0.1 has no exact double. Reading it back with 17 significant digits as "0.10000000000000001"
  // shows the double's bits arrived unrounded.
  double f = 0.1;
  // The fraction field counts nanoseconds: 2000000 ns is 0.002 s.
  SQL_TIMESTAMP_STRUCT d{2013, 5, 6, 7, 8, 9, 2000000};  // .002 s rounds to .003 in DATETIME
  std::u16string text(5000, u'Ż');
  std::string bytes(10000, '\x7f');
  SQLGUID g{0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};
  unsigned char bit = 1;
  const char* number = "2.5";
  const char* latin = "Größe €";
  // The UTF-16 length is given in bytes (5000 units × 2 = 10000), while the column size at the
  // fourth bind is in characters (5000).
  SQLLEN text_len = static_cast<SQLLEN>(text.size() * 2), bytes_len = static_cast<SQLLEN>(bytes.size());
  // SQL_NTS makes the driver measure the C strings up to their terminator. zero is shared by the
  // fixed-size parameters, where it only has to differ from SQL_NULL_DATA.
  SQLLEN number_len = SQL_NTS, latin_len = SQL_NTS, zero = 0;
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &i, 0, &zero);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f, 0, &zero);
  // Column size 27 is the length of "yyyy-mm-dd hh:mm:ss.fffffff" (10 + 1 + 8 + 1 + 7), with 7
  // fractional digits.
  SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 27, 7, &d, 0, &zero);
  SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, text.size(), 0, text.data(), 0, &text_len);
  SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, bytes.size(), 0, bytes.data(), 0, &bytes_len);
  SQLBindParameter(st, 6, SQL_PARAM_INPUT, SQL_C_GUID, SQL_GUID, 16, 0, &g, 0, &zero);
  SQLBindParameter(st, 7, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &bit, 0, &zero);
  // "2.5" goes as text into NUMERIC(18,0); the server rounds it to 3, as the check on row[7]
  // expects.
  SQLBindParameter(st, 8, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, (SQLPOINTER)number, 0, &number_len);
  // strlen counts bytes, not characters, so the column size follows the encoded length of the
  // non-ASCII text.
  SQLBindParameter(st, 9, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::strlen(latin), 0, (SQLPOINTER)latin, 0, &latin_len);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << diag(st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);

  // LEN and DATALENGTH keep the long values out of the result. LEN counts characters (5000) and
  // DATALENGTH counts bytes (10000).
  ASSERT_TRUE(probe_.run("SELECT i, f, d, LEN(s), DATALENGTH(b), g, t, n, v FROM Typed")) << probe_.diagnosticText();
  // at() throws when no result or row came back, which gtest reports as a failure instead of
  // reading out of range.
  const auto& row = probe_.results().at(0).rows.at(0);
  EXPECT_EQ(*row[0], "9000000000");
  EXPECT_EQ(*row[1], "0.10000000000000001");
  EXPECT_EQ(*row[2], "2013-05-06 07:08:09.003");
  EXPECT_EQ(*row[3], "5000");
  EXPECT_EQ(*row[4], "10000");
  EXPECT_EQ(*row[5], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(*row[6], "1");
  EXPECT_EQ(*row[7], "3");
  EXPECT_EQ(*row[8], "Größe €");
}

TEST_F(TdsServerParameters, NullParametersStoreNull) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Nulls] ([i] INT, [s] NVARCHAR(10))"));
  SQLHSTMT st = prepare("INSERT INTO Nulls (i, s) VALUES (?, ?)");
  SQLLEN null_ind = SQL_NULL_DATA;
  // A NULL goes only through the indicator SQL_NULL_DATA, so the value pointer may be null. Both
  // parameters share that one indicator.
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, nullptr, 0, &null_ind);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, nullptr, 0, &null_ind);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << diag(st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM Nulls WHERE i IS NULL AND s IS NULL"));
  EXPECT_EQ(probe_.scalar(), "1");
}

// Column metadata must be available after SQLPrepare and before SQLExecute. The filter matches
// nothing in the empty table, so the single fetch returns SQL_NO_DATA.
TEST_F(TdsServerParameters, PreparedSelectDescribesItsColumnsBeforeExecution) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Described] ([tempid0] INT NOT NULL, [Name] VARCHAR(20))"));
  SQLHSTMT st = prepare("select * from Described where tempid0=0");
  SQLSMALLINT count = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLNumResultCols(st, &count))) << diag(st);
  EXPECT_EQ(count, 2);
  SQLCHAR name[64] = {0};
  SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeCol(st, 2, name, sizeof name, &len, &type, &size, &digits, &nullable)));
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Name");
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 20u);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << diag(st);
  EXPECT_EQ(SQLFetch(st), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// insertRows binds "abc" with column size 4 (size + 1) into VARCHAR(2). The check on
// diagnostics()[0] assumes SQLPrepare added no records of its own before the execute failed.
TEST_F(TdsServerParameters, ParameterTooLongForItsColumnFailsWith8152) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Short] ([s] VARCHAR(2))"));
  EXPECT_FALSE(probe_.insertRows("INSERT INTO Short (s) VALUES (?)", {{"abc"}}, true));
  ASSERT_FALSE(probe_.diagnostics().empty());
  EXPECT_EQ(probe_.diagnostics()[0].native, 8152) << probe_.diagnosticText();
}

}  // namespace
}  // namespace ferrolink::testing
