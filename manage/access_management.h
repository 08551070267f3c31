// Deleting and renaming Access tables and stored queries: the transfer
// window's "Delete Tables / Queries" (Form2.PushButton1_Click) and "Rename
// Table / Query" (Form2.PushButton6_Click).
//
// Each click opens its own connection through AccessConnectionString, sends
// its statements, and then brings List1 (entries and their kinds) in line
// with what the database actually did; the catalog is not re-read. Form2's
// buttons call the two click functions; the rename helpers are public so
// that tests and the headless tool can run them without a window.
#pragma once

#include <QString>

#include "shell/kit/logins.h"
#include "shell/kit/window_parts.h"

namespace ferrolink {

class Env;

// Form2.PushButton1_Click: drops every selected entry of List1, from the
// bottom up, without a question. An entry leaves the list only when its
// drop succeeded; a refused drop is reported and the entry stays.
void DeleteAccessObjects(const WindowParts& parts);

// Form2.PushButton6_Click: asks for a new name of the one selected entry and
// renames the table or the query in place. The list follows what the
// database did, also after a failure.
void RenameAccessObject(const WindowParts& parts);

// What a table rename has done so far; filled in as each statement
// succeeds, so that after a failure the caller knows which tables exist.
struct AccessRenameProgress {
  bool declined = false;          // the user kept an existing table of the new name
  bool dropped_existing = false;  // an existing table of the new name was dropped
  bool copied = false;            // the table now exists under the new name (renamed in place)
  bool old_gone = false;          // the old name no longer exists
};

// RenameAccessTable: gives the table `new_name` in place (the engine renames
// it in its catalog, so its keys, indexes, AutoNumber, Required and
// relationships stay), after the overwrite question when another table
// already has the new name (on Yes that table is dropped first). A new name
// that differs from the old one only in letter case asks nothing; the very
// same name changes nothing. False when the user declined to overwrite.
// Failures are thrown with the engine's text; `progress` tells what was done.
bool RenameAccessTable(Env& env, const LoginFields& logins, const QString& old_name, const QString& new_name,
                       const QString& path, const QString& password, AccessRenameProgress& progress);

// RenameAccessQuery: renames a stored query in place, keeping its definition.
void RenameAccessQuery(Env& env, const LoginFields& logins, const QString& old_name, const QString& new_name,
                       const QString& path, const QString& password);

}  // namespace ferrolink
