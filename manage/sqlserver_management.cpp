// Deleting and renaming on the SQL Server side (see sqlserver_management.h).
//
// Both clicks are written as their numbered steps (the numbers the error
// report quotes); each step runs under Form2's trap, which reports a failure
// and goes on with the next step.
#include "manage/sqlserver_management.h"

#include <memory>

#include "shell/kit/object_kinds.h"
#include "connect/sqlserver_connection.h"
#include "platform/env.h"
#include "manage/procedure_support.h"
#include "shell/kit/error_report.h"
#include "shell/kit/sql_text.h"

namespace ferrolink {

namespace {

const QString kTitle = QStringLiteral("Ferrolink");

// An nvarchar literal, so that names outside the server's code page survive.
QString UnicodeLiteral(const QString& text) { return QStringLiteral("N'") + QuoteLiteral(text) + QStringLiteral("'"); }

using manage::Live;
using manage::SelectedCount;

// Steps 100 to 110, shared by both clicks: the connection, the busy pointer,
// and the open in the form that "Local Connection" asks for.
std::unique_ptr<data::Connection> OpenSteps(const WindowParts& parts, ErrorTrap& trap) {
  Env& env = parts.env;
  std::unique_ptr<data::Connection> connection;
  trap.step(100, [&] { connection = env.newConnection(); });
  trap.step(102, [&] { env.events().setBusy(parts.window, true); });
  trap.step(104, [&] { env.events().processPendingEvents(); });
  // The builder itself picks the form from the login's Local Connection
  // flag; the test stays here as its own step so that the report numbers
  // of the two opens are kept.
  const SqlServerLogin login = parts.logins.sqlServerLogin();
  if (trap.test(106, [&] { return login.local; }))
    trap.step(108, [&] { Live(connection).open(SqlServerConnectionString(login).toStdString()); });
  else
    trap.step(110, [&] { Live(connection).open(SqlServerConnectionString(login).toStdString()); });
  return connection;
}

// "Cannot drop the table 'X', because it does not exist or you do not have
// permission."
constexpr long kNoSuchObject = 3701;

// True when the database has no object of that name: OBJECT_ID answers
// Null. Any failure of the question counts as "still there".
bool ObjectIsGone(data::Connection& connection, const ObjectEntry& entry) {
  try {
    auto rs = connection.openRecordset(
        (QStringLiteral("SELECT OBJECT_ID(") + UnicodeLiteral(SqlServerObjectName(entry)) + QStringLiteral(")"))
            .toStdString());
    return !rs->eof() && data::IsNull(rs->field(0).value);
  } catch (const data::DataError&) {
    return false;
  }
}

// The new name typed for `entry`: without the "schema." of the entry's own
// schema when the answer begins with it.
QString NameWithinSchema(const ObjectEntry& entry, const QString& answer) {
  const QString prefix = entry.schema + QLatin1Char('.');
  if (!entry.inDefaultSchema() && answer.startsWith(prefix, Qt::CaseInsensitive)) return answer.mid(prefix.size());
  return answer;
}

}  // namespace

QString SqlServerDropStatement(const QString& kind, const QString& name, const QString& schema) {
  return (kind == kKindView ? QStringLiteral("DROP VIEW ") : QStringLiteral("DROP TABLE ")) +
         SqlServerObjectName(ObjectEntry{name, kind, schema});
}

QString SqlServerRenameStatement(const QString& old_name, const QString& new_name, const QString& schema) {
  // sp_rename parses its first argument as a (possibly qualified) object
  // name, so the old name goes in brackets, with its schema; the second is
  // the new name alone, taken literally (the object stays in its schema).
  return QStringLiteral("sp_rename ") + UnicodeLiteral(SqlServerObjectName(ObjectEntry{old_name, {}, schema})) +
         QStringLiteral(", ") + UnicodeLiteral(new_name);
}

void DeleteSqlServerObjects(const WindowParts& parts) {
  Env& env = parts.env;
  ObjectList* list = parts.list2;
  ErrorTrap trap(env, QStringLiteral("Form2.PushButton5_Click"));
  const std::unique_ptr<data::Connection> connection = OpenSteps(parts, trap);

  if (trap.test(112, [&] { return list->currentRow() != -1; })) {
    // Bottom up, so that a removal does not shift the entries still to visit.
    for (int i = list->count() - 1; trap.loopTest(114, [&] { return i >= 0; });) {
      if (trap.test(116, [&] { return list->isSelected(i); })) {
        bool dropped = false, missing = false;
        const ObjectEntry entry = list->at(i);
        // The drop; a refusal is reported by the trap, and remembered when
        // the server says the object does not exist.
        auto drop = [&](const QString& kind) {
          try {
            Live(connection).execute(SqlServerDropStatement(kind, entry.name, entry.schema).toStdString());
            dropped = true;
          } catch (const data::DataError& e) {
            missing = e.number() == kNoSuchObject;
            throw;
          }
        };
        if (trap.test(118, [&] { return EntryKind(list, i) == kKindView; }))
          trap.step(120, [&] { drop(kKindView); });
        else
          trap.step(122, [&] { drop(kKindTable); });
        // A drop the server refused leaves its entry while the object is
        // still there; an entry whose object is gone (dropped elsewhere)
        // leaves the list, or no click could ever remove it.
        if (!dropped && missing && connection && ObjectIsGone(*connection, entry)) dropped = true;
        if (dropped) trap.step(124, [&] { list->removeAt(i); });
      }
      trap.step(126, [&] { --i; });
    }
  } else {
    trap.step(128, [&] { env.dialogs().message(QStringLiteral("Please select a table"), kTitle, MessageIcon::None); });
  }
  trap.step(130, [&] { env.events().setBusy(parts.window, false); });
}

void RenameSqlServerObject(const WindowParts& parts) {
  Env& env = parts.env;
  ObjectList* list = parts.list2;
  ErrorTrap trap(env, QStringLiteral("Form2.PushButton7_Click"));
  const std::unique_ptr<data::Connection> connection = OpenSteps(parts, trap);

  if (trap.test(112, [&] { return list->currentRow() != -1; })) {
    if (trap.test(114, [&] { return SelectedCount(list) == 1; })) {
      for (int i = list->count() - 1; trap.loopTest(116, [&] { return i >= 0; });) {
        if (trap.test(118, [&] { return list->isSelected(i); })) {
          QString old_name, answer;
          ObjectEntry entry;
          trap.step(120, [&] {
            entry = list->at(i);
            old_name = entry.text();
          });
          trap.step(122, [&] {
            answer = env.dialogs().inputBox(QStringLiteral("Enter new name of ") + old_name + QStringLiteral(":"),
                                            kTitle, old_name);
          });
          // An object outside dbo keeps its schema: its name is offered as
          // "schema.name", and that prefix typed back names the same schema.
          const QString new_name = NameWithinSchema(entry, answer);
          // The same name again (or no name) renames nothing: sp_rename would
          // refuse it as a name already in use.
          if (trap.test(124, [&] { return !new_name.isEmpty() && new_name != entry.name; })) {
            bool renamed = false;
            trap.step(126, [&] {
              Live(connection).execute(SqlServerRenameStatement(entry.name, new_name, entry.schema).toStdString());
              renamed = true;
            });
            // A rename the server refused leaves the entry under its old name.
            if (renamed) {
              QString kind;
              trap.step(128, [&] {
                kind = EntryKind(list, i);
                list->removeAt(i);
              });
              trap.step(130, [&] { AppendEntry(list, new_name, kind, entry.schema); });
              // The first entry becomes current without being selected, so
              // the walk does not offer it for renaming in the same click.
              trap.step(132, [&] {
                if (list->count() > 0) list->setCurrentRow(0);
              });
            }
          }
        }
        trap.step(134, [&] { --i; });
      }
    } else {
      trap.step(136, [&] {
        env.dialogs().message(QStringLiteral("Please select just one table to rename."), kTitle, MessageIcon::None);
      });
    }
  } else {
    trap.step(138, [&] {
      env.dialogs().message(QStringLiteral("Please select a table to rename."), kTitle, MessageIcon::None);
    });
  }
  trap.step(140, [&] { env.events().setBusy(parts.window, false); });
}

}  // namespace ferrolink
