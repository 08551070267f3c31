// The bulk path's round trips: rows sent as multi-row INSERT statements,
// 1000 rows each, two statements per batch, reach the server in at most one
// round trip per 500 rows, and every row arrives intact. (tds_bulk_bench
// runs the full 100 000 rows and prints the figures.)
#include <gtest/gtest.h>

#include "tests/support/tds_test_server.h"
#include "tests/tds/bulk_load.h"
#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {
namespace {

TEST(TdsServerBulk, MultiRowInsertsTakeAtMostOneRoundTripPer500Rows) {
  TdsTestServer server;
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect(server.connectionString()));
  const int total = 20000;
  BulkLoadFigures f = loadBulkRows(probe, total);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_LE(f.round_trips, total / 500);

  ASSERT_TRUE(probe.run("SELECT COUNT(*) FROM [Bulk]"));
  EXPECT_EQ(probe.scalar(), "20000");
  ASSERT_TRUE(probe.run("SELECT * FROM [Bulk] WHERE [Id] = 19999"));
  const auto& row = probe.results().at(0).rows.at(0);
  EXPECT_EQ(*row[1], "name 19999");
  EXPECT_EQ(*row[2], "2013-05-06 07:08:09.000");
  EXPECT_EQ(*row[3], "19999.25");
  EXPECT_FALSE(row[4].has_value());  // every seventh row has a NULL ratio
}

TEST(TdsServerBulk, MoreThan1000RowsInOneInsertFailWith10738) {
  TdsTestServer server;
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect(server.connectionString()));
  ASSERT_TRUE(probe.run("CREATE TABLE [B] ([i] INT)"));
  std::string sql = "INSERT INTO [B] ([i]) VALUES (0)";
  for (int i = 1; i <= 1000; ++i) sql += ",(" + std::to_string(i) + ")";
  EXPECT_FALSE(probe.run(sql));
  ASSERT_FALSE(probe.diagnostics().empty());
  EXPECT_EQ(probe.diagnostics()[0].native, 10738) << probe.diagnosticText();
}

}  // namespace
}  // namespace ferrolink::testing
