// Deleting and renaming on the Access side (see access_management.h).
//
// The two click procedures are written as their numbered steps; each step
// runs under the error trap of Form2, which reports a failure and goes on.
// Report numbers: one per step of the procedure, shared by the actions that
// make up that step.
#include "manage/access_management.h"

#include <memory>

#include "connect/access_catalog.h"
#include "connect/access_connection_string.h"
#include "shell/kit/object_kinds.h"
#include "platform/env.h"
#include "manage/procedure_support.h"
#include "shell/kit/access_names.h"
#include "shell/kit/error_report.h"

namespace ferrolink {

namespace {

const QString kTitle = QStringLiteral("Ferrolink");

std::string Utf8(const QString& text) { return text.toStdString(); }

// A name between backquotes. Access SQL has no escape for a backquote inside
// a quoted name, and Access does not allow one in object names, so such a
// name is refused before any statement is composed from it.
QString Backquoted(const QString& name) {
  if (name.contains(QLatin1Char('`')))
    throw data::DataError(Utf8(QStringLiteral("'") + name +
                               QStringLiteral("' is not a valid name. Make sure that it does not include invalid "
                                              "characters or punctuation and that it is not too long.")),
                          3125);
  return QStringLiteral("`") + name + QStringLiteral("`");
}

using manage::Live;
using manage::SelectedCount;

// Brings List1 in line with what a rename did to the database.
// `entry` is the row of the renamed entry (-1: none).
void FollowRename(ObjectList* list, int entry, const QString& new_name, const QString& kind,
                  const AccessRenameProgress& progress) {
  if (progress.dropped_existing) {
    // The overwritten table is gone: its entry must not stay behind, where a
    // later delete of it would drop the renamed table instead.
    for (int i = list->count() - 1; i >= 0; --i) {
      if (i != entry && EntryKind(list, i) == kKindTable && SameAccessName(list->text(i), new_name)) {
        list->removeAt(i);
        if (i < entry) --entry;
      }
    }
  }
  if (!progress.copied) return;
  if (progress.old_gone && entry >= 0) list->removeAt(entry);
  AppendEntry(list, new_name, kind);
}

}  // namespace

void DeleteAccessObjects(const WindowParts& parts) {
  Env& env = parts.env;
  ObjectList* list = parts.list1;
  ErrorTrap trap(env, QStringLiteral("Form2.PushButton1_Click"));
  std::unique_ptr<data::Connection> connection;

  trap.step(100, [&] { connection = env.newConnection(); });
  trap.step(100, [&] { env.events().setBusy(parts.window, true); });
  trap.step(100, [&] { env.events().processPendingEvents(); });

  // The connection is opened before the selection is looked at.
  trap.step(102, [&] { Live(connection).setCursorLocation(data::kCursorServer); });
  trap.step(102, [&] { Live(connection).setMode(data::kModeReadWrite); });
  trap.step(102, [&] { Live(connection).open(Utf8(AccessConnectionString(parts.logins.accessSource()))); });

  if (trap.test(104, [&] { return list->currentRow() == -1; })) {
    trap.step(104, [&] { env.dialogs().message(QStringLiteral("Please select a table"), kTitle, MessageIcon::None); });
    trap.step(104, [&] { env.events().setBusy(parts.window, false); });
    return;
  }

  // Bottom up, so that a removal does not shift the entries still to visit.
  for (int i = list->count() - 1; i >= 0; --i) {
    if (!trap.test(106, [&] { return list->isSelected(i); })) continue;
    bool dropped = false;
    trap.step(106, [&] {
      Live(connection).execute(Utf8(QStringLiteral("DROP TABLE ") + Backquoted(list->text(i)) +
                                    QStringLiteral(";")));
      dropped = true;
    });
    // A drop the database refused leaves its entry: the table is still there.
    if (dropped) trap.step(106, [&] { list->removeAt(i); });
  }

  trap.step(108, [&] { env.events().setBusy(parts.window, false); });
}

void RenameAccessObject(const WindowParts& parts) {
  Env& env = parts.env;
  ObjectList* list = parts.list1;
  ErrorTrap trap(env, QStringLiteral("Form2.PushButton6_Click"));

  if (trap.test(100, [&] { return SelectedCount(list) != 1; })) {
    trap.step(100, [&] {
      env.dialogs().message(QStringLiteral("Please select just one table to rename."), kTitle, MessageIcon::None);
    });
    return;
  }
  trap.step(102, [&] { env.events().processPendingEvents(); });
  if (trap.test(104, [&] { return list->currentRow() == -1; })) {
    trap.step(104, [&] {
      env.dialogs().message(QStringLiteral("Please select a table to rename."), kTitle, MessageIcon::None);
    });
    return;
  }
  trap.step(106, [&] { env.events().setBusy(parts.window, true); });

  int entry = -1;
  QString old_name, kind;
  trap.step(108, [&] {
    for (int i = 0; i < list->count(); ++i) {
      if (!list->isSelected(i)) continue;
      entry = i;
      old_name = list->text(i);
      kind = EntryKind(list, i);
    }
  });

  QString new_name;
  trap.step(110, [&] {
    const int current = list->currentRow();
    new_name = env.dialogs().inputBox(
        QStringLiteral("Enter new name of ") + (current >= 0 ? list->text(current) : QString()) + QStringLiteral(":"),
        kTitle, old_name);
  });
  if (trap.test(112, [&] { return new_name.isEmpty(); })) {
    trap.step(112, [&] { env.events().setBusy(parts.window, false); });
    return;
  }

  AccessRenameProgress progress;
  trap.step(114, [&] {
    const AccessSource source = parts.logins.accessSource();
    if (kind == kKindView) {
      RenameAccessQuery(env, parts.logins, old_name, new_name, source.path, source.password);
      progress.copied = progress.old_gone = new_name != old_name;
    } else {
      RenameAccessTable(env, parts.logins, old_name, new_name, source.path, source.password, progress);
    }
  });
  // Also after a failure: the list shows what the database now holds.
  trap.step(116, [&] { FollowRename(list, entry, new_name, kind, progress); });
  trap.step(118, [&] { env.events().setBusy(parts.window, false); });
}

bool RenameAccessTable(Env& env, const LoginFields& logins, const QString& old_name, const QString& new_name,
                       const QString& path, const QString& password, AccessRenameProgress& progress) {
  auto connection = env.newConnection();
  connection->open(Utf8(AccessConnectionString(logins.accessSource())));
  Backquoted(old_name);
  const QString new_quoted = Backquoted(new_name);

  if (new_name == old_name) {
    connection->close();
    return true;
  }
  // Another table of the new name may be overwritten; the table itself,
  // met again under a name that differs only in letter case, never is.
  if (!SameAccessName(new_name, old_name) && AccessTableExists(env, logins, path, password, new_name)) {
    if (!env.dialogs().askYesNo(QStringLiteral("Would you like to overwrite ") + new_name + QStringLiteral("?"),
                                QStringLiteral("Overwrite?"), MessageIcon::None)) {
      progress.declined = true;
      connection->close();
      return false;
    }
    connection->execute(Utf8(QStringLiteral("DROP TABLE ") + new_quoted));
    progress.dropped_existing = true;
  }
  // The engine renames the table in its catalog: keys, indexes, AutoNumber,
  // Required and the relationships that name it stay with it. A copy under
  // the new name would keep only columns and rows, and a relationship would
  // refuse the drop of the old table, leaving two.
  connection->renameObject(Utf8(old_name), Utf8(new_name));
  progress.copied = progress.old_gone = true;
  connection->close();
  return true;
}

void RenameAccessQuery(Env& env, const LoginFields& logins, const QString& old_name, const QString& new_name,
                       const QString& /*path*/, const QString& /*password*/) {
  auto connection = env.newConnection();
  connection->open(Utf8(AccessConnectionString(logins.accessSource())));
  Backquoted(old_name);
  Backquoted(new_name);
  if (new_name != old_name) connection->renameObject(Utf8(old_name), Utf8(new_name));
  connection->close();
}

}  // namespace ferrolink
