// A fake data-access back end for the transfer and dialog tests: tables held
// in memory, every statement recorded, failures injected by statement text.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/support/test_env.h"

namespace ferrolink::testing {

struct FakeTable {
  std::vector<data::Field> fields;  // values unused
  std::vector<std::vector<data::Value>> rows;
};

// One database as all connections to it see it.
struct FakeDatabase {
  std::map<std::string, FakeTable> tables;
  std::vector<std::string> views;  // listed by the schema as "VIEW"
  // Everything sent, in order: statements as sent, "OPEN <sql>" for record
  // sets, "BEGIN TRANSACTION" / "COMMIT" / "ROLLBACK", "BULK <table>(<cols>)",
  // "FINISH <table>", "CLOSE".
  std::vector<std::string> log;
  // Rows that arrived, per table name, through the bulk path or AddNew/Update.
  std::map<std::string, std::vector<std::vector<data::Value>>> inserted;
  // A statement (or record set text) containing one of these fails with
  // "Fake failure: <statement>".
  std::vector<std::string> fail_when_contains;
  // Fails the n-th bulk row (0-based, over the whole database); -1 = never.
  int fail_bulk_row = -1;
  bool supports_bulk = true;
  std::vector<std::string> connection_strings;
  int open_connections = 0;
  int bulk_rows_seen = 0;

  // Statements of the log that start with `prefix`.
  std::vector<std::string> statementsStartingWith(const std::string& prefix) const;
  bool logged(const std::string& entry) const;
  void addTable(const std::string& name, std::vector<data::Field> fields,
                std::vector<std::vector<data::Value>> rows = {});
};

std::unique_ptr<data::Connection> NewFakeConnection(FakeDatabase& access, FakeDatabase& sql_server);

inline data::Field MakeField(const std::string& name, int16_t type, int64_t size = 0, uint8_t precision = 0,
                             uint8_t scale = 0) {
  data::Field f;
  f.name = name;
  f.type = type;
  f.defined_size = size;
  f.precision = precision;
  f.numeric_scale = scale;
  return f;
}

// An Env whose connections are fakes (or, with use_real_connections, the
// real back ends), dialogs scripted.
class FakeDbEnv final : public Env {
 public:
  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return settings_; }
  SystemShell& shell() override { return shell_; }
  UiEvents& events() override { return events_; }
  QString programFolder() override { return QStringLiteral("/nonexistent/ferrolink"); }
  std::unique_ptr<data::Connection> newConnection() override {
    if (use_real_connections) return data::NewConnection();
    return NewFakeConnection(access, sql_server);
  }
  std::string accessQueryText(const std::string& file, const std::string& query) override {
    if (use_real_connections) return data::ReadAccessQueryText(file, query);
    auto it = queries.find(query);
    if (it == queries.end()) throw data::DataError("Item not found in this collection.", 3265);
    return it->second;
  }

  ScriptedDialogs& script() { return dialogs_; }
  TestEvents& test_events() { return events_; }

  FakeDatabase access, sql_server;
  std::map<std::string, std::string> queries;
  bool use_real_connections = false;

 private:
  ScriptedDialogs dialogs_;
  MemorySettings settings_;
  RecordingShell shell_;
  TestEvents events_;
};

}  // namespace ferrolink::testing
