// What both transfers share beyond the statements: text conversion at the
// data-access seam, the connection strings, and the progress bar that moves
// without slowing the copy. (The transfer window's operation gate keeps a
// second operation from starting in the middle of a transfer.)
//
// Transfer engine; used by access_to_sqlserver and sqlserver_to_access.
#pragma once

#include <QCheckBox>
#include <QProgressBar>
#include <QString>
#include <cstdint>
#include <string>

#include "connect/access_connection_string.h"
#include "connect/logins.h"
#include "connect/sqlserver_connection.h"
#include "platform/env.h"
#include "transfer/window_parts.h"


namespace ferrolink {

inline std::string Utf8(const QString& text) { return text.toStdString(); }
inline std::string Utf8(const std::string& text) { return text; }
inline QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

inline std::string AccessConnectionText(const LoginFields& logins) {
  return Utf8(AccessConnectionString(logins.accessSource()));
}

inline std::string SqlServerConnectionText(const LoginFields& logins) {
  return Utf8(SqlServerConnectionString(logins.sqlServerLogin()));
}

inline bool IsTicked(const QCheckBox* box) { return box && box->isChecked(); }

// Moves ProgressBar1 to (r + 1) / n * 100 and lets the window repaint. The
// bar is set only when its value changes and pending events run every
// kRowsPerPump rows, so a million-row table is not slowed by the window.
class ProgressMeter {
 public:
  static constexpr int64_t kRowsPerPump = 256;
  ProgressMeter(Env& env, QProgressBar* bar, int64_t row_count);
  // Before row r (0-based) is copied.
  void beforeRow(int64_t r);
  void reset();

 private:
  Env& env_;
  QProgressBar* bar_;
  int64_t count_;
  int shown_ = -1;
};


}  // namespace ferrolink
