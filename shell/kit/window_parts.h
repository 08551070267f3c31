// What a procedure of the transfer window works with: the platform, the
// current logins, the two lists, the progress bar and the customization
// boxes. Form2 hands these to the transfers and the delete/rename actions;
// tests and the headless command line build their own.
#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QWidget>

#include "shell/kit/customization_handover.h"
#include "shell/kit/logins.h"
#include "platform/env.h"

namespace ferrolink {

struct WindowParts {
  Env& env;
  const LoginFields& logins;
  QWidget* window = nullptr;          // for the busy pointer and as dialog parent
  QListWidget* list1 = nullptr;       // Access tables & queries (kinds: connect/object_kinds.h)
  QListWidget* list2 = nullptr;       // SQL Server tables & views
  QProgressBar* progress = nullptr;   // ProgressBar1
  QCheckBox* check15 = nullptr;       // "Send with data type customization" toward SQL Server
  QCheckBox* check16 = nullptr;       // "Send with data type customization" toward Access
  Customizer customize;               // shows the customization dialog (windows only)
};

}  // namespace ferrolink
