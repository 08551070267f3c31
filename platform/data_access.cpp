// Connection dispatch: NewConnection() returns a connection that becomes an
// Access engine connection or an ODBC connection when open() sees its string.
#include "platform/data_access.h"

#include <atomic>

#include <algorithm>
#include <cctype>

#include "platform/access/access_connection.h"
#include "platform/forwarding_connection.h"
#include "platform/odbc/odbc_connection.h"

namespace ferrolink::data {

namespace {

// Lowers byte by byte with std::tolower. It backs provider detection and the case-insensitive
// field and column lookups below.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool IsAccessProviderString(const std::string& connection_string) {
  const std::string lower = Lower(connection_string);
  // Only the provider prefix at the start of the string is tested, with no version.
  return lower.rfind("provider=microsoft.ace.oledb", 0) == 0 ||
         lower.rfind("provider=microsoft.jet.oledb", 0) == 0;
}

// Forwards to the back end chosen at open(); closed until then.
class DispatchingConnection final : public ForwardingConnection {
 public:
  void open(const std::string& connection_string) override {
    // A back end that is not closed refuses a second open with 3705. A closed one is replaced by a
    // new back end, so reopening with another string may switch engines.
    if (inner() && inner()->state() != kStateClosed)
      throw DataError("Operation is not allowed when the object is open.", 3705);
    setInner(IsAccessProviderString(connection_string) ? NewAccessConnection() : NewOdbcConnection());
    // The cursor location and mode set on this wrapper before open are copied to the new back end
    // before its own open, which may read them.
    inner()->setCursorLocation(cursorLocation());
    inner()->setMode(mode());
    inner()->open(connection_string);
  }

 protected:
  Connection& target() override {
    // Throws 3704 before the first open and whenever the back end reports itself closed.
    if (!inner() || inner()->state() == kStateClosed)
      throw DataError("Operation is not allowed when the object is closed.", 3704);
    return *inner();
  }
};

}  // namespace

int Recordset::fieldIndex(const std::string& name) const {
  // Both names are lowered and compared in order, so with duplicate names the first field wins.
  const std::string wanted = Lower(name);
  for (int i = 0; i < fieldCount(); ++i)
    if (Lower(field(i).name) == wanted) return i;
  return -1;
}

// The default record set is not updatable. setValue and update reuse addNew's throw, so all three
// fail with the same text and 3251.
void Recordset::addNew() { throw DataError("Current Recordset does not support updating. This may be a limitation of the provider, or of the selected locktype.", 3251); }
void Recordset::setValue(int, const Value&) { addNew(); }
void Recordset::update() { addNew(); }

// Back ends without transactions fail begin, commit and rollback alike through this one throw.
void Connection::beginTransaction() { throw DataError("Transactions are not supported by this connection.", 3251); }
void Connection::commitTransaction() { beginTransaction(); }
void Connection::rollbackTransaction() { beginTransaction(); }
std::unique_ptr<BulkInserter> Connection::bulkInsert(const std::string&, const std::vector<std::string>&) {
  throw DataError("Bulk insert is not supported by this connection.", 3251);
}
std::unique_ptr<BulkInserter> Connection::bulkCopy(const std::string&, const std::vector<std::string>&) {
  throw DataError("Bulk copy is not supported by this connection.", 3251);
}

void Connection::renameObject(const std::string&, const std::string&) {
  throw DataError("Object or provider is not capable of performing requested operation.", 3251);
}

TableSchema Connection::tableSchema(const std::string&) {
  throw DataError("Object or provider is not capable of performing requested operation.", 3251);
}

// The pointer points into `columns` and is valid only while that vector is unchanged. It is null
// when no column matches.
const ColumnSchema* TableSchema::column(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const ColumnSchema& c : columns)
    if (Lower(c.name) == wanted) return &c;
  return nullptr;
}

void Connection::replaceTable(const std::string&, const std::string&) {
  throw DataError("Object or provider is not capable of performing requested operation.", 3251);
}

std::unique_ptr<Connection> NewConnection() { return std::make_unique<DispatchingConnection>(); }

namespace {
// Process-wide values, initialised from the ServerTimeouts defaults so both places start with the
// same numbers.
std::atomic<long> login_timeout{ServerTimeouts{}.login_seconds};
std::atomic<long> query_timeout{ServerTimeouts{}.query_seconds};
}  // namespace

// The two loads are separate, so a concurrent SetServerTimeouts may be seen with only one value
// changed.
ServerTimeouts CurrentServerTimeouts() { return {login_timeout.load(), query_timeout.load()}; }

void SetServerTimeouts(const ServerTimeouts& timeouts) {
  login_timeout = timeouts.login_seconds;
  query_timeout = timeouts.query_seconds;
}

namespace {
// Bulk copy is on until SetBulkCopyEnabled(false) is called.
std::atomic<bool> g_bulk_copy_enabled{true};
}  // namespace
bool BulkCopyEnabled() { return g_bulk_copy_enabled.load(); }
void SetBulkCopyEnabled(bool enabled) { g_bulk_copy_enabled.store(enabled); }

}  // namespace ferrolink::data
