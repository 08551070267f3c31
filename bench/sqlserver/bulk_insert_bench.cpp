// Bulk path benchmark: 100 000 rows of mixed types appended to a table of
// the TDS test server through FreeTDS, with the server's own count of round
// trips. Prints rows, round trips, rows per round trip and elapsed time.
//
//   bench_sqlserver_bulk [rows]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/data_access.h"
#include "tests/support/tds_test_server.h"

using namespace ferrolink;

namespace {

int64_t RoundTrips(data::Connection& c) {
  auto rs = c.openRecordset("SELECT @@ROUND_TRIPS");
  return std::get<int64_t>(rs->field(0).value);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  testing::TdsTestServer server;
  const std::string cs = "Driver={SQL Server};Server=" + server.host() + "," + std::to_string(server.port()) +
                         ";Database=master;Uid=" + server.user() + ";Pwd=" + server.password() + ";";
  auto c = data::NewConnection();
  c->open(cs);
  c->execute("CREATE TABLE bench (id INT, name NVARCHAR(50), amount DECIMAL(19,4), at DATETIME, flag BIT)");
  auto bulk = c->bulkInsert("bench", {"id", "name", "amount", "at", "flag"});
  const int64_t before = RoundTrips(*c);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rows; ++i) {
    data::DateTime at;
    at.year = 2000 + i % 20, at.month = 1 + i % 12, at.day = 1 + i % 28, at.second = static_cast<uint8_t>(i % 60);
    bulk->addRow({int64_t{i}, std::string("row ") + std::to_string(i), data::Decimal{i * 10001LL, 19, 4}, at,
                  i % 3 == 0});
  }
  bulk->finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t trips = RoundTrips(*c) - before - 1;
  auto count = c->openRecordset("SELECT * FROM [bench]", data::kCursorStatic, data::kLockReadOnly);
  std::printf("rows inserted      %d (table holds %lld)\n", rows, static_cast<long long>(count->recordCount()));
  std::printf("round trips        %lld\n", static_cast<long long>(trips));
  std::printf("rows per round trip %.1f (bar: at least 500)\n", trips ? static_cast<double>(rows) / trips : 0.0);
  std::printf("elapsed            %.2f s (%.0f rows/s, mostly the Python test server)\n", seconds, rows / seconds);
  return 0;
}
