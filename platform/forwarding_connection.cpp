// A connection that passes every call on (see the header).
#include "platform/forwarding_connection.h"

namespace ferrolink::data {

void ForwardingConnection::setCursorLocation(int location) {
  Connection::setCursorLocation(location);
  if (inner_) inner_->setCursorLocation(location);
}
void ForwardingConnection::setMode(int mode) {
  Connection::setMode(mode);
  if (inner_) inner_->setMode(mode);
}
void ForwardingConnection::open(const std::string& connection_string) { target().open(connection_string); }
void ForwardingConnection::execute(const std::string& sql) { target().execute(sql); }
std::unique_ptr<Recordset> ForwardingConnection::openRecordset(const std::string& sql, int cursor_type, int lock_type) {
  return target().openRecordset(sql, cursor_type, lock_type);
}
std::unique_ptr<Recordset> ForwardingConnection::openSchemaTables() { return target().openSchemaTables(); }
void ForwardingConnection::beginTransaction() { target().beginTransaction(); }
void ForwardingConnection::commitTransaction() { target().commitTransaction(); }
void ForwardingConnection::rollbackTransaction() { target().rollbackTransaction(); }
std::unique_ptr<BulkInserter> ForwardingConnection::bulkInsert(const std::string& table,
                                                               const std::vector<std::string>& columns) {
  return target().bulkInsert(table, columns);
}
bool ForwardingConnection::offersBulkCopy() { return target().offersBulkCopy(); }
std::unique_ptr<BulkInserter> ForwardingConnection::bulkCopy(const std::string& table,
                                                             const std::vector<std::string>& columns) {
  return target().bulkCopy(table, columns);
}
void ForwardingConnection::renameObject(const std::string& old_name, const std::string& new_name) {
  target().renameObject(old_name, new_name);
}
TableSchema ForwardingConnection::tableSchema(const std::string& table) { return target().tableSchema(table); }
void ForwardingConnection::replaceTable(const std::string& source, const std::string& target_table) {
  target().replaceTable(source, target_table);
}
bool ForwardingConnection::isAccess97() { return target().isAccess97(); }
int ForwardingConnection::state() const { return inner_ ? inner_->state() : kStateClosed; }
void ForwardingConnection::close() {
  if (inner_) inner_->close();
}

Connection& ForwardingConnection::target() {
  if (!inner_) throw DataError("Operation is not allowed when the object is closed.", 3704);
  return *inner_;
}

}  // namespace ferrolink::data
