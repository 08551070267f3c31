// Progress of the transfers (see transfer_support.h).
#include "transfer/transfer_support.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/kit/object_kinds.h"
#include "shell/kit/sql_text.h"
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

int64_t CountSelectedRows(Env& env, const LoginFields& logins, bool from_access, const ObjectList& source) {
  try {
    auto c = env.newConnection();
    c->setCursorLocation(data::kCursorClient);
    c->open(from_access ? AccessConnectionText(logins) : SqlServerConnectionText(logins));
    int64_t total = 0;
    for (int i = 0; i < source.count(); ++i) {
      if (!source.isSelected(i) || (from_access && EntryKind(&source, i) == kKindView)) continue;
      const QString name = source.text(i);
      if (from_access) {
        // The engine counts a table without reading its rows.
        auto rs = c->openRecordset(Utf8(SelectAllStatement(name)), data::kCursorStatic, data::kLockReadOnly);
        total += rs->recordCount();
        rs->close();
      } else {
        auto rs = c->openRecordset(Utf8(QStringLiteral("SELECT COUNT_BIG(*) FROM ") + QuoteName(name)));
        const auto* n = std::get_if<int64_t>(&rs->field(0).value);
        if (!n) return -1;
        total += *n;
        rs->close();
      }
    }
    c->close();
    return total;
  } catch (const std::exception&) {
    return -1;  // the transfer itself will say what is wrong
  }
}

void WhileResponsive(Env& env, const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  for (;;) {
    env.events().processPendingEvents();
    std::unique_lock<std::mutex> lock(mutex);
    // Wakes at once when the step ends; otherwise about 30 times a second,
    // often enough for a smooth repaint.
    if (ended.wait_for(lock, std::chrono::milliseconds(30), [&] { return done; })) break;
  }
  worker.join();
  if (error) std::rethrow_exception(error);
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
