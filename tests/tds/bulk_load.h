// Sends generated rows the way the bulk path does (multi-row INSERT
// statements, several per batch) and reports the round trips and time the
// server saw. Shared by the bulk test and the bulk benchmark.
#pragma once

#include <chrono>
#include <string>

#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {

struct BulkLoadFigures {
  bool ok = false;
  long round_trips = 0;
  double seconds = 0;
  std::string error;
};

inline BulkLoadFigures loadBulkRows(OdbcProbe& probe, int total, int per_statement = 1000, int statements_per_batch = 2) {
  BulkLoadFigures f;
  if (!probe.run("CREATE TABLE [Bulk] ([Id] INT NOT NULL, [Name] NVARCHAR(50), [When] DATETIME, [Amount] NUMERIC(18,2), [Ratio] FLOAT)") ||
      !probe.run("SELECT @@ROUND_TRIPS")) {
    f.error = probe.diagnosticText();
    return f;
  }
  long before = std::stol(probe.scalar());
  auto start = std::chrono::steady_clock::now();
  int id = 0;
  while (id < total) {
    std::string batch;
    for (int s = 0; s < statements_per_batch && id < total; ++s) {
      batch += "INSERT INTO [Bulk] ([Id],[Name],[When],[Amount],[Ratio]) VALUES ";
      for (int r = 0; r < per_statement && id < total; ++r, ++id) {
        if (r) batch += ",";
        batch += "(" + std::to_string(id) + ",N'name " + std::to_string(id) + "','2013-05-06 07:08:09'," +
                 std::to_string(id) + ".25," + (id % 7 ? "0.5" : "NULL") + ")";
      }
      batch += ";\n";
    }
    if (!probe.run(batch)) {
      f.error = probe.diagnosticText();
      return f;
    }
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!probe.run("SELECT @@ROUND_TRIPS")) {
    f.error = probe.diagnosticText();
    return f;
  }
  f.round_trips = std::stol(probe.scalar()) - before - 1;  // minus the question itself
  f.ok = true;
  return f;
}

}  // namespace ferrolink::testing
