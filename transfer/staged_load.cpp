// The statements of a staged load (see the header).
#include "transfer/staged_load.h"

#include <QRandomGenerator>

#include "shell/kit/sql_text.h"
#include "shell/kit/utf8_text.h"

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

std::unique_ptr<data::BulkInserter> OpenStagingLoad(data::Connection& connection, const QString& staging,
                                                    const std::vector<std::string>& columns, bool bulk_copy) {
  try {
    return bulk_copy ? connection.bulkCopy(Utf8(staging), columns) : connection.bulkInsert(Utf8(staging), columns);
  } catch (const data::DataError& e) {
    if (e.number() != 3251) throw;  // "not supported": the caller takes another path
  }
  return nullptr;
}

}  // namespace ferrolink
