// Command-line transfers (see headless.h).
#include "transfer/headless.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>

#include "connect/access_catalog.h"
#include "connect/sqlserver_catalog.h"
#include "platform/env.h"
#include "shell/kit/access_names.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/settings_keys.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/sqlserver_to_access.h"
#include "shell/kit/window_parts.h"

namespace ferrolink {
namespace {

const char* const kUsage =
    "usage: ferrolink --to-sqlserver|--to-access NAME... [--server S] [--port P] [--user U]\n"
    "                 [--password W] [--database D] [--local] [--access-file F]\n"
    "                 [--access-password W] [--overwrite yes|no]\n"
    "                 [--queries translate|unchanged] [--no-keys]\n";

QString OneLine(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Questions answered from the command line, messages written to stderr.
class HeadlessDialogs final : public Dialogs {
 public:
  HeadlessDialogs(QTextStream& err, bool overwrite) : err_(err), overwrite_(overwrite) {}
  void message(const QString& text, const QString& title, MessageIcon icon) override {
    const bool error = icon == MessageIcon::Warning || icon == MessageIcon::Critical;
    if (error) ++errors;
    err_ << (error ? "error: " : "") << (title == QLatin1String("Ferrolink") ? QString() : title + QStringLiteral(": "))
         << OneLine(text) << '\n';
    err_.flush();
  }
  bool askYesNo(const QString& text, const QString& title, MessageIcon) override {
    const bool yes = title == QLatin1String("Overwrite?") && overwrite_;
    err_ << OneLine(text) << ' ' << (yes ? "yes" : "no") << '\n';
    if (title == QLatin1String("Overwrite?") && !yes) err_ << "  (not overwritten; --overwrite yes replaces it)\n";
    err_.flush();
    return yes;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  QString openFile(const QString&, const QString&) override { return QString(); }
  int errors = 0;

 private:
  QTextStream& err_;
  bool overwrite_;
};

class HeadlessEvents final : public UiEvents {
 public:
  void processPendingEvents() override { QCoreApplication::processEvents(); }
  void setBusy(QWidget*, bool busy) override { busy_ = busy; }
  bool isBusy(QWidget*) const override { return busy_; }

 private:
  bool busy_ = false;
};

// The given platform with the questions and events of a command-line run.
class HeadlessEnv final : public Env {
 public:
  HeadlessEnv(Env& base, QTextStream& err, bool overwrite) : base_(base), dialogs_(err, overwrite) {}
  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return base_.settings(); }
  SystemShell& shell() override { return base_.shell(); }
  UiEvents& events() override { return events_; }
  std::unique_ptr<data::Connection> newConnection() override { return base_.newConnection(); }
  std::string accessQueryText(const std::string& file, const std::string& query) override {
    return base_.accessQueryText(file, query);
  }
  QString programFolder() override { return base_.programFolder(); }
  HeadlessDialogs& headlessDialogs() { return dialogs_; }

 private:
  Env& base_;
  HeadlessDialogs dialogs_;
  HeadlessEvents events_;
};

struct CommandLine {
  enum Direction { None, ToSqlServer, ToAccess } direction = None;
  QStringList names;
  QMap<QString, QString> values;  // option -> value
  bool local = false;
  bool overwrite = false;
  bool no_keys = false;
  QString problem;
};

CommandLine Parse(const QStringList& arguments) {
  static const QStringList with_value{"--server",      "--port",        "--user",      "--password", "--database",
                                      "--access-file", "--access-password", "--overwrite", "--queries"};
  CommandLine c;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--to-sqlserver") || a == QLatin1String("--to-access")) {
      const auto d = a == QLatin1String("--to-sqlserver") ? CommandLine::ToSqlServer : CommandLine::ToAccess;
      if (c.direction != CommandLine::None && c.direction != d) c.problem = QStringLiteral("choose one direction");
      c.direction = d;
    } else if (a == QLatin1String("--local")) {
      c.local = true;
      c.values[a] = QStringLiteral("1");
    } else if (a == QLatin1String("--no-keys")) {
      c.no_keys = true;
    } else if (with_value.contains(a)) {
      if (i + 1 >= arguments.size()) {
        c.problem = a + QStringLiteral(" needs a value");
        break;
      }
      c.values[a] = arguments[++i];
    } else if (a.startsWith(QLatin1String("--"))) {
      c.problem = QStringLiteral("unknown option ") + a;
    } else {
      c.names << a;
    }
  }
  if (c.values.contains("--overwrite")) {
    const QString o = c.values["--overwrite"].toLower();
    if (o != QLatin1String("yes") && o != QLatin1String("no")) c.problem = QStringLiteral("--overwrite takes yes or no");
    c.overwrite = o == QLatin1String("yes");
  }
  if (c.values.contains("--queries")) {
    const QString q = c.values["--queries"].toLower();
    if (q != QLatin1String("translate") && q != QLatin1String("unchanged"))
      c.problem = QStringLiteral("--queries takes translate or unchanged");
  }
  if (c.problem.isEmpty() && c.direction == CommandLine::None) c.problem = QStringLiteral("no direction given");
  if (c.problem.isEmpty() && c.names.isEmpty()) c.problem = QStringLiteral("no table named");
  return c;
}

// Selects the entry named `name` (exactly, else ignoring case); false when
// the list has none.
bool SelectEntry(ObjectList& list, const QString& name) {
  for (bool exact : {true, false})
    for (int i = 0; i < list.count(); ++i)
      if (exact ? list.text(i) == name : SameAccessName(list.text(i), name)) {
        list.setSelected(i, true);
        list.setCurrentRow(i);
        return true;
      }
  return false;
}

}  // namespace

