// CSV rows converted on a worker thread (see import_rows.h).
#include "accessdb/tool/import_rows.h"

#include <exception>
#include <utility>

#include "accessdb/tool/csv_value_convert.h"

namespace accessdb::tool {

ImportRows::ImportRows(CsvReader& csv, const TableDef& table, std::vector<size_t> column_of, bool jet3,
                       std::string csv_name, RowCheck check)
    : csv_(csv),
      table_(table),
      column_of_(std::move(column_of)),
      jet3_(jet3),
      csv_name_(std::move(csv_name)),
      check_(std::move(check)) {
  for (size_t i = 0; i < table_.columns.size(); ++i)
    if (table_.columns[i].type == ColumnType::Boolean) booleans_.push_back(i);
  for (RowBatch& b : batches_) free_.push_back(&b);
  worker_ = std::thread([this] { work(); });
}

ImportRows::~ImportRows() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.store(true, std::memory_order_relaxed);
  changed_.notify_all();
  worker_.join();
}

RowBatch* ImportRows::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_) {
    const bool last = held_->last;
    free_.push_back(held_);
    held_ = nullptr;
    changed_.notify_all();
    if (last) return nullptr;
  }
  changed_.wait(lock, [this] { return !ready_.empty(); });
  held_ = ready_.front();
  ready_.pop_front();
  return held_;
}

void ImportRows::work() {
  for (;;) {
    RowBatch* b = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      b = free_.front();
      free_.pop_front();
    }
    fill(*b);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.push_back(b);
    }
    changed_.notify_all();
    if (b->last) return;
  }
}

void ImportRows::reset(std::vector<Value>& row) const {
  for (Value& v : row) v.setNull();
  for (size_t i : booleans_) row[i].setBool(false);
}

void ImportRows::fill(RowBatch& b) {
  b.count = 0;
  b.error.clear();
  b.last = false;
  size_t bytes = 0;
  size_t count = 0;
  b.failed = false;
  auto stop = [&b](std::string why) {
    b.failed = true;
    b.last = true;
    b.error = std::move(why);
  };
  try {
    while (b.count < kBatchRows && bytes < kBatchBytes) {
      // Dropped meanwhile (the engine refused a row): read no further, so
      // that a CSV arriving slowly through a pipe is not waited for.
      if (stop_requested_.load(std::memory_order_relaxed)) {
        b.last = true;
        return;
      }
      if (!csv_.next(fields_, &count)) {
        if (csv_.failed()) return stop("cannot read '" + csv_name_ + "'");
        b.last = true;
        return;
      }
      ++row_number_;
      if (count == 1 && fields_[0].text.empty() && !fields_[0].quoted) continue;  // blank line
      if (count != column_of_.size())
        return stop("row " + std::to_string(row_number_) +
                    ": Number of query values and destination fields are not the same.");
      if (b.rows.size() == b.count) {
        b.rows.emplace_back(table_.columns.size());
        b.row_numbers.push_back(0);
      }
      std::vector<Value>& row = b.rows[b.count];
      reset(row);
      for (size_t i = 0; i < count; ++i) {
        const ColumnDef& c = table_.columns[column_of_[i]];
        try {
          ConvertField(fields_[i], c, jet3_, row[column_of_[i]]);
        } catch (const std::exception& e) {
          return stop("row " + std::to_string(row_number_) + ", field '" + c.name + "': " + e.what());
        }
        bytes += fields_[i].text.size();
      }
      if (check_) {
        try {
          check_(row);
        } catch (const std::exception& e) {
          return stop("row " + std::to_string(row_number_) + ": " + e.what());
        }
      }
      b.row_numbers[b.count++] = row_number_;
    }
  } catch (...) {  // out of memory: the rows so far, then the failure (worded by the caller when this throws too)
    b.failed = true;
    b.last = true;
    try {
      b.error = "row " + std::to_string(row_number_) + ": out of memory";
    } catch (...) {
    }
  }
}

}  // namespace accessdb::tool
