// The transfers without windows, for scripts:
//
//   ferrolink --to-sqlserver NAME...   Access tables/queries -> SQL Server
//   ferrolink --to-access NAME...      SQL Server tables/views -> Access
//
// Options --server --port --user --password --database --local
// --access-file --access-password override the saved login (settings store,
// as the connection window saved it); --overwrite yes|no answers the
// overwrite question (default no). The same code as the buttons runs, over
// hidden lists filled from the two catalogs; the customization dialog is not
// shown. Messages and progress go to stderr; the exit status is 0 when every
// name was sent (or deliberately not overwritten), 1 when anything failed,
// 2 for a command line that cannot be understood.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace ferrolink {

class Env;

int RunHeadless(const QStringList& arguments);
// The same over a given platform and error stream (tests).
int RunHeadless(const QStringList& arguments, Env& env, QTextStream& err);

}  // namespace ferrolink
