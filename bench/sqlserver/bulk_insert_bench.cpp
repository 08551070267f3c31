// SQL Server bulk benchmark: the same 100 000 rows of mixed types sent to
// the TDS test server by the multi-row INSERT path (bulkInsert) and by bulk
// copy (db-lib's bcp, bulkCopy), each into a table of its own. Prints per
// path the rows per second, the round trips, and the CPU seconds of the
// server process and of this client, so that one can tell whether the
// server is what limits a path.
//
//   bench_sqlserver_bulk [rows]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/data_access.h"
#include "platform/odbc/dblib_bulk_copy.h"
#include "tests/support/tds_test_server.h"

using namespace ferrolink;

namespace {

int64_t RoundTrips(data::Connection& c) {
  auto rs = c.openRecordset("SELECT @@ROUND_TRIPS");
  return std::get<int64_t>(rs->field(0).value);
}

// CPU seconds (user + system) of process `pid` so far.
double ProcessCpu(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // fields 3..13
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double OwnCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

std::vector<data::Value> Row(int i) {
  data::DateTime at;
  at.year = 2000 + i % 20, at.month = static_cast<uint8_t>(1 + i % 12), at.day = static_cast<uint8_t>(1 + i % 28);
  at.second = static_cast<uint8_t>(i % 60);
  return {int64_t{i}, std::string("row ") + std::to_string(i), data::Decimal{i * 10001LL, 19, 4}, at, i % 3 == 0};
}

struct Figures {
  double seconds = 0, server_cpu = 0, client_cpu = 0;
  int64_t trips = 0;
};

Figures Measure(int server_pid, const std::function<int64_t()>& send) {
  Figures f;
  const double server0 = ProcessCpu(server_pid), client0 = OwnCpu();
  const auto start = std::chrono::steady_clock::now();
  f.trips = send();
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.server_cpu = ProcessCpu(server_pid) - server0;
  f.client_cpu = OwnCpu() - client0;
  return f;
}

void Print(const char* path, int rows, const Figures& f) {
  std::printf("%-12s %8d rows  %6.2f s  %8.0f rows/s  %5lld round trips (%.0f rows each)  "
              "server CPU %.2f s (%.0f%% of the time)  client CPU %.2f s\n",
              path, rows, f.seconds, rows / f.seconds, static_cast<long long>(f.trips),
              f.trips ? static_cast<double>(rows) / static_cast<double>(f.trips) : 0.0, f.server_cpu,
              100.0 * f.server_cpu / f.seconds, f.client_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  testing::TdsTestServer server;
  const std::string cs = "Driver={SQL Server};Server=" + server.host() + "," + std::to_string(server.port()) +
                         ";Database=master;Uid=" + server.user() + ";Pwd=" + server.password() + ";";
  auto c = data::NewConnection();
  c->open(cs);
  const char* columns = "(id INT NOT NULL, name NVARCHAR(50), amount DECIMAL(19,4), at DATETIME, flag BIT)";
  c->execute(std::string("CREATE TABLE by_insert ") + columns);
  c->execute(std::string("CREATE TABLE by_copy ") + columns);
  const std::vector<std::string> names = {"id", "name", "amount", "at", "flag"};

  const Figures insert = Measure(server.pid(), [&] {
    auto bulk = c->bulkInsert("by_insert", names);
    const int64_t before = RoundTrips(*c);
    for (int i = 0; i < rows; ++i) bulk->addRow(Row(i));
    bulk->finish();
    return RoundTrips(*c) - before - 1;  // the second SELECT @@ROUND_TRIPS is not counted
  });
  const Figures copy = Measure(server.pid(), [&] {
    auto bulk = c->bulkCopy("by_copy", names);
    for (int i = 0; i < rows; ++i) bulk->addRow(Row(i));
    bulk->finish();
    return static_cast<int64_t>(dynamic_cast<data::odbc::DbLibBulkCopy&>(*bulk).roundTrips());
  });
  auto count = [&](const char* table) {
    return static_cast<long long>(
        c->openRecordset(std::string("SELECT * FROM ") + table, data::kCursorStatic, data::kLockReadOnly)->recordCount());
  };
  std::printf("tables hold %lld (INSERT) and %lld (bulk copy) rows\n", count("by_insert"), count("by_copy"));
  Print("INSERT path", rows, insert);
  Print("bulk copy", rows, copy);
  std::printf("bulk copy / INSERT: %.1fx the rows per second (bar: 3x where the server is not the bottleneck); "
              "%.0f rows per round trip (bar: at least 10 000)\n",
              insert.seconds / copy.seconds, copy.trips ? static_cast<double>(rows) / copy.trips : 0.0);
  return 0;
}
