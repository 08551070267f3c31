// How far a running transfer is, and the one place where it may be stopped.
//
// The transfers tell a TransferMonitor when a table begins and ends and,
// through ProgressMeter (transfer_support.h), before every row. The monitor
// keeps the figures of the summary (transfer_summary.h), works out rows per
// second and the time left, and hands a ProgressView to whoever displays it
// (the window's labels, the command line's stderr line) at most a few times
// a second, so the copy itself is not slowed. A cancel is requested from
// anywhere, also from a signal handler; the next row boundary throws
// TransferCancelled and the transfer undoes the table it was building.
//
// Transfer engine; no widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "transfer/transfer_summary.h"

namespace ferrolink {

// Thrown by TransferMonitor::beforeRow once a cancel was requested.
class TransferCancelled : public std::runtime_error {
 public:
  TransferCancelled() : std::runtime_error("Cancelled by the user") {}
};

// What a display shows. Times are in seconds; -1 when not known yet.
struct ProgressView {
  QString table;
  int table_number = 0;  // 1-based, of `table_count`
  int table_count = 0;
  int64_t rows_done = 0, rows_total = -1;
  double rows_per_second = 0;
  double seconds_left = -1;
  // The whole selection, when its row total is known.
  int64_t selection_rows_done = 0, selection_rows_total = -1;
  double selection_seconds_left = -1;
};

// "Orders (2 of 5): 12,000 of 1,000,000 rows, 48,000 rows/s, 0:20 left".
QString ProgressLine(const ProgressView& view);
// "0:20", "1:02:03"; "?" for an unknown time.
QString DurationText(double seconds);

class TransferMonitor {
 public:
  using Clock = std::chrono::steady_clock;

  TransferMonitor();
  TransferMonitor(const TransferMonitor&) = delete;
  TransferMonitor& operator=(const TransferMonitor&) = delete;

  // Called with the current view when a table begins, at most every
  // `interval` while it runs, and when it ends.
  std::function<void(const ProgressView&)> onProgress;
  // Called when a table's report is complete.
  std::function<void(const TableReport&)> onTableDone;
  std::chrono::milliseconds interval{250};

  // Before the first table: the direction ("to SQL Server", "to Access"),
  // how many objects were selected and, when known, their rows together.
  void beginRun(const QString& direction, int table_count, int64_t rows_total = -1);
  void endRun();

  // ---- Called by the transfers ----
  void beginTable(const QString& name, const QString& kind);
  void expectRows(int64_t rows);
  // Before row `r` (0-based) of the current table; throws TransferCancelled
  // once a cancel was requested.
  void beforeRow(int64_t r) {
    if (cancel_.load(std::memory_order_relaxed)) throw TransferCancelled();
    rows_started_ = r + 1;
    if ((r & 255) == 0) tick(r);
  }
  // The CREATE TABLE statement that was run (types chosen); `key` is the
  // row-number column, which is not the user's.
  void tableDefinition(const QString& create_statement, const QString& key = QString());
  void rowsRefused(int64_t rows, const QString& reject_file, const std::vector<uint64_t>& checksums = {});
  // Ends the current table (does nothing when none is open). Rows written
  // are the rows read less the refused ones for a sent table, none else.
  void endTable(TableOutcome outcome, const QString& error = QString());
  // Records an object that was selected but never begun.
  void notStarted(const QString& name, const QString& kind);
  bool inTable() const { return in_table_; }

  // ---- Cancel ----
  void requestCancel() { cancel_.store(true); }
  bool cancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
  // For a signal handler: a lock-free flag that stays valid while the
  // monitor lives.
  std::atomic<bool>* cancelFlag() { return &cancel_; }

  const TransferSummary& summary() const { return summary_; }
  TransferSummary& summary() { return summary_; }
  ProgressView view() const;

 private:
  void tick(int64_t r);
  void publish();

  TransferSummary summary_;
  std::atomic<bool> cancel_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag is set from a signal handler");
  bool in_table_ = false;
  TableReport current_;
  int64_t rows_started_ = 0;
  int64_t rows_before_table_ = 0;  // rows of the tables finished before
  int table_number_ = 0, table_count_ = 0;
  int64_t selection_total_ = -1;
  Clock::time_point run_start_, table_start_, last_emit_;
};

}  // namespace ferrolink
