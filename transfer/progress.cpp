// Progress figures and cancel of a transfer (see progress.h).
#include "transfer/progress.h"

#include <QDateTime>
#include <QLocale>

namespace ferrolink {
namespace {

double Since(TransferMonitor::Clock::time_point start) {
  return std::chrono::duration<double>(TransferMonitor::Clock::now() - start).count();
}

QString Count(int64_t n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

}  // namespace

QString DurationText(double seconds) {
  if (seconds < 0) return QStringLiteral("?");
  const int64_t s = static_cast<int64_t>(seconds + 0.5);
  const QString ms = QStringLiteral("%1:%2").arg((s / 60) % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  if (s < 3600) return ms;
  return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10,
                                                                                                    QLatin1Char('0'));
}

QString ProgressLine(const ProgressView& v) {
  QString line = v.table;
  if (v.table_count > 1) line += QStringLiteral(" (%1 of %2)").arg(v.table_number).arg(v.table_count);
  line += QStringLiteral(": ") + Count(v.rows_done);
  if (v.rows_total >= 0) line += QStringLiteral(" of ") + Count(v.rows_total);
  line += QStringLiteral(" rows");
  if (v.rows_per_second > 0) line += QStringLiteral(", ") + Count(static_cast<int64_t>(v.rows_per_second)) +
                                     QStringLiteral(" rows/s");
  if (v.seconds_left >= 0) line += QStringLiteral(", ") + DurationText(v.seconds_left) + QStringLiteral(" left");
  if (v.table_count > 1 && v.selection_seconds_left >= 0)
    line += QStringLiteral(" (all: ") + DurationText(v.selection_seconds_left) + QStringLiteral(")");
  return line;
}

TransferMonitor::TransferMonitor() : run_start_(Clock::now()), table_start_(run_start_), last_emit_(run_start_) {}

void TransferMonitor::beginRun(const QString& direction, int table_count, int64_t rows_total) {
  summary_ = TransferSummary();
  summary_.direction = direction;
  summary_.started = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  table_count_ = table_count;
  table_number_ = 0;
  selection_total_ = rows_total;
  rows_before_table_ = 0;
  run_start_ = Clock::now();
}

void TransferMonitor::endRun() {
  if (in_table_) endTable(cancelRequested() ? TableOutcome::Cancelled : TableOutcome::Failed);
  summary_.seconds = Since(run_start_);
  summary_.cancelled = cancelRequested();
}

void TransferMonitor::beginTable(const QString& name, const QString& kind) {
  if (in_table_) endTable(TableOutcome::Failed);
  current_ = TableReport();
  current_.name = name;
  current_.kind = kind;
  rows_started_ = 0;
  in_table_ = true;
  ++table_number_;
  if (table_number_ > table_count_) table_count_ = table_number_;
  table_start_ = Clock::now();
  publish();
}

void TransferMonitor::expectRows(int64_t rows) {
  current_.rows_total = rows;
  publish();
}

void TransferMonitor::tableDefinition(const QString& create_statement, const QString& key) {
  current_.types = DeclaredTypes(create_statement, key);
}

void TransferMonitor::rowsRefused(int64_t rows, const QString& reject_file, const std::vector<uint64_t>& checksums) {
  current_.rows_refused = rows;
  if (rows > 0) current_.reject_file = reject_file;
  current_.refused_checksums = checksums;
}

void TransferMonitor::endTable(TableOutcome outcome, const QString& error) {
  if (!in_table_) return;
  in_table_ = false;
  current_.outcome = outcome;
  current_.error = error;
  current_.rows_read = rows_started_;
  current_.rows_written = outcome == TableOutcome::Sent ? rows_started_ - current_.rows_refused : 0;
  current_.seconds = Since(table_start_);
  rows_before_table_ += rows_started_;
  rows_started_ = 0;
  summary_.tables.push_back(current_);
  last_emit_ = Clock::time_point();
  if (onTableDone) onTableDone(summary_.tables.back());
}

void TransferMonitor::notStarted(const QString& name, const QString& kind) {
  TableReport r;
  r.name = name;
  r.kind = kind;
  r.outcome = TableOutcome::NotStarted;
  summary_.tables.push_back(r);
  if (onTableDone) onTableDone(summary_.tables.back());
}

ProgressView TransferMonitor::view() const {
  ProgressView v;
  v.table = current_.name;
  v.table_number = table_number_;
  v.table_count = table_count_;
  v.rows_done = rows_started_;  // the row being copied counts: the last one shows n of n
  v.rows_total = current_.rows_total;
  const double elapsed = Since(table_start_);
  if (elapsed > 0.2 && v.rows_done > 0) {
    v.rows_per_second = v.rows_done / elapsed;
    if (v.rows_total >= 0) v.seconds_left = std::max<int64_t>(0, v.rows_total - v.rows_done) / v.rows_per_second;
  }
  v.selection_rows_done = rows_before_table_ + v.rows_done;
  v.selection_rows_total = selection_total_;
  const double run_elapsed = Since(run_start_);
  if (selection_total_ >= 0 && v.selection_rows_done > 0 && run_elapsed > 0.2)
    v.selection_seconds_left =
        std::max<int64_t>(0, selection_total_ - v.selection_rows_done) / (v.selection_rows_done / run_elapsed);
  return v;
}

void TransferMonitor::tick(int64_t) {
  if (!onProgress) return;
  const Clock::time_point now = Clock::now();
  if (now - last_emit_ < interval) return;
  publish();
}

void TransferMonitor::publish() {
  last_emit_ = Clock::now();
  if (onProgress) onProgress(view());
}

}  // namespace ferrolink
