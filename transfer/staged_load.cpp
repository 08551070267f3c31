// The statements of a staged load (see the header).
#include "transfer/staged_load.h"

#include <QRandomGenerator>

#include "shell/kit/sql_text.h"

namespace ferrolink {

QString StagingTableName(const QString& name) {
  return QStringLiteral("~") + name.left(100) + QStringLiteral("~") +
         QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

std::optional<QString> StagingStatement(const QString& statement, const QString& name, const QString& staging) {
  const QString opening = QStringLiteral("CREATE TABLE ") + QuoteName(name);
  if (!statement.startsWith(opening)) return std::nullopt;
  return QStringLiteral("CREATE TABLE ") + QuoteName(staging) + statement.mid(opening.size());
}

QString RenameStagingStatement(const QString& staging, const QString& name) {
  // sp_rename reads its first argument as a bracketed name and takes the
  // second literally.
  return QStringLiteral("sp_rename N'") + QuoteLiteral(QuoteName(staging)) + QStringLiteral("', N'") +
         QuoteLiteral(name) + QStringLiteral("'");
}

}  // namespace ferrolink
