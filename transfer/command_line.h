// The command line of a run without windows: one table of options (name,
// value, help), the parse over it and the help text made from it, so that
// adding an option is one line of the table plus its use.
//
// Transfer engine; plain data, no databases.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace ferrolink {

struct CommandLine {
  enum Action { None, ToSqlServer, ToAccess, List, Help } action = None;
  QStringList names;              // the objects to send, in the order given
  QMap<QString, QString> values;  // option -> value ("1" for a flag)
  QString problem;                // why the line cannot be understood; empty when it can

  bool has(const char* option) const { return values.contains(QLatin1String(option)); }
  QString value(const char* option) const { return values.value(QLatin1String(option)); }
};

// Parses the arguments after the program name. "--name value" and
// "--name=value" both work; "--" ends the options, so every argument after
// it is a name (a table called "--x" can be sent).
CommandLine ParseCommandLine(const QStringList& arguments);

// Every option with its help, the environment variables and the exit codes.
QString CommandLineHelp();
// The short form shown after a usage error.
QString CommandLineUsage();

// True when the arguments ask for a run without windows (a direction,
// --list or --help before any "--").
bool WantsHeadlessRun(const QStringList& arguments);

}  // namespace ferrolink
