// Bulk copy (db-lib's bcp toward the TDS test server) against the INSERT
// path: the same rows sent both ways read back the same through ODBC, for
// every type of the column map; the server's errors keep their text; one
// batch of 50 000 rows costs two round trips. With a handler for refused
// rows, both paths store every other row once and hand each refused one
// over once, with the server's own text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/odbc/dblib_bulk_copy.h"
#include "platform/odbc/odbc_value_text.h"
#include "tests/sqlserver/sqlserver_server_fixture.h"

namespace ferrolink::testing {
namespace {

using data::DataError;
using data::Value;

class BulkCopy : public SqlServerSuite {};

// Decimals by their exact text; long values by their length and ends.
std::string Shown(const Value& v) {
  if (const auto* d = std::get_if<data::Decimal>(&v)) return "decimal " + data::odbc::DecimalText(*d);
  std::string text = data::odbc::ValueAsText(v);
  if (text.size() > 60) text = std::to_string(text.size()) + " bytes " + text.substr(0, 20) + "..." + text.substr(text.size() - 20);
  return text + " (kind " + std::to_string(v.index()) + ")";
}

// Every type the column map writes, and a few a customized table may have.
const char* const kColumns =
    "(id INT NOT NULL, t NVARCHAR(50), tm NVARCHAR(MAX), v VARCHAR(2000), vm VARCHAR(MAX), nt NTEXT, "
    "d DECIMAL(18,4), n NUMERIC(38,10), m MONEY, sm SMALLMONEY, dt DATETIME, dt2 DATETIME2, da DATE, b BIT, "
    "ti TINYINT, si SMALLINT, i INT, bi BIGINT, r REAL, f FLOAT, g UNIQUEIDENTIFIER, vb VARBINARY(50), "
    "vbm VARBINARY(MAX))";
const std::vector<std::string> kNames = {"id", "t",  "tm", "v",  "vm", "nt", "d",  "n", "m",  "sm", "dt", "dt2",
                                         "da", "b",  "ti", "si", "i",  "bi", "r",  "f", "g",  "vb", "vbm"};

std::vector<std::vector<Value>> EdgeRows() {
  const Value null = data::Null{};
  const std::string long_text(9000, 'x');
  std::string long_unicode;
  for (int k = 0; k < 5000; ++k) long_unicode += "\xCE\xA9";  // 5000 omegas, 10 000 bytes
  data::Bytes long_bytes(10000);
  for (size_t k = 0; k < long_bytes.size(); ++k) long_bytes[k] = static_cast<uint8_t>(k * 7);
  const data::Guid guid = *data::odbc::ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  std::vector<std::vector<Value>> rows;
  rows.push_back({int64_t{1}, std::string("Zo\xC3\xAB \xE2\x9C\x93 it's"), long_unicode, std::string("caf\xC3\xA9"),
                  long_text, std::string("\xE6\x97\xA5\xE6\x9C\xAC"), Dec("-12345678901234.5678", 4),
                  Dec("12345678901234567890.0123456789", 10), Dec("-922337203685477.5808", 4),
                  Dec("214748.3647", 4), Dt(1999, 12, 31, 23, 59, 59, 997000000),
                  Dt(2024, 2, 29, 13, 14, 15, 123456700), Dt(1, 1, 1), true, int64_t{255}, int64_t{-32768},
                  int64_t{-2147483647 - 1}, int64_t{9223372036854775807}, 1.5, 0.1, guid,
                  data::Bytes{0, 1, 2, 255}, long_bytes});
  rows.push_back({int64_t{2}, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
                  null, null, null, null, null, null, null, null});
  rows.push_back({int64_t{3}, std::string(), std::string(), std::string(), std::string(), std::string(),
                  Dec("0", 4), Dec("-0.0000000001", 10), Dec("0.0001", 4), Dec("-214748.3648", 4),
                  Dt(1753, 1, 1), Dt(9999, 12, 31, 23, 59, 59, 999999900), Dt(9999, 12, 31), false, int64_t{0},
                  int64_t{32767}, int64_t{0}, int64_t{-1}, -3.4e38, 1e-300, data::Guid{}, data::Bytes{},
                  data::Bytes{}});
  // Values of another kind than their column, as the record set's Update
  // takes them: numbers and dates into text, text into numbers and dates.
  rows.push_back({int64_t{4}, int64_t{42}, 2.5, Dt(2000, 1, 2, 3, 4, 5), true, Dec("1.50", 2), std::string("7"),
                  std::string("12.5"), int64_t{3}, 2.25, std::string("2001-02-03 04:05:06"),
                  std::string("2001-02-03T04:05:06.5"), std::string("20010203"), int64_t{1}, Dec("12", 0), true,
                  2.0, std::string("-5"), int64_t{16777217}, int64_t{3},
                  std::string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), null, null});
  return rows;
}

std::vector<std::vector<Value>> ReadTable(data::Connection& c, const std::string& table) {
  auto rs = c.openRecordset("SELECT * FROM [" + table + "] ORDER BY id");
  std::vector<std::vector<Value>> rows;
  for (; !rs->eof(); rs->moveNext()) {
    std::vector<Value> row;
    for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(rs->field(i).value);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(BulkCopy, EveryTypeReadsBackAsTheInsertPathStoresIt) {
  const std::string db = freshDatabase("bcp_types");
  auto c = connect(db);
  c->execute(std::string("CREATE TABLE by_insert ") + kColumns);
  c->execute(std::string("CREATE TABLE by_copy ") + kColumns);
  ASSERT_TRUE(c->offersBulkCopy());
  auto insert = c->bulkInsert("by_insert", kNames);
  auto copy = c->bulkCopy("by_copy", kNames);
  for (const auto& row : EdgeRows()) {
    insert->addRow(row);
    copy->addRow(row);
  }
  insert->finish();
  copy->finish();
  const auto expected = ReadTable(*c, "by_insert");
  const auto got = ReadTable(*c, "by_copy");
  ASSERT_EQ(expected.size(), EdgeRows().size());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r)
    for (size_t k = 0; k < kNames.size(); ++k)
      EXPECT_EQ(Shown(got[r][k]), Shown(expected[r][k])) << "row " << r << " column " << kNames[k];
}

TEST_F(BulkCopy, BatchesOfFiftyThousandRowsCostTwoRoundTripsEach) {
  const std::string db = freshDatabase("bcp_trips");
  auto c = connect(db);
  c->execute("CREATE TABLE many (id INT NOT NULL, name NVARCHAR(20), at DATETIME)");
  auto copy = c->bulkCopy("many", {"id", "name", "at"});
  const int rows = 2 * data::odbc::kRowsPerBulkBatch + 5;
  for (int i = 0; i < rows; ++i) copy->addRow({int64_t{i}, std::string("n") + std::to_string(i), Dt(2000, 1, 1)});
  copy->finish();
  // bcp_init's column query, then INSERT BULK and the rows for each of three batches
  EXPECT_EQ(dynamic_cast<data::odbc::DbLibBulkCopy&>(*copy).roundTrips(), 7u);
  EXPECT_EQ(c->openRecordset("SELECT * FROM many", data::kCursorStatic)->recordCount(), rows);
}

TEST_F(BulkCopy, TheServersRefusalsKeepTheirText) {
  const std::string db = freshDatabase("bcp_errors");
  auto c = connect(db);
  c->execute("CREATE TABLE k (id INT NOT NULL PRIMARY KEY, v VARCHAR(3), n INT)");
  auto expect_failure = [&](const std::vector<std::vector<Value>>& rows, const std::string& words, long number) {
    try {
      auto copy = c->bulkCopy("k", {"id", "v", "n"});
      for (const auto& row : rows) copy->addRow(row);
      copy->finish();
      ADD_FAILURE() << "no failure for " << words;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
      if (number) {
        EXPECT_EQ(e.number(), number) << e.what();
      }
    }
  };
  expect_failure({{int64_t{1}, std::string("ok"), int64_t{1}}, {int64_t{1}, std::string("ok"), int64_t{2}}},
                 "PRIMARY KEY", 2627);
  expect_failure({{int64_t{2}, std::string("too long"), int64_t{1}}}, "would be truncated", 8152);
  expect_failure({{int64_t{3}, std::string("ok"), std::string("abc")}}, "[FreeTDS]", 0);
  expect_failure({{data::Null{}, std::string("ok"), int64_t{1}}}, "NULL", 0);
  // nothing of the failed batches was stored
  EXPECT_TRUE(c->openRecordset("SELECT * FROM k")->eof());
  EXPECT_THROW(c->bulkCopy("k", {"id", "v"}), DataError);  // not every column
  EXPECT_THROW(c->bulkCopy("missing", {"id"}), DataError);
}

// 2500 rows into k (id INT NOT NULL, v VARCHAR(3), n TINYINT NOT NULL, i INT),
// five of which the server refuses, each for a reason of its own.
struct Refusals {
  std::vector<std::vector<Value>> rows;
  std::map<int64_t, long> refused;  // id -> the server's error number
};
Refusals RowsWithFiveBad() {
  Refusals out;
  for (int64_t id = 0; id < 2500; ++id) {
    std::vector<Value> row{id, std::string("ok"), int64_t{id % 200}, id};
    long number = 0;
    if (id == 7) row[1] = std::string("too long"), number = 8152;
    if (id == 1100) row[2] = data::Null{}, number = 515;
    if (id == 1101) row[2] = int64_t{300}, number = 220;
    if (id == 2000) row[3] = std::string("abc"), number = 245;  // a conversion error
    if (id == 2499) row[3] = std::string("12x"), number = 245;
    if (number) out.refused[id] = number;
    out.rows.push_back(std::move(row));
  }
  return out;
}

void ExpectOnlyTheGoodRows(data::Connection& c, const std::string& table, const Refusals& data,
                           const std::map<int64_t, std::string>& handed) {
  std::map<int64_t, long> numbers;
  EXPECT_EQ(handed.size(), data.refused.size());
  for (const auto& [id, text] : handed) {
    ASSERT_TRUE(data.refused.count(id)) << "row " << id << " was refused: " << text;
    numbers[id] = data.refused.at(id);
    EXPECT_NE(text.find("[SQL Server]"), std::string::npos) << text;  // the server's own words
  }
  auto rs = c.openRecordset("SELECT id FROM [" + table + "] ORDER BY id");
  int64_t expected = 0;
  size_t stored = 0;
  for (; !rs->eof(); rs->moveNext(), ++expected, ++stored) {
    while (data.refused.count(expected)) ++expected;
    ASSERT_EQ(rs->field(0).value, Value{expected});  // each good row once, none refused
  }
  EXPECT_EQ(stored, data.rows.size() - data.refused.size());
}

TEST_F(BulkCopy, RefusedRowsAreHandedOverAndTheOthersStoredOnBothPaths) {
  const std::string db = freshDatabase("bcp_refused");
  auto c = connect(db);
  const Refusals data = RowsWithFiveBad();
  for (const char* path : {"insert", "copy"}) {
    const std::string table = std::string("k_") + path;
    c->execute("CREATE TABLE [" + table + "] (id INT NOT NULL, v VARCHAR(3), n TINYINT NOT NULL, i INT)");
    auto load = std::string(path) == "copy" ? c->bulkCopy(table, {"id", "v", "n", "i"})
                                            : c->bulkInsert(table, {"id", "v", "n", "i"});
    std::map<int64_t, std::string> handed;
    std::map<int64_t, long> numbers;
    load->onRowRefused([&](const std::vector<Value>& row, const DataError& why) {
      const int64_t id = std::get<int64_t>(row[0]);
      EXPECT_FALSE(handed.count(id)) << "row " << id << " handed over twice";
      handed[id] = why.what();
      numbers[id] = why.number();
      const auto original = data.rows[static_cast<size_t>(id)];
      EXPECT_EQ(row, original) << "the row as it was given";
    });
    for (const auto& row : data.rows) load->addRow(row);
    load->finish();
    SCOPED_TRACE(path);
    ExpectOnlyTheGoodRows(*c, table, data, handed);
    for (const auto& [id, number] : numbers) EXPECT_EQ(number, data.refused.at(id)) << "row " << id << ": " << handed[id];
  }
}

// Inside the connection's transaction a batch goes back to a savepoint;
// a conversion error, which makes SQL Server roll the whole transaction
// back, fails the load rather than lose the rows before it unnoticed.
TEST_F(BulkCopy, InsideATransactionARefusedRowCostsOnlyItself) {
  const std::string db = freshDatabase("bcp_refused_tx");
  auto c = connect(db);
  c->execute("CREATE TABLE k (id INT NOT NULL, v VARCHAR(3), n TINYINT NOT NULL, i INT)");
  Refusals data = RowsWithFiveBad();
  c->beginTransaction();
  auto load = c->bulkInsert("k", {"id", "v", "n", "i"});
  std::map<int64_t, std::string> handed;
  load->onRowRefused([&](const std::vector<Value>& row, const DataError& why) { handed[std::get<int64_t>(row[0])] = why.what(); });
  for (size_t r = 0; r < 1500; ++r) load->addRow(data.rows[r]);
  load->finish();
  c->commitTransaction();
  data.rows.resize(1500);
  data.refused.erase(2000);
  data.refused.erase(2499);
  ExpectOnlyTheGoodRows(*c, "k", data, handed);

  c->beginTransaction();
  auto again = c->bulkInsert("k", {"id", "v", "n", "i"});
  again->onRowRefused([](const std::vector<Value>&, const DataError&) {});
  again->addRow({int64_t{5000}, std::string("ok"), int64_t{1}, int64_t{1}});
  again->addRow({int64_t{5001}, std::string("ok"), int64_t{1}, std::string("abc")});
  try {
    again->finish();
    ADD_FAILURE() << "a lost transaction went unnoticed";
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), data::kTransactionRolledBack) << e.what();
    EXPECT_NE(std::string(e.what()).find("Conversion failed"), std::string::npos) << e.what();
  }
  c->rollbackTransaction();
}

