// A connection that stands in front of another and passes every call on.
//
// Wrappers of a connection (the dispatcher that picks a back end at open,
// the run log's logger) derive from it and override only what they add to.
// Every virtual of Connection is forwarded here, so a virtual added to
// Connection is added in this one place and reaches every wrapper; twice a
// wrapper that forwarded by hand missed a new one, and overwrites failed
// behind it with the base class's refusal. The test of this class calls
// every virtual through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data_access.h"

namespace ferrolink::data {

class ForwardingConnection : public Connection {
 public:
  // `inner` may be empty until setInner(): the connection is closed then.
  explicit ForwardingConnection(std::unique_ptr<Connection> inner = nullptr) : inner_(std::move(inner)) {}

  // The cursor location and mode are kept here too, so a connection set in
  // place later gets them (setInner does not apply them; the owner does).
  void setCursorLocation(int location) override;
  void setMode(int mode) override;
  void open(const std::string& connection_string) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<Recordset> openRecordset(const std::string& sql, int cursor_type, int lock_type) override;
  std::unique_ptr<Recordset> openSchemaTables() override;
  void beginTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  std::unique_ptr<BulkInserter> bulkInsert(const std::string& table, const std::vector<std::string>& columns) override;
  bool offersBulkCopy() override;
  std::unique_ptr<BulkInserter> bulkCopy(const std::string& table, const std::vector<std::string>& columns) override;
  void renameObject(const std::string& old_name, const std::string& new_name) override;
  TableSchema tableSchema(const std::string& table) override;
  void replaceTable(const std::string& source, const std::string& target) override;
  bool isAccess97() override;
  int state() const override;
  void close() override;

 protected:
  // The connection the calls go to. Throws DataError 3704 when there is
  // none; a wrapper may refuse more (a closed one, say).
  virtual Connection& target();
  Connection* inner() const { return inner_.get(); }
  void setInner(std::unique_ptr<Connection> inner) { inner_ = std::move(inner); }

 private:
  std::unique_ptr<Connection> inner_;
};

}  // namespace ferrolink::data
