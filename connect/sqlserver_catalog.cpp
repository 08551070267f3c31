// Module `MSSQL`, the SQL Server catalog (see the header).
#include "connect/sqlserver_catalog.h"

#include <memory>
#include <optional>

#include "shell/kit/object_kinds.h"
#include "connect/sqlserver_connection.h"
#include "platform/env.h"
#include "shell/kit/error_report.h"

namespace ferrolink {

namespace {

// The text of a schema field of the current row; nullopt for the database
// null, which equals no text.
std::optional<QString> FieldText(data::Recordset& rs, const char* name) {
  const int i = rs.fieldIndex(name);
  if (i < 0)
    throw data::DataError("Item cannot be found in the collection corresponding to the requested name or ordinal.",
                          3265);
  const data::Value& v = rs.field(i).value;
  if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
  return std::nullopt;
}

bool FieldEquals(data::Recordset& rs, const char* name, const QString& wanted) {
  const auto text = FieldText(rs, name);
  return text && *text == wanted;
}

bool IsUserSchema(data::Recordset& rs) {
  const auto schema = FieldText(rs, "TABLE_SCHEMA");
  if (!schema) return false;
  const QString upper = schema->toUpper();
  return upper != QStringLiteral("SYS") && upper != QStringLiteral("INFORMATION_SCHEMA");
}

data::Recordset& Live(const std::unique_ptr<data::Recordset>& rs) {
  if (!rs) throw data::DataError("Object variable or With block variable not set", 91);
  return *rs;
}

data::Connection& Live(const std::unique_ptr<data::Connection>& c) {
  if (!c) throw data::DataError("Object variable or With block variable not set", 91);
  return *c;
}

}  // namespace

void AddTablesToMSSQLListbox(Env& env, const LoginFields& fields, ObjectList* list2) {
  ErrorTrap trap(env, QStringLiteral("MSSQL.AddTablesToMSSQLListbox"));
  std::unique_ptr<data::Connection> connection;
  std::unique_ptr<data::Recordset> rs;
  int added = -1;

  trap.step(100, [&] { connection = env.newConnection(); });
  // 102: the record set object is the one OpenSchema returns at 112.
  trap.step(102, [&] {});
  const SqlServerLogin login = fields.sqlServerLogin();
  if (trap.test(104, [&] { return login.local; }))
    trap.step(106, [&] { Live(connection).open(SqlServerConnectionString(login).toStdString()); });
  else
    trap.step(108, [&] { Live(connection).open(SqlServerConnectionString(login).toStdString()); });
  // 110: the kinds ride on the list's entries, so the new, empty
  // SqlServerKinds comes with the cleared list at 114.
  trap.step(110, [&] {});
  trap.step(112, [&] { rs = Live(connection).openSchemaTables(); });
  trap.step(114, [&] { list2->clear(); });
  // A record set that could not be read ends the loop at its test.
  while (trap.loopTest(116, [&] { return !Live(rs).eof(); })) {
    if (trap.test(118, [&] { return FieldEquals(Live(rs), "TABLE_TYPE", kKindTable); })) {
      trap.step(120, [&] { env.events().processPendingEvents(); });
      if (trap.test(122, [&] { return IsUserSchema(Live(rs)); })) {
        added = -1;
        trap.step(124, [&] {
          added = AppendEntry(list2, FieldText(Live(rs), "TABLE_NAME").value_or(QString()), QString(),
                              FieldText(Live(rs), "TABLE_SCHEMA").value_or(QString()));
        });
        trap.step(126, [&] {
          if (added < 0) throw data::DataError("Subscript out of range", 9);
          list2->setKind(added, kKindTable);
        });
      }
    } else if (trap.test(128, [&] { return FieldEquals(Live(rs), "TABLE_TYPE", kKindView); })) {
      if (trap.test(130, [&] { return IsUserSchema(Live(rs)); })) {
        added = -1;
        trap.step(132, [&] {
          added = AppendEntry(list2, FieldText(Live(rs), "TABLE_NAME").value_or(QString()), QString(),
                              FieldText(Live(rs), "TABLE_SCHEMA").value_or(QString()));
        });
        trap.step(134, [&] {
          if (added < 0) throw data::DataError("Subscript out of range", 9);
          list2->setKind(added, kKindView);
        });
      }
    }
    trap.step(136, [&] { Live(rs).moveNext(); });
  }
  trap.step(138, [&] { Live(rs).close(); });
  trap.step(140, [&] { rs.reset(); });
  trap.step(142, [&] { Live(connection).close(); });
  trap.step(144, [&] { connection.reset(); });
}

}  // namespace ferrolink
