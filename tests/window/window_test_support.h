// Shared bits of the window suites: an Env whose Access engine check passes
// without touching a file.
#pragma once

#include "platform/data_access.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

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

}  // namespace ferrolink::testing
