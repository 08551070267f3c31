// Module `Access`: the Access database's tables and stored queries.
//
// Reads the schema (OpenSchema adSchemaTables) through a short-lived
// connection opened with AccessConnectionString, fills the transfer window's
// List1 with each entry's kind ("TABLE" or "VIEW", see object_kinds.h) and
// answers whether a table of a given name exists. Uses the shell's error
// trap and file test; called by "Next >", the transfers and the Access
// delete/rename.
#pragma once

#include <QListWidget>
#include <QString>
#include <optional>
#include <vector>

#include "shell/kit/logins.h"

namespace ferrolink {

class Env;

// One row of the catalog that the program lists: a table ("TABLE") or a
// stored query ("VIEW").
struct AccessCatalogEntry {
  QString name;
  QString kind;
  bool operator==(const AccessCatalogEntry&) const = default;
};

// The tables and queries of the file, in the order the schema delivers them.
// No result, silently, when the file does not exist; no result after a
// message "<description> (Error Number = <n>)" when the file cannot be
// opened or its schema read. The connection string comes from `logins`;
// `path` serves the existence test.
std::optional<std::vector<AccessCatalogEntry>> GetAccessTables(Env& env, const LoginFields& logins,
                                                               const QString& path);

// Replaces the entries of `list1` by the catalog, each with its kind; on no
// result shows "Unable to access the database" and leaves the list as it
// was. Runs under the trap "Access.AddTablesToAccessListbox".
void AddTablesToAccessListbox(Env& env, const LoginFields& logins, QListWidget* list1,
                              const QString& path);

// True when the file holds a table (not a query) whose name equals `name`
// regardless of letter case; False without opening anything when the file
// does not exist. Failures (a file that cannot be opened) are thrown to the
// caller's trap. `password` is not used: the connection string is built
// from `logins`.
bool AccessTableExists(Env& env, const LoginFields& logins, const QString& path,
                       const QString& password, const QString& name);

}  // namespace ferrolink
