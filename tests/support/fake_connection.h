// A fake database behind the data-access seam, for tests of procedures that
// send statements: every connection of one FakeDatabase records what it was
// asked to do, and fails on demand with the text a test chooses.
//
//   testing::FakeDataEnv env;
//   env.db.schema = {{"Orders", "TABLE"}, {"Totals", "VIEW"}};
//   env.db.failStatementsContaining("[Orders]", "Could not lock table 'Orders'.");
//   ... run the procedure ...
//   EXPECT_EQ(env.db.statements, ...);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_access.h"
#include "platform/env.h"
#include "tests/support/test_env.h"

namespace ferrolink::testing {

// One row of the fake schema (OpenSchema adSchemaTables).
struct FakeSchemaRow {
  std::string name;
  std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE", "LINK" ...
};

// How a connection was opened.
struct FakeOpen {
  std::string connection_string;
  int cursor_location = 0;
  int mode = 0;
};

class FakeDatabase {
 public:
  // What happened, in order.
  std::vector<FakeOpen> opens;            // every open() call, also failed ones
  std::vector<std::string> statements;    // every execute() that reached the database
  int connections_created = 0;
  int connections_closed = 0;             // explicit close() calls
  int schema_reads = 0;

  // What the database holds and how it fails.
  std::vector<FakeSchemaRow> schema;
  std::optional<data::DataError> open_error;    // open() throws this
  std::optional<data::DataError> schema_error;  // openSchemaTables() throws this
  // Returns an error text for a statement that must fail (the statement is
  // still recorded); nullopt lets it pass.
  std::function<std::optional<std::string>(const std::string& sql)> fail_execute;
  // Runs after a statement passed, e.g. to change `schema`.
  std::function<void(const std::string& sql)> on_execute;

  // Fails every statement that contains `needle`, with `message`.
  void failStatementsContaining(std::string needle, std::string message);

  std::unique_ptr<data::Connection> newConnection();
};

// An Env whose connections all reach `db`; dialogs, settings, shell and
// events are those of a TestEnv.
class FakeDataEnv final : public Env {
 public:
  Dialogs& dialogs() override { return base.dialogs(); }
  SettingsStore& settings() override { return base.settings(); }
  SystemShell& shell() override { return base.shell(); }
  UiEvents& events() override { return base.events(); }
  QString programFolder() override { return base.programFolder(); }
  std::unique_ptr<data::Connection> newConnection() override { return db.newConnection(); }

  ScriptedDialogs& script() { return base.script(); }
  TestEvents& test_events() { return base.test_events(); }

  TestEnv base;
  FakeDatabase db;
};

}  // namespace ferrolink::testing