int RunHeadless(const QStringList& arguments, Env& base, QTextStream& err) {
  const CommandLine c = Parse(arguments);
  if (!c.problem.isEmpty()) {
    err << "ferrolink: " << c.problem << '\n' << kUsage;
    err.flush();
    return 2;
  }
  HeadlessEnv env(base, err, c.overwrite);
  auto option = [&](const char* name, const QString& key) {
    return c.values.contains(name) ? c.values[name] : ReadSetting(env, key, QString());
  };
  SqlServerLogin sql{option("--server", keys::kServer),     option("--port", keys::kPort),
                     option("--user", keys::kUser),         option("--password", keys::kPassword),
                     option("--database", keys::kDatabase), false};
  sql.local = c.values.contains("--local") ? c.local
                                           : StoredBoxTicked(ReadSetting(env, keys::kLocalConnection, "0"));
  const AccessSource access{option("--access-file", keys::kAccessFile),
                            option("--access-password", keys::kAccessPassword)};
  const FixedLoginFields logins(sql, access);

  ObjectList list1, list2;
  int shown = 0, last_reported = 0;
  auto progress = [&](int value) {
    if (value == shown) return;
    shown = value;
    if (value == 0 || value == 100 || value >= last_reported + 10) {
      if (value != 0) err << "  " << value << "%\n";
      err.flush();
      last_reported = value;
    }
  };

  const bool to_sql = c.direction == CommandLine::ToSqlServer;
  AddTablesToAccessListbox(env, logins, &list1, access.path);
  AddTablesToMSSQLListbox(env, logins, &list2);

  ObjectList& source = to_sql ? list1 : list2;
  ObjectList& target = to_sql ? list2 : list1;
  int failures = env.headlessDialogs().errors;
  QStringList found, already_there;
  for (const QString& name : c.names) {
    if (!SelectEntry(source, name)) {
      err << "error: " << (to_sql ? "the Access file has no table or query named " : "SQL Server has no table or view named ")
          << name << '\n';
      ++failures;
      continue;
    }
    found << source.text(source.currentRow());
    if (ListContains(&target, name)) already_there << name;
  }
  err << (to_sql ? "Sending to SQL Server: " : "Sending to Access: ") << found.join(QStringLiteral(", ")) << '\n';
  err.flush();
  if (!found.isEmpty()) {
    const int before = env.headlessDialogs().errors;
    WindowParts parts{env, logins};
    parts.list1 = &list1;
    parts.list2 = &list2;
    parts.progress = progress;
    parts.translate_queries =
        c.values.contains("--queries")
            ? c.values["--queries"].toLower() == QLatin1String("translate")
            : StoredBoxTicked(ReadSetting(env, keys::kTranslateQueries, QStringLiteral("1")));
    parts.keep_keys = !c.no_keys && StoredBoxTicked(ReadSetting(env, keys::kKeepKeys, QStringLiteral("1")));
    if (to_sql) SendTablesToSqlServer(parts);
    else SendTablesToAccess(parts);
    failures += env.headlessDialogs().errors - before;
    // Every name must now stand at the end of the target list, unless the
    // user chose not to overwrite it.
    for (const QString& name : found) {
      const bool kept_old = already_there.contains(name) && !c.overwrite;
      bool sent = false;
      for (int i = 0; i < target.count(); ++i) sent |= target.text(i) == name;
      if (!sent && !kept_old) {
        if (env.headlessDialogs().errors == before) err << "error: " << name << " was not sent\n";
        ++failures;
      }
    }
  }
  err << (failures == 0 ? "Done.\n" : "Finished with errors.\n");
  err.flush();
  return failures == 0 ? 0 : 1;
}

int RunHeadless(const QStringList& arguments) {
  QTextStream err(stderr);
  return RunHeadless(arguments, DefaultEnv(), err);
}

}  // namespace ferrolink
