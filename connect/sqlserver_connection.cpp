// Module `MSSQL`, the SQL Server login (see the header).
#include "connect/sqlserver_connection.h"

#include <QRegularExpression>
#include <exception>
#include <stdexcept>
#include <memory>

#include "platform/env.h"
#include "shell/kit/error_report.h"

namespace ferrolink {

namespace {

const QString kTitle = QStringLiteral("Ferrolink");

}  // namespace

QString SqlServerConnectionString(const SqlServerLogin& login) {
  QString text = QStringLiteral("Driver={SQL Server};Server=") + login.server;
  if (!login.local) text += QStringLiteral(",") + login.port;
  text += QStringLiteral(";Database=") + login.database + QStringLiteral(";Uid=") + login.user +
          QStringLiteral(";Pwd=") + login.password + QStringLiteral(";");
  static const QRegularExpression pair_at_end(
      QStringLiteral(";Encrypt=[A-Za-z]+;TrustServerCertificate=[A-Za-z]+;$"));
  const bool chosen = login.encrypt != QStringLiteral("request") || !login.trust_server_certificate;
  if (chosen || pair_at_end.match(text).hasMatch())
    text += QStringLiteral("Encrypt=") + login.encrypt + QStringLiteral(";TrustServerCertificate=") +
            (login.trust_server_certificate ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(";");
  return text;
}

bool CanConnectSqlServer(Env& env, const LoginFields& fields) {
  // Step 1: creating the object is not covered by the check.
  std::unique_ptr<data::Connection> connection = env.newConnection();
  bool result = false;
  try {
    connection->open(SqlServerConnectionString(fields.sqlServerLogin()).toStdString());
    result = true;
  } catch (...) {
    result = false;
  }
  return result;  // the connection is released (closed) here
}

void TestConnection(Env& env, const LoginFields& fields, QWidget* window) {
  ErrorTrap trap(env, QStringLiteral("Form1.PushButton3_Click"));
  std::unique_ptr<data::Connection> connection;
  trap.step(100, [&] { connection = env.newConnection(); });
  // From here on a failure goes to the answer at step 114, not to the report.
  std::exception_ptr pending;
  try {
    env.events().setBusy(window, true);  // 102
    const SqlServerLogin login = fields.sqlServerLogin();
    // 104: the check box picks the local form (106) or the port form (108);
    // the one builder writes either.
    if (!connection) throw std::runtime_error("Object variable or With block variable not set");
    connection->open(SqlServerConnectionString(login).toStdString());
    env.dialogs().message(QStringLiteral("Connection successful."), kTitle, MessageIcon::None);  // 110
    env.events().setBusy(window, false);                                                        // 112
  } catch (...) {
    pending = std::current_exception();
  }
  if (pending) {  // 114
    env.dialogs().message(QStringLiteral("Could not connect. Please check with your administrator."), kTitle,
                          MessageIcon::None);  // 116
    env.events().setBusy(window, false);       // 118
    pending = nullptr;                         // 120
  }
}

}  // namespace ferrolink
