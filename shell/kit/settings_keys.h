// The program's settings: application "Quarnel", section "Ferrolink", and the
// keys with the defaults their readers use, the connection's encryption
// among them.
#pragma once

#include <QString>

#include "platform/env.h"

namespace ferrolink {

inline const QString kSettingsApplication = QStringLiteral("Quarnel");
inline const QString kSettingsSection = QStringLiteral("Ferrolink");

namespace keys {
inline const QString kServer = QStringLiteral("Server");
inline const QString kUser = QStringLiteral("User");
inline const QString kPassword = QStringLiteral("Password");
inline const QString kDatabase = QStringLiteral("Database");
inline const QString kPort = QStringLiteral("Port");
inline const QString kLocalConnection = QStringLiteral("Local Connection");
inline const QString kAccessFile = QStringLiteral("AccessMDBFile");
inline const QString kAccessPassword = QStringLiteral("AccessPassword");
inline const QString kShowAgain = QStringLiteral("ShowAgain");
inline const QString kDataTypeChange1 = QStringLiteral("With Data Type Change 1");
inline const QString kDataTypeChange2 = QStringLiteral("With Data Type Change 2");
// Queries become views translated into T-SQL ("1", the default) or with
// their Access SQL unchanged ("0").
inline const QString kTranslateQueries = QStringLiteral("Translate Queries");
// Keys, indexes, AutoNumber and relationships travel with the tables ("1",
// the default) or the tables go as columns and rows only ("0").
inline const QString kKeepKeys = QStringLiteral("Keep Keys");
// "off", "request" (the default) or "require"; any other stored text reads
// as the default.
inline const QString kEncrypt = QStringLiteral("Encrypt");
// "1" (the default) or "0"; only "0" leaves the box clear.
inline const QString kTrustServerCertificate = QStringLiteral("Trust Server Certificate");
}  // namespace keys

inline QString ReadSetting(Env& env, const QString& key, const QString& fallback) {
  return env.settings().read(kSettingsApplication, kSettingsSection, key, fallback);
}
inline void SaveSetting(Env& env, const QString& key, const QString& value) {
  env.settings().save(kSettingsApplication, kSettingsSection, key, value);
}

// The encryption level a stored text names ("request" for anything else).
inline QString StoredEncryption(const QString& stored) {
  const QString level = stored.trimmed().toLower();
  return level == QStringLiteral("off") || level == QStringLiteral("require") ? level : QStringLiteral("request");
}

// A check box's stored state: only the exact text "0" leaves it clear.
inline bool StoredBoxTicked(const QString& stored) { return stored != QStringLiteral("0"); }

}  // namespace ferrolink
