// What both transfers share beyond the statements: the one customization
// hand-over and the progress that moves without slowing the copy. (The
// transfer window's operation gate keeps a second operation from starting
// in the middle of a transfer.)
//
// Transfer engine; used by access_to_sqlserver and sqlserver_to_access.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "connect/connection_text.h"
#include "shell/kit/logins.h"
#include "shell/kit/utf8_text.h"
#include "platform/env.h"
#include "shell/kit/customization_handover.h"
#include "shell/kit/window_parts.h"


namespace ferrolink {

class TransferMonitor;

// The one customization hand-over of both transfers: sets
// CustomizationCancelled, hands the dialog the direction ("MSSQL" or
// "ACCESS"), the table (with its SQL Server schema when that is not dbo),
// the opening of its CREATE TABLE and two empty name lists, and returns what
// came back. Without a customizer (no window) the
// flag stays set, as after "Cancel".
CustomizationHandOver RunCustomization(const Customizer& customize, const QString& type, const QString& table,
                                       const QString& opening, const QString& schema = QString());

// Moves ProgressBar1 to (r + 1) / n * 100 and lets the window repaint. The
// bar is set only when its value changes and pending events run every
// kRowsPerPump rows, so a million-row table is not slowed by the window.
// With a monitor, each row is counted there too, and a cancel requested
// meanwhile throws TransferCancelled before the row is copied.
class ProgressMeter {
 public:
  static constexpr int64_t kRowsPerPump = 256;
  ProgressMeter(Env& env, ProgressCallback bar, int64_t row_count, TransferMonitor* monitor = nullptr);
  // Before row r (0-based) is copied.
  void beforeRow(int64_t r);
  void reset();

 private:
  Env& env_;
  ProgressCallback bar_;
  int64_t count_;
  int shown_ = -1;
  TransferMonitor* monitor_;
};

// The rows of the selected tables of `source` together (queries and
// views of the Access side send no rows), counted before the copy so that
// progress can tell the time left for the whole selection; -1 when they
// cannot be counted. Opens and closes a connection of its own.
int64_t CountSelectedRows(Env& env, const LoginFields& logins, bool from_access, const ObjectList& source);

// Runs `work`, one long step that cannot report progress of its own (a
// statement the server takes long over, the last portion of a bulk load, a
// final transaction, a checksum read), on a thread of its own, while this
// thread keeps the window's events running (repaint, moving the window, the
// Cancel button) until it ends. Whatever `work` throws is thrown here.
// `work` may only use data-access objects that nothing else uses meanwhile:
// no dialogs, no widgets. A cancel requested meanwhile takes effect when
// the step is over, at the caller's next boundary.
void WhileResponsive(Env& env, const std::function<void()>& work);

// The parts' monitor, or one that watches nothing (so the transfers need
// not test for it).
TransferMonitor& MonitorOf(const WindowParts& parts);


}  // namespace ferrolink
