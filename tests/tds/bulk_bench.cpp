// Benchmark of the bulk path against the TDS test server: 100 000 rows as
// multi-row INSERT statements; prints the rows, the round trips (the bar is
// one per 500 rows at most) and the time.
#include <cstdio>

#include "tests/support/tds_test_server.h"
#include "tests/tds/bulk_load.h"
#include "tests/tds/odbc_probe.h"

int main() {
  using namespace ferrolink::testing;
  TdsTestServer server;
  OdbcProbe probe;
  if (!probe.connect(server.connectionString())) {
    std::fprintf(stderr, "connect failed: %s\n", probe.diagnosticText().c_str());
    return 1;
  }
  const int total = 100000;
  BulkLoadFigures f = loadBulkRows(probe, total);
  if (!f.ok) {
    std::fprintf(stderr, "bulk load failed: %s\n", f.error.c_str());
    return 1;
  }
  std::printf("rows %d, round trips %ld (bar: at most %d), %.2f s, %.0f rows/s\n", total, f.round_trips, total / 500,
              f.seconds, total / f.seconds);
  return f.round_trips <= total / 500 ? 0 : 2;
}
