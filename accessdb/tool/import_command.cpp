// ferrolink-access import FILE TABLE CSV: appends the rows of a CSV file in
// the export format (header row of column names, RFC 4180 quoting, an empty
// unquoted field for NULL, binary values as hex) to an existing table,
// through the bulk path: the whole file is one atomic statement, so a bad
// row leaves the table as it was.
//
// The file is streamed (csv_reader.h) and its fields converted
// (csv_value_convert.h) and the rows checked on a worker thread
// (import_rows.h) while this thread writes the rows before; a problem is reported with its row (and
// field), and the statement then leaves the table as it was. On a terminal
// a long import shows how many rows it has written so far.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/error.h"
#include "accessdb/executor.h"
#include "accessdb/tool/command.h"
#include "accessdb/tool/csv_reader.h"
#include "accessdb/tool/import_rows.h"

namespace accessdb::tool {
namespace {

int RunImport(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 3) return Fail("usage: import FILE TABLE CSV");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(args[2].c_str(), "rb"), &std::fclose);
  if (!in) return Fail("cannot read '" + args[2] + "'");
  CsvReader csv(in.get());
  OpenOptions open;
  open.password = options.password;
  open.read_write = true;
  auto db = Database::open(args[0], open);
  sql::Executor executor(*db);
  sql::Executor::BulkAppend bulk(executor, args[1]);
  const TableDef& table = bulk.table();
  const bool jet3 = db->format().isJet3();

  std::vector<CsvField> fields;
  size_t count = 0;
  if (!csv.next(fields, &count)) {
    if (csv.failed()) return Fail("cannot read '" + args[2] + "'");
    return Fail("'" + args[2] + "' has no header row");
  }
  std::vector<size_t> column_of(count);
  for (size_t i = 0; i < count; ++i) {
    const ColumnDef* c = table.findColumn(std::string(fields[i].text));
    if (!c)
      return Fail("The INSERT INTO statement contains the following unknown field name: '" + std::string(fields[i].text) +
                  "'. Make sure you have typed the name correctly, and try the operation again.");
    column_of[i] = size_t(c - table.columns.data());
  }
  ImportRows rows(csv, table, std::move(column_of), jet3, args[2],
                  [&bulk](const std::vector<Value>& row) { bulk.check(row); });
  const bool show_progress = ::isatty(STDERR_FILENO);
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_report = Clock::now() + std::chrono::seconds(1);
  bool reported = false;
  auto fail = [&reported](const std::string& message) {
    if (reported) std::fputc('\n', stderr);  // below the progress line
    return Fail(message);
  };
  while (RowBatch* b = rows.next()) {
    if (show_progress && Clock::now() >= next_report) {
      std::fprintf(stderr, "\rimporting: %llu row(s) so far", (unsigned long long)bulk.rows());
      std::fflush(stderr);
      next_report += std::chrono::seconds(1);
      reported = true;
    }
    for (size_t k = 0; k < b->count; ++k) {
      try {
        bulk.addChecked(b->rows[k]);
      } catch (const std::exception& e) {
        return fail("row " + std::to_string(b->row_numbers[k]) + ": " + e.what());
      }
    }
    if (b->failed) return fail(b->error.empty() ? std::string("out of memory") : b->error);
  }
  if (reported) std::fputc('\n', stderr);
  bulk.commit();
  std::printf("%llu row(s) imported\n", (unsigned long long)bulk.rows());
  return 0;
}

const CommandRegistration kImport({"import", "import FILE TABLE CSV",
                                   "appends a CSV file (export format) to a table in one statement", RunImport});

}  // namespace
}  // namespace accessdb::tool
