// What a procedure of the transfer window works with: the platform, the
// current logins, the two object lists, a progress callback and the two
// customization options, all plain data. Form2 binds them to its controls
// and hands them to the transfers and the delete/rename actions; tests and
// the headless command line build their own without any widget.
#pragma once

#include <functional>

#include "shell/kit/customization_handover.h"
#include "shell/kit/logins.h"
#include "shell/kit/object_list.h"
#include "platform/env.h"

class QWidget;

namespace ferrolink {

class TransferMonitor;  // transfer/progress.h

// Where a transfer reports how far it is: percent 0..100 (ProgressBar1).
using ProgressCallback = std::function<void(int percent)>;

struct WindowParts {
  Env& env;
  const LoginFields& logins;
  QWidget* window = nullptr;     // for the busy pointer and as dialog parent; none without a window
  ObjectList* list1 = nullptr;   // List1: Access tables & queries
  ObjectList* list2 = nullptr;   // List2: SQL Server tables & views
  ProgressCallback progress{};   // ProgressBar1
  bool check15 = false;          // Check15: "Send with data type customization" toward SQL Server
  bool check16 = false;          // Check16: "Send with data type customization" toward Access
  // Queries go to SQL Server as views translated from Access SQL into
  // T-SQL; off, their Access SQL is sent unchanged.
  bool translate_queries = true;
  // Primary keys, indexes, required columns, AutoNumber/IDENTITY and the
  // relationships between the tables of one click travel with the tables;
  // off, tables go as columns and rows only.
  bool keep_keys = true;
  Customizer customize{};        // shows the customization dialog (windows only)
  TransferMonitor* monitor = nullptr;  // figures, rate and cancel of a transfer; none: not watched
};

}  // namespace ferrolink
