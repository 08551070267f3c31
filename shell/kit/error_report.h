// The uniform error report and the trap that numbered procedures run under.
//
// A trapped procedure is written as numbered steps:
//
//   ErrorTrap trap(env, "Form1.PushButton1_Click");
//   trap.step(100, [&] { ... });
//   if (trap.test(110, [&] { return !name.isEmpty(); }))
//     trap.step(112, [&] { ... });
//   while (trap.loopTest(116, [&] { return !rs->eof(); })) { ... }
//
// A step that throws shows the report ("Application Error", warning icon)
// and the procedure goes on: after an ordinary step with the next one, after
// a failed condition test inside the branch (test() returns true), after a
// failed loop test out of the loop (loopTest() returns false, so a loop whose
// own test keeps failing cannot run for ever).
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace ferrolink {

class Env;

// How the location line is written.
enum class ReportStamp {
  Dated,   // "in Duvexa11/7/2013.<location> "
  Undated  // "in Duvexa.<location> "
};

// The message text, byte for byte: description CR LF, location line,
// "at line " step CR CR, the support sentence (left out when no support
// address is configured, see maker_addresses.h); with `sql`, CR CR (after
// the sentence) and "sql: " sql.
QString ErrorReportText(const QString& description, const QString& location, int step,
                        ReportStamp stamp = ReportStamp::Dated,
                        const std::optional<QString>& sql = std::nullopt);

// The description text of the exception in flight (driver's or engine's own
// words where there are some).
QString DescribeException(std::exception_ptr error);

class ErrorTrap {
 public:
  ErrorTrap(Env& env, QString location, ReportStamp stamp = ReportStamp::Dated);
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Runs one step; a failure is reported and execution resumes after it.
  void step(int number, const std::function<void()>& body);
  // A step that yields a value; `fallback` (the variable's previous value)
  // is kept when the step fails.
  template <class T>
  T value(int number, const std::function<T()>& body, T fallback) {
    step(number, [&] { fallback = body(); });
    return fallback;
  }
  // The test of a condition; a failed test is reported and enters the branch.
  bool test(int number, const std::function<bool()>& condition);
  // The test of a loop; a failed test is reported and ends the loop.
  bool loopTest(int number, const std::function<bool()>& condition);

  // Adds the "sql: " line to later reports (the SQL Server to Access
  // transfer); the text is read when a report is shown.
  void setSqlSource(std::function<QString()> sql) { sql_ = std::move(sql); }

  int currentStep() const { return current_; }
  int reportCount() const { return reports_; }

 private:
  void report(std::exception_ptr error);

  Env& env_;
  QString location_;
  ReportStamp stamp_;
  std::function<QString()> sql_;
  int current_ = 0;
  int reports_ = 0;
};

}  // namespace ferrolink
