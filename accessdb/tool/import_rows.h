// The rows of a CSV file, converted to the values of a table's columns on a
// thread of their own, for `import`.
//
// Layer: tool. Reading and converting the CSV costs about as much as
// writing the rows, so `import` does the two at once: a worker thread reads
// records (csv_reader.h) and converts their fields (csv_value_convert.h)
// into batches of rows, while the caller's thread hands the rows of the
// batch before to the engine. kBatches batches circulate between the two
// threads and are reused, so memory stays flat however long the file is: a
// batch holds at most kBatchRows rows and closes early once its fields pass
// kBatchBytes (a file of large memos).
//
// The worker also runs the engine's checks of a row (a Null in a required
// field, a text too long), which read only the table's definition. The
// first problem the worker meets (a field that does not convert, a row the
// checks refuse, a record with the wrong number of fields, a failed read)
// ends its batch: that batch carries every row before the problem and the
// problem's message ("row N, field 'F': ..." or "row N: ..."), and is the
// last one. Rows are numbered like records, the header being row 1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/tool/csv_reader.h"
#include "accessdb/value.h"

namespace accessdb::tool {

struct RowBatch {
  std::vector<std::vector<Value>> rows;  // rows[0 .. count): one Value per table column
  std::vector<uint64_t> row_numbers;     // each row's number in the file (the header is row 1)
  size_t count = 0;
  bool failed = false;  // a problem stopped reading after these rows
  std::string error;    // the problem ("row N, field 'F': ..."); may be empty when even that failed
  bool last = false;    // no batch follows
};

class ImportRows {
 public:
  static constexpr size_t kBatchRows = 1024;
  static constexpr size_t kBatchBytes = 4u << 20;
  static constexpr size_t kBatches = 3;

  // Throws the engine's error for a row it would refuse.
  using RowCheck = std::function<void(const std::vector<Value>& row)>;

  // Starts reading `csv` past its header. `column_of[i]` is the table column
  // of the CSV's field i; `check` (may be empty) runs on each row, on the
  // worker. `csv_name` names the file in the read error. The reader, the
  // table and what `check` uses must outlive this object.
  ImportRows(CsvReader& csv, const TableDef& table, std::vector<size_t> column_of, bool jet3, std::string csv_name,
             RowCheck check = {});
  // Stops the worker (it ends the batch it is filling at the next record)
  // and waits for it.
  ~ImportRows();
  ImportRows(const ImportRows&) = delete;
  ImportRows& operator=(const ImportRows&) = delete;

  // The next batch, in file order; nullptr after the last one. The batch is
  // the caller's until its next call to next().
  RowBatch* next();

 private:
  void work();
  // Fills `b` with the next rows; sets b.last when the file ended or a
  // problem stopped reading.
  void fill(RowBatch& b);
  void reset(std::vector<Value>& row) const;

  CsvReader& csv_;
  const TableDef& table_;
  const std::vector<size_t> column_of_;
  const bool jet3_;
  const std::string csv_name_;
  const RowCheck check_;
  std::vector<size_t> booleans_;  // Yes/No columns: a row starts from No there, NULL elsewhere
  uint64_t row_number_ = 1;       // the header's
  std::vector<CsvField> fields_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RowBatch*> free_;   // for the worker to fill
  std::deque<RowBatch*> ready_;  // for the caller, in file order
  RowBatch* held_ = nullptr;     // the caller's current batch
  bool stopping_ = false;
  std::atomic<bool> stop_requested_{false};  // stopping_, read by the worker without the lock
  bool finished_ = false;  // the worker has handed over its last batch
  RowBatch batches_[kBatches];
  std::thread worker_;
};

}  // namespace accessdb::tool
