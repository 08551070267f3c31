// The pieces behind a transfer's figures: the types read back from a
// CREATE statement, the progress line, the monitor's counting and cancel,
// the verification's value rules and the log's password mask.
#include <gtest/gtest.h>

#include "transfer/progress.h"
#include "transfer/run_log.h"
#include "transfer/transfer_summary.h"
#include "transfer/verification.h"

namespace ferrolink {
namespace {

using data::Value;

// DeclaredTypes reads the column list of a CREATE TABLE statement into "name TYPE" entries and
// skips the column named by its optional second argument. Here tempid0 is skipped, and a name made
// only of digits is kept as it stands. Commas and spaces inside a bracketed column name, and the
// parentheses and comma inside the quoted table name, do not split columns. A statement with no
// column list gives an empty list.
TEST(TransferFigures, DeclaredTypesReadBothDirectionsStatements) {
  EXPECT_EQ(DeclaredTypes("CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[Name] NVARCHAR(50),[Price] "
                          "DECIMAL(19,4),[2013] DATETIME2)",
                          "tempid0"),
            (QStringList{"Name NVARCHAR(50)", "Price DECIMAL(19,4)", "2013 DATETIME2"}));
  EXPECT_EQ(DeclaredTypes("CREATE TABLE `A(1), b`([x, y] TEXT(10),[ID] INT);"), (QStringList{"x, y TEXT(10)", "ID INT"}));
  EXPECT_TRUE(DeclaredTypes("CREATE TABLE [Empty]").isEmpty());
}

TEST(TransferFigures, ProgressLineAndDurations) {
  // A negative duration reads "?". Other durations are rounded to whole seconds, written m:ss
  // under an hour and h:mm:ss from an hour on. So 59.4 s becomes 0:59, 3599.6 s rounds to 3600 s
  // and reads 1:00:00, and 3725 s is 1 h 2 min 5 s.
  EXPECT_EQ(DurationText(-1), "?");
  EXPECT_EQ(DurationText(0), "0:00");
  EXPECT_EQ(DurationText(59.4), "0:59");
  EXPECT_EQ(DurationText(3599.6), "1:00:00");
  EXPECT_EQ(DurationText(3725), "1:02:05");
  // With more than one table, a known total, a positive rate and a known time left, the line shows
  // every part. Row counts get thousands separators, the rate is rounded to a whole number
  // (48,000.4 gives 48,000) and the time left is rounded (20.6 s gives 0:21).
  ProgressView v;
  v.table = "Orders";
  v.table_number = 2;
  v.table_count = 5;
  v.rows_done = 12000;
  v.rows_total = 1000000;
  v.rows_per_second = 48000.4;
  v.seconds_left = 20.6;
  EXPECT_EQ(ProgressLine(v), "Orders (2 of 5): 12,000 of 1,000,000 rows, 48,000 rows/s, 0:21 left");
  // Each part drops out on its own "unknown" value: a table count of 1 drops "(n of m)", a total
  // of -1 drops "of …", a rate of 0 drops the rate, and -1 seconds drops the time left.
  v.table_count = 1;
  v.rows_total = -1;
  v.rows_per_second = 0;
  v.seconds_left = -1;
  EXPECT_EQ(ProgressLine(v), "Orders: 12,000 rows");
}

TEST(TransferFigures, MonitorCountsRowsAndStopsAtTheNextRowOnceCancelled) {
  TransferMonitor m;
  std::vector<TableOutcome> done;
  m.onTableDone = [&](const TableReport& t) { done.push_back(t.outcome); };
  m.beginRun("to Access", 2);
  m.beginTable("A", "TABLE");
  m.expectRows(10);
  // Each beforeRow call counts one row read, so ten calls give rows_read 10. expectRows supplies
  // rows_total.
  for (int r = 0; r < 10; ++r) m.beforeRow(r);
  // Refused rows come off the rows written: 10 read minus 3 refused gives 7 written.
  m.rowsRefused(3, "/tmp/A - refused rows.txt");
  m.endTable(TableOutcome::Sent);
  m.beginTable("B", "TABLE");
  m.beforeRow(0);
  // requestCancel does not throw itself. The next beforeRow throws TransferCancelled, so the row
  // that already passed its check completes.
  m.requestCancel();
  EXPECT_THROW(m.beforeRow(1), TransferCancelled);
  m.endRun();  // the open table ends as cancelled
  const TransferSummary& s = m.summary();
  // Both tables appear in the summary. B, cancelled before any row was written, reports 0 written,
  // and onTableDone fired once per table in order, the cancelled one included.
  ASSERT_EQ(s.tables.size(), 2u);
  EXPECT_EQ(s.tables[0].rows_read, 10);
  EXPECT_EQ(s.tables[0].rows_written, 7);
  EXPECT_EQ(s.tables[0].rows_total, 10);
  EXPECT_EQ(s.tables[1].outcome, TableOutcome::Cancelled);
  EXPECT_EQ(s.tables[1].rows_written, 0);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(done, (std::vector<TableOutcome>{TableOutcome::Sent, TableOutcome::Cancelled}));
  EXPECT_TRUE(SummaryText(s).contains("A: sent, 10 rows read, 7 written, 3 refused"));
  // The closing line counts only the tables that were sent (1 of 2), names the target given to
  // beginRun, and gives the time with two decimals.
  EXPECT_TRUE(SummaryText(s).endsWith("1 of 2 sent to Access in 0.00 s; cancelled\n")) << SummaryText(s).toStdString();
}

// What a faithful copy changes on the way normalises alike; a changed
// value does not.
TEST(TransferFigures, VerificationNormalisesAsTheTypeMapsConvert) {
  // Each group holds values that one copy may turn into another, and each must normalise alike. An
  // integer, a boolean, a double and a decimal stand for the same amount. Null sits with the empty
  // string. 12.5 appears as a double and as unscaled 125000 at scale 4. Zeros appear in several
  // forms, -0.0 included. Two date-times differ only in the last digits of their fraction.
  const std::vector<std::vector<Value>> same{
      {Value{int64_t{1}}, Value{true}, Value{1.0}, Value{data::Decimal{10, 19, 1}}},
      {Value{data::Null{}}, Value{std::string()}},
      {Value{12.5}, Value{data::Decimal{125000, 19, 4}}},
      {Value{0.1}, Value{data::Decimal{1, 10, 1}}},
      {Value{int64_t{0}}, Value{false}, Value{data::Decimal{0, 19, 4}}, Value{-0.0}},
      {Value{data::DateTime{2013, 1, 2, 3, 4, 5, 120000000}}, Value{data::DateTime{2013, 1, 2, 3, 4, 5, 119999900}}},
  };
  // Each value is compared with its group's first, and the streamed text shows the one that
  // differs.
  for (const auto& group : same)
    for (const Value& v : group) EXPECT_EQ(NormalisedValue(v), NormalisedValue(group[0])) << NormalisedValue(v);
  // Every pair here must normalise differently: notably integer 1 against string "1", Null against
  // everything else, and 1.5 against the decimal -1.5.
  const std::vector<Value> distinct{Value{int64_t{1}},        Value{int64_t{2}},          Value{std::string("1")},
                                    Value{data::Null{}},      Value{1.5},                 Value{data::Decimal{-15, 10, 1}},
                                    Value{data::Bytes{1, 2}}, Value{data::DateTime{2013, 1, 2}},
                                    Value{data::Guid{}}};
  for (size_t i = 0; i < distinct.size(); ++i)
    for (size_t j = i + 1; j < distinct.size(); ++j)
      EXPECT_NE(NormalisedValue(distinct[i]), NormalisedValue(distinct[j])) << i << " " << j;
}

// The value of every password key is replaced by ***, whether the key is spelt Pwd, PWD or a
// longer key that contains spaces and a colon. A braced value is masked whole up to its closing
// brace, even when it holds a ";" and a doubled "}}". The rest of the string is kept.
TEST(TransferFigures, LogMasksEveryPasswordKey) {
  EXPECT_EQ(WithoutPasswords("Driver={SQL Server};Server=h;Uid=u;Pwd=p;"), "Driver={SQL Server};Server=h;Uid=u;Pwd=***;");
  EXPECT_EQ(WithoutPasswords("Server=h;PWD={a;b}}c};Database=d"), "Server=h;PWD=***;Database=d");
  EXPECT_EQ(WithoutPasswords("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x;Jet OLEDB:Database Password=s;"),
            "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x;Jet OLEDB:Database Password=***;");
}

}  // namespace
}  // namespace ferrolink
