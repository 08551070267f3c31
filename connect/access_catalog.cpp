// Module `Access` (see access_catalog.h).
#include "connect/access_catalog.h"

#include <exception>

#include "connect/access_connection_string.h"
#include "shell/kit/object_kinds.h"
#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/kit/main_helpers.h"

namespace ferrolink {

namespace {

const QString kTitle = QStringLiteral("Ferrolink");

QString TextOf(const data::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
  return QString();
}

// The TABLE_NAME and TABLE_TYPE columns of a schema record set.
struct SchemaColumns {
  int name = -1;
  int type = -1;
};

SchemaColumns FindSchemaColumns(const data::Recordset& rs) {
  SchemaColumns columns{rs.fieldIndex("TABLE_NAME"), rs.fieldIndex("TABLE_TYPE")};
  if (columns.name < 0 || columns.type < 0)
    throw data::DataError("Item cannot be found in the collection corresponding to the requested name or ordinal.",
                          3265);
  return columns;
}

long ErrorNumberOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const data::DataError& e) {
    return e.number();
  } catch (...) {
    return -2147467259;  // E_FAIL, what ADO reports for a failure without a number of its own
  }
}

}  // namespace

std::optional<std::vector<AccessCatalogEntry>> GetAccessTables(Env& env, const LoginFields& logins,
                                                               const QString& path) {
  if (!FileExists(path)) return std::nullopt;
  try {
    auto connection = env.newConnection();
    connection->open(AccessConnectionString(logins.accessSource()).toStdString());
    auto rs = connection->openSchemaTables();
    const SchemaColumns columns = FindSchemaColumns(*rs);
    std::vector<AccessCatalogEntry> entries;
    while (!rs->eof()) {
      // Exact, case-sensitive: system tables, links and anything else the
      // engine reports under another type stay out of the list.
      const QString type = TextOf(rs->field(columns.type).value);
      if (type == kKindTable || type == kKindView)
        entries.push_back({TextOf(rs->field(columns.name).value), type});
      rs->moveNext();
    }
    rs->close();
    connection->close();
    return entries;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    env.dialogs().message(DescribeException(error) + QStringLiteral(" (Error Number = ") +
                              QString::number(ErrorNumberOf(error)) + QStringLiteral(")"),
                          kTitle, MessageIcon::None);
    return std::nullopt;
  }
}

void AddTablesToAccessListbox(Env& env, const LoginFields& logins, QListWidget* list1, const QString& path) {
  // One report number per step of the procedure: 100 read the catalog,
  // 102 the test for no result and its message, 104 the refill.
  ErrorTrap trap(env, QStringLiteral("Access.AddTablesToAccessListbox"));
  std::optional<std::vector<AccessCatalogEntry>> entries;
  trap.step(100, [&] { entries = GetAccessTables(env, logins, path); });
  if (trap.test(102, [&] { return !entries.has_value(); })) {
    trap.step(102, [&] { env.dialogs().message(QStringLiteral("Unable to access the database"), kTitle,
                                               MessageIcon::None); });
    return;
  }
  trap.step(104, [&] {
    list1->clear();
    for (const AccessCatalogEntry& entry : *entries) {
      env.events().processPendingEvents();
      AppendEntry(list1, entry.name, entry.kind);
    }
  });
}

bool AccessTableExists(Env& env, const LoginFields& logins, const QString& path, const QString& /*password*/,
                       const QString& name) {
  if (!FileExists(path)) return false;
  auto connection = env.newConnection();
  connection->open(AccessConnectionString(logins.accessSource()).toStdString());
  auto rs = connection->openSchemaTables();
  const SchemaColumns columns = FindSchemaColumns(*rs);
  const QString wanted = name.toUpper();
  bool found = false;
  for (; !rs->eof(); rs->moveNext()) {
    if (TextOf(rs->field(columns.type).value) == kKindTable &&
        TextOf(rs->field(columns.name).value).toUpper() == wanted)
      found = true;
  }
  rs->close();
  connection->close();
  return found;
}

}  // namespace ferrolink
