// The T-SQL the program sends, through FreeTDS: tables in several schemas,
// the catalog as SQLTables reads it, views, sp_rename, ALTER TABLE, the
// per-row insert of the transfer, parameters, transactions, SQL Server's
// error numbers and texts, and the round-trip count of the bulk path.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/tds_test_server.h"
#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {
namespace {

class TdsServerStatements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TdsTestServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  // counter_ is static, so each test gets its own database (db1, db2, …) and can reuse table
  // names. The admin connection exists only to run CREATE DATABASE and closes when SetUp returns.
  void SetUp() override {
    // A fresh database per test keeps the catalog checks exact.
    std::string db = "db" + std::to_string(++counter_);
    OdbcProbe admin;
    ASSERT_TRUE(admin.connect(server_->connectionString()));
    ASSERT_TRUE(admin.run("CREATE DATABASE " + db)) << admin.diagnosticText();
    ASSERT_TRUE(probe_.connect(server_->connectionString(db))) << probe_.diagnosticText();
  }

  // The statement must fail, and at least one diagnostic, not necessarily the first, must have the
  // native number and contain the text as a substring.
  void expectError(const std::string& sql, int native, const std::string& text) {
    EXPECT_FALSE(probe_.run(sql)) << sql;
    bool found = false;
    for (const auto& d : probe_.diagnostics()) {
      if (d.native == native && d.text.find(text) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << sql << " gave:\n" << probe_.diagnosticText();
  }

  // Each SQLTables row becomes "schema.name:type" from columns 1 to 3, skipping the catalog at
  // index 0, for example "dbo.Orders:TABLE". A NULL schema prints as "NULL".
  std::vector<std::string> tableRows() {
    EXPECT_TRUE(probe_.tables()) << probe_.diagnosticText();
    std::vector<std::string> out;
    for (const auto& row : probe_.results().at(0).rows) {
      out.push_back(row[1].value_or("NULL") + "." + row[2].value_or("NULL") + ":" + row[3].value_or("NULL"));
    }
    return out;
  }

  static std::unique_ptr<TdsTestServer> server_;
  static int counter_;
  OdbcProbe probe_;
};

std::unique_ptr<TdsTestServer> TdsServerStatements::server_;
int TdsServerStatements::counter_ = 0;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The unqualified [Orders] lands in dbo. The filter keeps ":TABLE" rows without "SYSTEM", which
// drops system tables and every view. User tables therefore come out as dbo before sales, and
// within sales, Leads before Orders.
TEST_F(TdsServerStatements, SqlTablesListsTablesAndViewsOfEverySchemaInSqlServerOrder) {
  ASSERT_TRUE(probe_.run("CREATE SCHEMA sales")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("CREATE TABLE [Orders] ([Id] INT)"));
  ASSERT_TRUE(probe_.run("CREATE TABLE sales.Leads ([Id] INT)")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("CREATE TABLE [sales].[Orders] ([Id] INT)")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("CREATE VIEW [Big Orders] AS SELECT * FROM Orders WHERE Id > 100;")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.tables());
  const auto& r = probe_.results().at(0);
  ASSERT_GE(r.columns.size(), 5u);
  EXPECT_EQ(r.columns[0].name, "TABLE_CAT");
  EXPECT_EQ(r.columns[1].name, "TABLE_SCHEM");
  EXPECT_EQ(r.columns[2].name, "TABLE_NAME");
  EXPECT_EQ(r.columns[3].name, "TABLE_TYPE");
  auto rows = tableRows();
  std::vector<std::string> user;
  for (const auto& row : rows) {
    if (row.find(":TABLE") != std::string::npos && row.find("SYSTEM") == std::string::npos) user.push_back(row);
  }
  EXPECT_EQ(user, (std::vector<std::string>{"dbo.Orders:TABLE", "sales.Leads:TABLE", "sales.Orders:TABLE"}));
  EXPECT_TRUE(contains(rows, "dbo.Big Orders:VIEW"));
  EXPECT_TRUE(contains(rows, "INFORMATION_SCHEMA.TABLES:VIEW"));
  EXPECT_TRUE(contains(rows, "sys.objects:VIEW"));
  EXPECT_TRUE(contains(rows, "sys.trace_xe_event_map:SYSTEM TABLE"));
  // Ordered by type, then owner, then name.
  auto pos = [&](const std::string& s) { return std::find(rows.begin(), rows.end(), s) - rows.begin(); };
  EXPECT_LT(pos("sys.trace_xe_event_map:SYSTEM TABLE"), pos("dbo.Orders:TABLE"));
  EXPECT_LT(pos("dbo.Orders:TABLE"), pos("dbo.Big Orders:VIEW"));
  EXPECT_LT(pos("dbo.Big Orders:VIEW"), pos("INFORMATION_SCHEMA.TABLES:VIEW"));
  EXPECT_LT(pos("INFORMATION_SCHEMA.TABLES:VIEW"), pos("sys.objects:VIEW"));
}

// rfind(prefix, 0) == 0 is a prefix test, so any row outside sys or INFORMATION_SCHEMA fails.
TEST_F(TdsServerStatements, EmptyDatabaseHasOnlySystemRows) {
  for (const auto& row : tableRows()) {
    EXPECT_TRUE(row.rfind("sys.", 0) == 0 || row.rfind("INFORMATION_SCHEMA.", 0) == 0) << row;
  }
}

// Runs the transfer's sequence: create with a tempid0 placeholder column, read the empty shape
// with a filter that matches nothing, insert prepared rows, drop the placeholder, and rename the
// column to its final name "2013".
TEST_F(TdsServerStatements, WorkedExampleOfTheTransferRunsAsSqlServerRunsIt) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[Name] VARCHAR(2000),[newfieldname0] DATETIME)"))
      << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("select * from Customers where tempid0=0")) << probe_.diagnosticText();
  ASSERT_EQ(probe_.results().at(0).columns.size(), 3u);
  EXPECT_TRUE(probe_.results()[0].rows.empty());
  // The second row's nullopt values are bound as NULL. tempid0 gets "1" because it is NOT NULL.
  ASSERT_TRUE(probe_.insertRows("INSERT INTO Customers (tempid0, Name, newfieldname0) VALUES (?, ?, ?)",
                                {{"0", "O'Brien", "2013-01-02 03:04:05"}, {"1", std::nullopt, std::nullopt}}, true))
      << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("ALTER TABLE Customers DROP COLUMN tempid0")) << probe_.diagnosticText();
  // sp_rename succeeds yet leaves its caution message among the diagnostics that run collected.
  ASSERT_TRUE(probe_.run("sp_rename N'Customers.newfieldname0', N'2013', 'COLUMN'")) << probe_.diagnosticText();
  EXPECT_NE(probe_.diagnosticText().find("Caution: Changing any part of an object name could break scripts and stored procedures."),
            std::string::npos);
  ASSERT_TRUE(probe_.run("SELECT * FROM [Customers]"));
  const auto& r = probe_.results().at(0);
  ASSERT_EQ(r.columns.size(), 2u);
  EXPECT_EQ(r.columns[0].name, "Name");
  EXPECT_EQ(r.columns[1].name, "2013");
  EXPECT_EQ(r.columns[1].sql_type, SQL_TYPE_TIMESTAMP);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(*r.rows[0][0], "O'Brien");
  // DATETIME reads back with three fractional digits, here .000.
  EXPECT_EQ(*r.rows[0][1], "2013-01-02 03:04:05.000");
  EXPECT_FALSE(r.rows[1][0].has_value());
}

