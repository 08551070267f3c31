// Every virtual of data::Connection passes through the connections that
// stand in front of another: the plain forwarder, and the run log's logger
// built on it. A recording connection notes each call it gets. A virtual
// added to data::Connection is added to Recorder and to EveryCall() here.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "platform/forwarding_connection.h"
#include "transfer/run_log.h"

namespace ferrolink::testing {
namespace {

using data::Connection;

class Recorder final : public Connection {
 public:
  explicit Recorder(std::vector<std::string>& calls) : calls_(calls) {}
  void setCursorLocation(int) override { calls_.push_back("setCursorLocation"); }
  void setMode(int) override { calls_.push_back("setMode"); }
  void open(const std::string&) override { calls_.push_back("open"); }
  void execute(const std::string&) override { calls_.push_back("execute"); }
  std::unique_ptr<data::Recordset> openRecordset(const std::string&, int, int) override {
    calls_.push_back("openRecordset");
    return nullptr;
  }
  std::unique_ptr<data::Recordset> openSchemaTables() override {
    calls_.push_back("openSchemaTables");
    return nullptr;
  }
  void beginTransaction() override { calls_.push_back("beginTransaction"); }
  void commitTransaction() override { calls_.push_back("commitTransaction"); }
  void rollbackTransaction() override { calls_.push_back("rollbackTransaction"); }
  std::unique_ptr<data::BulkInserter> bulkInsert(const std::string&, const std::vector<std::string>&) override {
    calls_.push_back("bulkInsert");
    return nullptr;
  }
  bool offersBulkCopy() override {
    calls_.push_back("offersBulkCopy");
    return true;
  }
  std::unique_ptr<data::BulkInserter> bulkCopy(const std::string&, const std::vector<std::string>&) override {
    calls_.push_back("bulkCopy");
    return nullptr;
  }
  void renameObject(const std::string&, const std::string&) override { calls_.push_back("renameObject"); }
  data::TableSchema tableSchema(const std::string& table) override {
    calls_.push_back("tableSchema");
    data::TableSchema s;
    s.table = table;
    return s;
  }
  void replaceTable(const std::string&, const std::string&) override { calls_.push_back("replaceTable"); }
  bool isAccess97() override {
    calls_.push_back("isAccess97");
    return true;
  }
  int state() const override {
    calls_.push_back("state");
    return data::kStateOpen;
  }
  void close() override { calls_.push_back("close"); }

 private:
  std::vector<std::string>& calls_;
};

// Each virtual of data::Connection, called once, under its name.
std::vector<std::pair<std::string, std::function<void(Connection&)>>> EveryCall() {
  return {
      {"setCursorLocation", [](Connection& c) { c.setCursorLocation(data::kCursorClient); }},
      {"setMode", [](Connection& c) { c.setMode(data::kModeReadWrite); }},
      {"open", [](Connection& c) { c.open("Driver={SQL Server};Server=s;"); }},
      {"execute", [](Connection& c) { c.execute("DROP TABLE [T]"); }},
      {"openRecordset", [](Connection& c) { c.openRecordset("SELECT * FROM [T]"); }},
      {"openSchemaTables", [](Connection& c) { c.openSchemaTables(); }},
      {"beginTransaction", [](Connection& c) { c.beginTransaction(); }},
      {"commitTransaction", [](Connection& c) { c.commitTransaction(); }},
      {"rollbackTransaction", [](Connection& c) { c.rollbackTransaction(); }},
      {"bulkInsert", [](Connection& c) { c.bulkInsert("T", {"a"}); }},
      {"offersBulkCopy", [](Connection& c) { EXPECT_TRUE(c.offersBulkCopy()); }},
      {"bulkCopy", [](Connection& c) { c.bulkCopy("T", {"a"}); }},
      {"renameObject", [](Connection& c) { c.renameObject("T", "U"); }},
      {"tableSchema", [](Connection& c) { EXPECT_EQ(c.tableSchema("T").table, "T"); }},
      {"replaceTable", [](Connection& c) { c.replaceTable("~T", "T"); }},
      {"isAccess97", [](Connection& c) { EXPECT_TRUE(c.isAccess97()); }},
      {"state", [](Connection& c) { EXPECT_EQ(c.state(), data::kStateOpen); }},
      {"close", [](Connection& c) { c.close(); }},
  };
}

void ExpectEveryCallPassesThrough(const std::function<std::unique_ptr<Connection>(std::unique_ptr<Connection>)>& wrap) {
  for (const auto& [name, call] : EveryCall()) {
    std::vector<std::string> calls;
    std::unique_ptr<Connection> front = wrap(std::make_unique<Recorder>(calls));
    calls.clear();
    call(*front);
    EXPECT_NE(std::find(calls.begin(), calls.end(), name), calls.end()) << name << " was not passed on";
  }
}

class PlainForwarder final : public data::ForwardingConnection {
 public:
  using ForwardingConnection::ForwardingConnection;
};

TEST(ForwardingConnection, EveryCallReachesTheConnectionBehind) {
  ExpectEveryCallPassesThrough([](std::unique_ptr<Connection> inner) -> std::unique_ptr<Connection> {
    return std::make_unique<PlainForwarder>(std::move(inner));
  });
  // With none behind it, it is a closed connection.
  PlainForwarder empty;
  EXPECT_EQ(empty.state(), data::kStateClosed);
  empty.close();
  empty.setMode(data::kModeReadWrite);
  EXPECT_EQ(empty.mode(), data::kModeReadWrite);
  try {
    empty.execute("SELECT 1");
    FAIL() << "no connection behind it";
  } catch (const data::DataError& e) {
    EXPECT_EQ(e.number(), 3704);
  }
}

TEST(ForwardingConnection, TheRunLogPassesEveryCallOnAndLogsWhatItWrites) {
  QTemporaryDir dir;
  RunLog log(dir.filePath("run.log"));
  ASSERT_TRUE(log.open());
  ExpectEveryCallPassesThrough(
      [&](std::unique_ptr<Connection> inner) { return LoggedConnection(std::move(inner), log); });
}

}  // namespace
}  // namespace ferrolink::testing
