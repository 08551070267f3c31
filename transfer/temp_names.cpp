// Temporary column names (see temp_names.h).
#include "transfer/temp_names.h"

#include <QRegularExpression>
#include <QSet>
#include <cstdint>
#include <stdexcept>

#include "shell/kit/sql_text.h"

namespace ferrolink {

namespace {

// The search both generators share: candidates `first`, tempid1, tempid2,
// ... until one equals none of the names to avoid. Column names are
// compared without regard to letter case, as SQL Server and Access compare
// them: a column TEMPID0 is the same name as tempid0 to both.
QString FirstFreeName(const QString& first, const QStringList& existing, const QStringList& handed_out) {
  QSet<QString> taken;
  for (const QStringList* names : {&existing, &handed_out})
    for (const QString& name : *names) taken.insert(name.toCaseFolded());
  QString candidate = first;
  int16_t clashes = 0;
  while (taken.contains(candidate.toCaseFolded())) {
    if (clashes == INT16_MAX) throw std::overflow_error("Overflow");
    ++clashes;
    candidate = QStringLiteral("tempid") + QString::number(clashes);
  }
  return candidate;
}

}  // namespace

QString KeyColumnName(const QStringList& existing) {
  return FirstFreeName(QStringLiteral("tempid0"), existing, {});
}

QString NewFieldName(const QStringList& existing, const QStringList& handed_out) {
  return FirstFreeName(QStringLiteral("newfieldname0"), existing, handed_out);
}

namespace {
const QString kStagingPrefix = QStringLiteral("~ferrolink ");
constexpr qsizetype kAccessNameLength = 64;  // UTF-16 units
}  // namespace

QString AccessStagingName(const QString& table) {
  QString name = kStagingPrefix + table;
  if (name.size() > kAccessNameLength) {
    name.truncate(kAccessNameLength);
    if (name.back().isHighSurrogate()) name.chop(1);
  }
  return name;
}

bool IsAccessStagingName(const QString& name) { return name.startsWith(kStagingPrefix, Qt::CaseInsensitive); }

bool IsNumericName(const QString& name) {
  static const QRegularExpression numeric(
      QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
  return numeric.match(name).hasMatch();
}

QStringList PostCopyStatements(const QString& table, const QString& key_column,
                               const QStringList& old_names, const QStringList& new_names) {
  QStringList statements;
  statements << QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" DROP COLUMN ") +
                    QuoteName(key_column);
  const qsizetype pairs = std::min(old_names.size(), new_names.size());
  for (qsizetype k = 0; k < pairs; ++k) {
    // sp_rename parses its first argument as a bracketed multi-part name and
    // takes the second one literally.
    statements << QStringLiteral("sp_rename N'") + QuoteLiteral(QuoteName(table) + QLatin1Char('.') +
                                                               QuoteName(new_names[k])) +
                      QStringLiteral("', N'") + QuoteLiteral(old_names[k]) + QStringLiteral("', 'COLUMN'");
  }
  return statements;
}

}  // namespace ferrolink
