// The transfers without windows, for scripts:
//
//   ferrolink --to-sqlserver [OPTION...] [--] NAME...   Access tables/queries -> SQL Server
//   ferrolink --to-access [OPTION...] [--] NAME...      SQL Server tables/views -> Access
//   ferrolink --list [OPTION...]                         both databases' objects
//   ferrolink --help                                     every option (command_line.h)
//
// Options override the saved login (settings store, as the connection
// window saved it). Passwords need never appear among the arguments, which
// every local user can read: --password-file, --access-password-file and
// the environment (FERROLINK_PASSWORD, FERROLINK_ACCESS_PASSWORD) give them.
// The same code as the buttons runs, over object lists filled from the two
// catalogs; the customization dialog is not shown. Progress (table, rows,
// rate, time left) and messages go to stderr, the summary (--json: as JSON)
// to stdout with --json, to stderr otherwise. Every run is written to the
// transfer log (run_log.h). SIGINT and SIGTERM cancel after the current
// portion. Before the transfer the pre-flight check (preflight.h) prints
// the values the target types cannot hold and the run goes on;
// --check-only prints only that and exits, --no-check skips it. Each sent
// table is then compared with its source (verification.h) unless
// --no-verify.
//
// Exit status: 0 every name sent (or deliberately not overwritten) and
// verified, 1 a failure, 2 a command line that cannot be understood, 3 a
// table that differs from its source, 4 cancelled. With --check-only: 0
// every value fits, 1 otherwise.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <functional>

namespace ferrolink {

class Env;
struct ProgressView;

enum HeadlessExit : int {
  kExitSent = 0,
  kExitFailure = 1,
  kExitUsage = 2,
  kExitMismatch = 3,
  kExitCancelled = 4,
};

// Where a run writes and what it reads besides its arguments.
struct HeadlessIo {
  QTextStream& out;        // --list, --json, --help
  QTextStream& err;        // progress, messages, the summary without --json
  bool terminal = false;   // err is a terminal: progress is one line rewritten in place
  // The environment (FERROLINK_PASSWORD, ...); unset variables give a null string.
  std::function<QString(const char* name)> environment{};
  QString log_path{};      // empty: RunLogPath()
  std::chrono::milliseconds progress_interval{250};
  // Tests: called with every progress view, and between the copy and the
  // verification.
  std::function<void(const ProgressView&)> on_progress{};
  std::function<void()> before_verify{};
};

// The real process: stdout, stderr, the process environment.
int RunHeadless(const QStringList& arguments);
// The same over a given platform and streams (tests).
int RunHeadless(const QStringList& arguments, Env& env, HeadlessIo& io);
int RunHeadless(const QStringList& arguments, Env& env, QTextStream& err);

}  // namespace ferrolink