TEST_F(TdsServerStatements, ViewsRunTheirSelectAndRejectAccessSyntax) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Orders] ([Id] INT, [Total] MONEY)"));
  ASSERT_TRUE(probe_.run("INSERT INTO [Orders] ([Id],[Total]) VALUES (1, 50),(2, 150),(3, 300)"));
  ASSERT_TRUE(probe_.run("CREATE VIEW [Big Orders] AS SELECT * FROM Orders WHERE Total > 100;")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("SELECT top 1 * FROM [Big Orders]"));
  ASSERT_EQ(probe_.results().at(0).rows.size(), 1u);
  // Totals 150 and 300 pass the view's filter, so the count is 2 and the first row's Id is 2.
  EXPECT_EQ(*probe_.results()[0].rows[0][0], "2");
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM [Big Orders]"));
  EXPECT_EQ(probe_.scalar(), "2");
  // Each failing CREATE VIEW must carry the server's own number and text, covering an unknown
  // function, ORDER BY in a view, a missing table, and a duplicate name.
  expectError("CREATE VIEW [Nz View] AS SELECT Nz(Total, 0) FROM Orders;", 195, "'Nz' is not a recognized built-in function name.");
  expectError("CREATE VIEW [Sorted] AS SELECT * FROM Orders ORDER BY Id;", 1033, "The ORDER BY clause is invalid in views");
  expectError("CREATE VIEW [Missing] AS SELECT * FROM Nowhere;", 208, "Invalid object name 'Nowhere'.");
  expectError("CREATE VIEW [Big Orders] AS SELECT * FROM Orders;", 2714, "There is already an object named 'Big Orders' in the database.");
  expectError("DROP TABLE [Big Orders]", 3705, "Cannot use DROP TABLE with 'Big Orders' because 'Big Orders' is a view. Use DROP VIEW.");
  ASSERT_TRUE(probe_.run("DROP VIEW [Big Orders]")) << probe_.diagnosticText();
  expectError("SELECT * FROM [Big Orders]", 208, "Invalid object name 'Big Orders'.");
}