// db-lib sends an empty text as NULL, which a NOT NULL column refuses: the
// rows go by INSERT instead, and none is refused.
TEST_F(BulkCopy, AnEmptyTextIntoANotNullColumnGoesByInsert) {
  const std::string db = freshDatabase("bcp_empty");
  auto c = connect(db);
  c->execute("CREATE TABLE e (id INT NOT NULL, t NVARCHAR(10) NOT NULL)");
  auto copy = c->bulkCopy("e", {"id", "t"});
  int refused = 0;
  copy->onRowRefused([&](const std::vector<Value>&, const DataError&) { ++refused; });
  for (int64_t id = 0; id < 10; ++id) copy->addRow({id, std::string(id % 3 ? "x" : "")});
  copy->finish();
  EXPECT_EQ(refused, 0);
  auto rs = c->openRecordset("SELECT COUNT(*), SUM(CASE WHEN t = N'' THEN 1 ELSE 0 END) FROM e");
  EXPECT_EQ(rs->field(0).value, Value{int64_t{10}});
  EXPECT_EQ(rs->field(1).value, Value{int64_t{4}});
}

// An IDENTITY column keeps its values on the INSERT path that takes a
// failed batch's rows, and the setting ends with the load.
TEST_F(BulkCopy, RowsSentAgainByInsertKeepTheirIdentityValues) {
  const std::string db = freshDatabase("bcp_identity");
  auto c = connect(db);
  c->execute("CREATE TABLE n (id INT NOT NULL, a INT IDENTITY(1,1), v VARCHAR(3))");
  auto copy = c->bulkCopy("n", {"id", "a", "v"});
  std::vector<int64_t> refused;
  copy->onRowRefused([&](const std::vector<Value>& row, const DataError&) { refused.push_back(std::get<int64_t>(row[0])); });
  for (int64_t id = 0; id < 6; ++id)
    copy->addRow({id, int64_t{100 + id * 10}, std::string(id == 2 ? "long" : "ok")});
  copy->finish();
  EXPECT_EQ(refused, std::vector<int64_t>{2});
  EXPECT_EQ(ReadTable(*c, "n").size(), 5u);
  auto rs = c->openRecordset("SELECT SUM(a) FROM n");
  EXPECT_EQ(rs->field(0).value, Value{int64_t{100 + 110 + 130 + 140 + 150}});
  rs->close();
  c->execute("CREATE TABLE m (a INT IDENTITY(1,1), b INT)");
  c->execute("SET IDENTITY_INSERT m ON");  // refused with 8107 while n's is still on
  c->execute("SET IDENTITY_INSERT m OFF");
}

TEST_F(BulkCopy, NotOfferedInsideATransaction) {
  const std::string db = freshDatabase("bcp_tx");
  auto c = connect(db);
  c->execute("CREATE TABLE t (id INT NOT NULL)");
  c->beginTransaction();
  EXPECT_FALSE(c->offersBulkCopy());
  try {
    c->bulkCopy("t", {"id"});
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), 3251);
  }
  c->rollbackTransaction();
  EXPECT_TRUE(c->offersBulkCopy());
}

}  // namespace
}  // namespace ferrolink::testing
