// Env: everything through which the program reaches the platform, in one
// place. Windows and procedures take an Env& and use nothing else; tests pass
// an Env whose dialogs are scripted and whose settings live in a temp folder.
#pragma once

#include <QString>
#include <memory>

#include "platform/data_access.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/system_shell.h"
#include "platform/ui_events.h"

namespace ferrolink {

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  virtual Dialogs& dialogs() = 0;
  virtual SettingsStore& settings() = 0;
  virtual SystemShell& shell() = 0;
  virtual UiEvents& events() = 0;
  // A new, closed connection (ADODB.Connection).
  virtual std::unique_ptr<data::Connection> newConnection() { return data::NewConnection(); }
  // The stored SQL text of an Access query, read by path alone.
  virtual std::string accessQueryText(const std::string& file, const std::string& query) {
    return data::ReadAccessQueryText(file, query);
  }
  // The folder that holds the executable, without a trailing separator.
  virtual QString programFolder() = 0;
};

// The real platform: Qt dialogs, QSettings, QDesktopServices. Lives as long
// as the process.
Env& DefaultEnv();

}  // namespace ferrolink
