// The system shell: opening an address or a file in the desktop's default
// application, never waiting for it.
#pragma once

#include <QString>

namespace ferrolink {

class SystemShell {
 public:
  SystemShell() = default;
  SystemShell(const SystemShell&) = delete;
  SystemShell& operator=(const SystemShell&) = delete;
  virtual ~SystemShell() = default;

  // Starts the default application for `target` (an URL or a file path) and
  // returns at once. Throws std::runtime_error when it cannot be started.
  virtual void open(const QString& target) = 0;
};

}  // namespace ferrolink