// Every failed statement must leave T unchanged; the count of 0 at the end shows none of the
// failing inserts wrote a row.
TEST_F(TdsServerStatements, ErrorsCarrySqlServerNumbersAndTexts) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [T] ([a] INT NOT NULL, [b] VARCHAR(3))"));
  expectError("CREATE TABLE [T] ([x] INT)", 2714, "There is already an object named 'T' in the database.");
  expectError("SELECT * FROM [Nope]", 208, "Invalid object name 'Nope'.");
  expectError("DROP TABLE [Nope]", 3701, "Cannot drop the table 'Nope', because it does not exist or you do not have permission.");
  expectError("SELECT [zz] FROM [T]", 207, "Invalid column name 'zz'.");
  expectError("SELEC * FROM T", 102, "Incorrect syntax near 'SELEC'.");
  // The message names the database. SetUp has already raised counter_ for this test, so the fourth
  // database gives "db4.dbo.T".
  expectError("INSERT INTO [T] ([b]) VALUES ('x')", 515,
              "Cannot insert the value NULL into column 'a', table '" + std::string("db") + std::to_string(counter_) +
                  ".dbo.T'; column does not allow nulls. INSERT fails.");
  expectError("INSERT INTO [T] ([a]) VALUES ('abc')", 245, "Conversion failed when converting the varchar value 'abc' to data type int.");
  expectError("INSERT INTO [T] ([a],[b]) VALUES (1,'abcd')", 8152, "String or binary data would be truncated.");
  expectError("sp_rename 'Nope', 'Other'", 15248, "Either the parameter @objname is ambiguous or the claimed @objtype");
  expectError("ALTER TABLE T DROP COLUMN zz", 4924, "ALTER TABLE DROP COLUMN failed because column 'zz' does not exist in table 'T'.");
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM T"));
  EXPECT_EQ(probe_.scalar(), "0");
}

