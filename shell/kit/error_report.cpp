// The uniform error report (see error_report.h).
#include "shell/kit/error_report.h"

#include <stdexcept>

#include "platform/env.h"
#include "shell/kit/maker_addresses.h"

namespace ferrolink {

QString ErrorReportText(const QString& description, const QString& location, int step,
                        ReportStamp stamp, const std::optional<QString>& sql) {
  const QString stamp_text =
      stamp == ReportStamp::Dated ? QStringLiteral("in Duvexa11/7/2013.") : QStringLiteral("in Duvexa.");
  QString text = description + QStringLiteral("\r\n") + stamp_text + location + QStringLiteral(" ") +
                 QStringLiteral("at line ") + QString::number(step) + QStringLiteral("\r\r");
  // Without a support address the sentence that would name it is left out.
  const QString& support = Addresses().support_email;
  if (!support.isEmpty()) {
    text += QStringLiteral("Please email screenshot of this message to ") + support;
    if (sql) text += QStringLiteral("\r\r");
  }
  if (sql) text += QStringLiteral("sql: ") + *sql;
  return text;
}

QString DescribeException(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
  return QString();
}

ErrorTrap::ErrorTrap(Env& env, QString location, ReportStamp stamp)
    : env_(env), location_(std::move(location)), stamp_(stamp) {}

void ErrorTrap::report(std::exception_ptr error) {
  ++reports_;
  std::optional<QString> sql;
  if (sql_) sql = sql_();
  env_.dialogs().message(ErrorReportText(DescribeException(error), location_, current_, stamp_, sql),
                         QStringLiteral("Application Error"), MessageIcon::Warning);
}

void ErrorTrap::step(int number, const std::function<void()>& body) {
  current_ = number;
  try {
    body();
  } catch (...) {
    report(std::current_exception());
  }
}

bool ErrorTrap::test(int number, const std::function<bool()>& condition) {
  current_ = number;
  try {
    return condition();
  } catch (...) {
    report(std::current_exception());
    return true;
  }
}

bool ErrorTrap::loopTest(int number, const std::function<bool()>& condition) {
  current_ = number;
  try {
    return condition();
  } catch (...) {
    report(std::current_exception());
    return false;
  }
}

}  // namespace ferrolink
