// Shared bits of the window suites: an Env whose Access engine check passes
// without touching a file, and a few probes.
#pragma once

#include <QListWidget>
#include <QStringList>

#include "platform/data_access.h"
#include "tests/support/test_env.h"

namespace ferrolink::testing {

// A connection whose open() answers like an engine that finds no file, so
// the start-up's engine check stays silent.
class EngineAnswersConnection final : public data::Connection {
 public:
  void open(const std::string&) override { throw data::DataError("Could not find file.", -2147467259); }
  void execute(const std::string&) override {}
  std::unique_ptr<data::Recordset> openRecordset(const std::string&, int, int) override { return nullptr; }
  std::unique_ptr<data::Recordset> openSchemaTables() override { return nullptr; }
  int state() const override { return data::kStateClosed; }
  void close() override {}
};

inline void QuietEngine(TestEnv& env) {
  env.connection_factory = [] { return std::make_unique<EngineAnswersConnection>(); };
}

inline QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

inline QStringList SelectedItems(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text();
  return out;
}

}  // namespace ferrolink::testing