TEST_F(TdsServerStatements, RenameAndDropOfTablesAndViews) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [Orders] ([Id] INT)"));
  ASSERT_TRUE(probe_.run("sp_rename 'Orders', 'Orders2'")) << probe_.diagnosticText();
  auto rows = tableRows();
  EXPECT_TRUE(contains(rows, "dbo.Orders2:TABLE"));
  EXPECT_FALSE(contains(rows, "dbo.Orders:TABLE"));
  ASSERT_TRUE(probe_.run("CREATE VIEW [V] AS SELECT * FROM Orders2"));
  ASSERT_TRUE(probe_.run("sp_rename 'V', 'W'")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("SELECT * FROM W")) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("DROP VIEW [W]"));
  ASSERT_TRUE(probe_.run("DROP TABLE [Orders2]"));
  // After both drops, no row may remain in dbo.
  for (const auto& row : tableRows()) EXPECT_TRUE(row.rfind("dbo.", 0) != 0) << row;
}

// With prepared false, each value goes as text through SQLExecDirect and the server converts it.
// "2.5" becomes 3 in NUMERIC(18,0) and .002 becomes .003 in DATETIME. "a'b" keeps its quote
// because parameters are never spliced into the statement text.
TEST_F(TdsServerStatements, ParametersArriveTypedThroughPreparedAndDirectExecution) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [P] ([i] INT, [n] NUMERIC(18,0), [d] DATETIME, [s] NVARCHAR(20), [b] BIT)"));
  ASSERT_TRUE(probe_.insertRows("INSERT INTO P (i, n, d, s, b) VALUES (?, ?, ?, ?, ?)",
                                {{"7", "2.5", "2001-02-03 04:05:06.002", "a'b", "1"}}, false))
      << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("SELECT * FROM P"));
  const auto& row = probe_.results().at(0).rows.at(0);
  EXPECT_EQ(*row[0], "7");
  EXPECT_EQ(*row[1], "3");
  EXPECT_EQ(*row[2], "2001-02-03 04:05:06.003");
  EXPECT_EQ(*row[3], "a'b");
  EXPECT_EQ(*row[4], "1");
}

// With autocommit off, the insert and the DROP TABLE share one transaction, so rolling back brings
// R back empty (count 0). Value 3 is then committed. With autocommit back on, the batch's own
// BEGIN TRAN/ROLLBACK discards 4, leaving a count of 1.
TEST_F(TdsServerStatements, RollbackRestoresAndCommitKeeps) {
  ASSERT_TRUE(probe_.run("CREATE TABLE [R] ([i] INT)"));
  ASSERT_TRUE(probe_.setAutocommit(false)) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("INSERT INTO R (i) VALUES (1),(2)"));
  ASSERT_TRUE(probe_.run("DROP TABLE R"));
  ASSERT_TRUE(probe_.endTransaction(false)) << probe_.diagnosticText();
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM R")) << probe_.diagnosticText();
  EXPECT_EQ(probe_.scalar(), "0");
  ASSERT_TRUE(probe_.run("INSERT INTO R (i) VALUES (3)"));
  ASSERT_TRUE(probe_.endTransaction(true));
  ASSERT_TRUE(probe_.setAutocommit(true));
  ASSERT_TRUE(probe_.run("BEGIN TRAN; INSERT INTO R (i) VALUES (4); ROLLBACK"));
  ASSERT_TRUE(probe_.run("SELECT COUNT(*) FROM R"));
  EXPECT_EQ(probe_.scalar(), "1");
}

TEST_F(TdsServerStatements, RoundTripsAreCounted) {
  ASSERT_TRUE(probe_.run("SELECT @@ROUND_TRIPS"));
  long before = std::stol(probe_.scalar());
  ASSERT_TRUE(probe_.run("SELECT 1"));
  ASSERT_TRUE(probe_.run("SELECT @@ROUND_TRIPS"));
  // The SELECT 1 and the second counter query each add one round trip, giving before + 2.
  EXPECT_EQ(std::stol(probe_.scalar()), before + 2);
}

}  // namespace
}  // namespace ferrolink::testing
