// Progress of the transfers (see transfer_support.h).
#include "transfer/transfer_support.h"

#include "transfer/progress.h"


namespace ferrolink {

CustomizationHandOver RunCustomization(const Customizer& customize, const QString& type, const QString& table,
                                       const QString& opening, const QString& schema) {
  CustomizationCancelled = true;
  CustomizationHandOver handover;
  handover.mType = type;
  handover.mSQL = opening;
  handover.mOldFieldNames = QStringList();
  handover.mNewFieldNames = QStringList();
  handover.mTableName = table;
  handover.mSchema = schema;
  if (customize) customize(handover);
  return handover;
}

ProgressMeter::ProgressMeter(Env& env, ProgressCallback bar, int64_t row_count, TransferMonitor* monitor)
    : env_(env), bar_(std::move(bar)), count_(row_count), monitor_(monitor) {
  if (monitor_) monitor_->expectRows(row_count);
}

void ProgressMeter::beforeRow(int64_t r) {
  if (monitor_) monitor_->beforeRow(r);
  const int percent = count_ > 0 ? static_cast<int>(std::min<double>(100.0, (r + 1) * 100.0 / count_)) : 100;
  const bool changed = percent != shown_;
  if (changed && bar_) bar_(percent);
  shown_ = percent;
  if (changed || r % kRowsPerPump == 0) env_.events().processPendingEvents();
}

TransferMonitor& MonitorOf(const WindowParts& parts) {
  if (parts.monitor) return *parts.monitor;
  // One per thread, reset to nothing for every caller.
  thread_local TransferMonitor unwatched;
  unwatched.summary().tables.clear();
  return unwatched;
}

void ProgressMeter::reset() {
  if (bar_) bar_(0);
  shown_ = -1;
}

}  // namespace ferrolink
