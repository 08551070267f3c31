// CheckAccessInstalled (see is_installed.h).
#include "shell/is_installed.h"

#include <QDir>
#include <QUuid>

#include "shell/kit/logins.h"

#include "platform/env.h"

#include "connect/access_connection_string.h"

namespace ferrolink {

namespace {
// ADO's "Provider cannot be found. It may not be properly installed."
constexpr long kProviderNotFound = 3706;
}  // namespace

bool AccessEngineAnswers(Env& env) {
  try {
    const QString probe = QDir::tempPath() + QStringLiteral("/ferrolink-probe-") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mdb");
    std::unique_ptr<data::Connection> connection = env.newConnection();
    if (!connection) return false;
    try {
      connection->open(AccessConnectionString(AccessSource{probe, QString()}).toStdString());
    } catch (const data::DataError& e) {
      return e.number() != kProviderNotFound;  // the engine spoke: it is there
    }
    connection->close();  // a file that does not exist cannot open, but the engine works
    return true;
  } catch (...) {
    return false;
  }
}

void CheckAccessInstalled(Env& env) {
  try {
    if (AccessEngineAnswers(env)) return;
    env.dialogs().message(QString::fromUtf8(kAccessNotInstalledMessage), QStringLiteral("Ferrolink"),
                          MessageIcon::None);
  } catch (...) {
    // The check never stops the program.
  }
}

}  // namespace ferrolink
