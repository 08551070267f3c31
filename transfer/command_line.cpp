// The command line's options (see command_line.h).
#include "transfer/command_line.h"

#include "shell/kit/settings_keys.h"

namespace ferrolink {
namespace {

struct OptionLine {
  const char* name;
  const char* value;  // the value's name in the help; nullptr for a flag
  const char* help;
};

// One line per option; the help lists them in this order.
const OptionLine kOptions[] = {
    {"--to-sqlserver", nullptr, "send the named Access tables and queries to SQL Server"},
    {"--to-access", nullptr, "send the named SQL Server tables and views to Access"},
    {"--list", nullptr, "print the tables, queries and views of both databases"},
    {"--server", "HOST", "SQL Server host (default: the login the connection window saved)"},
    {"--port", "PORT", "SQL Server port"},
    {"--local", nullptr, "connect without the port (the window's \"Local Connection\")"},
    {"--user", "USER", "SQL Server login"},
    {"--password-file", "FILE", "read the SQL Server password from the first line of FILE"},
    {"--password", "PASSWORD", "the SQL Server password; every local user can read it with ps, so prefer "
                               "--password-file or FERROLINK_PASSWORD"},
    {"--database", "NAME", "SQL Server database"},
    {"--encrypt", "off|request|require", "encrypt the connection; with it the server's certificate is checked "
                                         "unless --trust-server-certificate is given (default: as the window saved)"},
    {"--trust-server-certificate", nullptr, "accept the server's certificate without checking it"},
    {"--access-file", "FILE", "the Access database (.mdb or .accdb)"},
    {"--access-password-file", "FILE", "read the Access database password from the first line of FILE"},
    {"--access-password", "PASSWORD", "the Access database password (visible in ps, as --password)"},
    {"--overwrite", "yes|no", "answer to \"Would you like to overwrite ...?\" (default no)"},
    {"--queries", "translate|unchanged", "queries become views translated into T-SQL, or with their Access SQL "
                                         "unchanged (default: as the window's box was left)"},
    {"--check-only", nullptr, "only check the named tables' values against the target column types (the "
                             "pre-flight check) and print what they cannot hold; nothing is changed"},
    {"--no-check", nullptr, "skip the pre-flight check before the transfer"},
    {"--no-keys", nullptr, "send columns and rows only: no keys, indexes, AutoNumber/IDENTITY or relationships "
                           "(default: as the window's \"Keep keys and indexes\" box was left)"},
    {"--no-verify", nullptr, "do not compare each sent table with its source afterwards"},
    {"--json", nullptr, "print the summary (or the list) as JSON on stdout"},
    {"--help", nullptr, "print this help"},
};

const OptionLine* Find(const QString& name) {
  for (const OptionLine& o : kOptions)
    if (name == QLatin1String(o.name)) return &o;
  return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine c;
  auto act = [&](CommandLine::Action a, const QString& given) {
    if (c.action != CommandLine::None && c.action != a && c.action != CommandLine::Help && a != CommandLine::Help)
      c.problem = QStringLiteral("choose one of --to-sqlserver, --to-access and --list (") + given +
                  QStringLiteral(" given too)");
    if (c.action != CommandLine::Help) c.action = a;
  };
  bool options_ended = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (options_ended || !a.startsWith(QLatin1String("--"))) {
      c.names << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      options_ended = true;
      continue;
    }
    const qsizetype equals = a.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? a : a.left(equals);
    const OptionLine* known = Find(name);
    if (!known) {
      if (c.problem.isEmpty()) c.problem = QStringLiteral("unknown option ") + name;
      continue;
    }
    if (!known->value) {
      if (equals >= 0 && c.problem.isEmpty()) c.problem = name + QStringLiteral(" takes no value");
      c.values[name] = QStringLiteral("1");
      if (name == QLatin1String("--to-sqlserver")) act(CommandLine::ToSqlServer, name);
      if (name == QLatin1String("--to-access")) act(CommandLine::ToAccess, name);
      if (name == QLatin1String("--list")) act(CommandLine::List, name);
      if (name == QLatin1String("--help")) act(CommandLine::Help, name);
      continue;
    }
    if (equals >= 0) {
      c.values[name] = a.mid(equals + 1);
    } else if (i + 1 < arguments.size()) {
      c.values[name] = arguments[++i];
    } else if (c.problem.isEmpty()) {
      c.problem = name + QStringLiteral(" needs a value (") + QLatin1String(known->value) + QLatin1Char(')');
    }
  }
  if (c.has("--check-only") && c.has("--no-check") && c.problem.isEmpty())
    c.problem = QStringLiteral("give either --check-only or --no-check");
  if (c.has("--check-only") && c.action != CommandLine::ToSqlServer && c.action != CommandLine::ToAccess &&
      c.action != CommandLine::Help && c.problem.isEmpty())
    c.problem = QStringLiteral("--check-only needs a direction (--to-sqlserver or --to-access)");
  if (c.has("--overwrite")) {
    const QString o = c.value("--overwrite").toLower();
    if (o != QLatin1String("yes") && o != QLatin1String("no") && c.problem.isEmpty())
      c.problem = QStringLiteral("--overwrite takes yes or no");
  }
  if (c.has("--queries")) {
    const QString q = c.value("--queries").toLower();
    if (q != QLatin1String("translate") && q != QLatin1String("unchanged") && c.problem.isEmpty())
      c.problem = QStringLiteral("--queries takes translate or unchanged");
  }
  if (c.has("--encrypt") && StoredEncryption(c.value("--encrypt")) != c.value("--encrypt").toLower() &&
      c.problem.isEmpty())
    c.problem = QStringLiteral("--encrypt takes off, request or require");
  for (const auto& [inline_option, file_option] : {std::pair{"--password", "--password-file"},
                                                   std::pair{"--access-password", "--access-password-file"}})
    if (c.has(inline_option) && c.has(file_option) && c.problem.isEmpty())
      c.problem = QStringLiteral("give either %1 or %2").arg(QLatin1String(inline_option), QLatin1String(file_option));
  if (c.problem.isEmpty() && c.action == CommandLine::None)
    c.problem = QStringLiteral("no direction given (--to-sqlserver or --to-access)");
  if (c.problem.isEmpty() && (c.action == CommandLine::ToSqlServer || c.action == CommandLine::ToAccess) &&
      c.names.isEmpty())
    c.problem = QStringLiteral("no table named");
  if (c.problem.isEmpty() && c.action == CommandLine::List && !c.names.isEmpty())
    c.problem = QStringLiteral("--list takes no names (") + c.names.first() + QLatin1Char(')');
  return c;
}

QString CommandLineUsage() {
  return QStringLiteral(
      "usage: ferrolink --to-sqlserver|--to-access [OPTION...] [--] NAME...\n"
      "       ferrolink --list [OPTION...]\n"
      "       ferrolink --help\n");
}

QString CommandLineHelp() {
  QString out = CommandLineUsage();
  out += QStringLiteral(
      "\nCopies tables between Microsoft Access and SQL Server without windows. Options not\n"
      "given come from the login the connection window saved.\n\nOptions:\n");
  for (const OptionLine& o : kOptions) {
    QString left = QStringLiteral("  ") + QLatin1String(o.name);
    if (o.value) left += QLatin1Char(' ') + QLatin1String(o.value);
    out += left.leftJustified(32) + (left.size() >= 32 ? QStringLiteral("\n") + QString(32, QLatin1Char(' ')) : QString()) +
           QLatin1String(o.help) + QLatin1Char('\n');
  }
  out += QStringLiteral(
      "  --                            end of the options: every argument after it is a name\n"
      "\nEnvironment:\n"
      "  FERROLINK_PASSWORD            the SQL Server password, when no option gives one\n"
      "  FERROLINK_ACCESS_PASSWORD     the Access database password, when no option gives one\n"
      "  XDG_STATE_HOME                the transfer log is $XDG_STATE_HOME/ferrolink/transfers.log\n"
      "                                (default ~/.local/state/ferrolink/transfers.log)\n"
      "\nProgress goes to stderr; Ctrl+C (SIGINT) or SIGTERM stops after the current portion:\n"
      "the table in progress is undone, tables already sent stay.\n"
      "\nBefore a transfer the pre-flight check prints the values the target column types cannot\n"
      "hold (dates out of range, texts too long, numbers too large, Null in Yes/No); the\n"
      "transfer goes on. --check-only stops after it.\n"
      "\nExit status:\n"
      "  0  every name was sent (or deliberately not overwritten) and verified;\n"
      "     with --check-only: every value fits its target type\n"
      "  1  a failure: a name not found, a table not sent, a database not reached;\n"
      "     with --check-only: a value the target type cannot hold, or a table not checked\n"
      "  2  a command line that cannot be understood\n"
      "  3  verification found a table that differs from its source\n"
      "  4  cancelled\n");
  return out;
}

bool WantsHeadlessRun(const QStringList& arguments) {
  for (const QString& a : arguments) {
    if (a == QLatin1String("--")) return false;
    for (const char* o : {"--to-sqlserver", "--to-access", "--list", "--help"})
      if (a == QLatin1String(o)) return true;
  }
  return false;
}

}  // namespace ferrolink
