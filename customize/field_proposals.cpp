// Proposal table and the two sizing rules (see field_proposals.h).
#include "customize/field_proposals.h"

#include "transfer/sql_text.h"

namespace ferrolink {

qsizetype FirstRowLength(const data::Value& value) {
  const std::optional<QString> text = ValueText(value);
  return text ? text->size() : 0;
}

namespace {

bool OneOf(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

// Rule S toward SQL Server, rule A toward Access.
QString SizedByFirstRow(ProposalTarget target, const data::Value& value, bool at_eof) {
  const qsizetype length = at_eof ? 0 : FirstRowLength(value);
  if (target == ProposalTarget::SqlServer) {
    if (length == 0) return QStringLiteral("VARCHAR(2000)");
    return QStringLiteral("VARCHAR(%1)").arg(length);
  }
  if (length == 0) return QStringLiteral("VARCHAR(255)");
  if (length > 255) return QStringLiteral("MEMO");
  return QStringLiteral("VARCHAR(%1)").arg(length);
}

}  // namespace

QString ProposedType(const QString& t, ProposalTarget target, const data::Value& value, bool at_eof) {
  const bool sql = target == ProposalTarget::SqlServer;
  if (OneOf(t, {"adLongVarWChar", "adLongVarChar"})) return sql ? QStringLiteral("TEXT") : QStringLiteral("MEMO");
  if (OneOf(t, {"adVarChar", "adChar", "adVarWChar", "adWChar"})) return SizedByFirstRow(target, value, at_eof);
  if (t == QLatin1String("adBoolean")) return QStringLiteral("BIT");
  if (t == QLatin1String("adCurrency")) return sql ? QStringLiteral("NUMERIC") : QStringLiteral("CURRENCY");
  if (OneOf(t, {"adSingle", "adNumeric", "adDouble"})) return QStringLiteral("NUMERIC");
  if (t == QLatin1String("adDecimal")) return QStringLiteral("DECIMAL");
  if (OneOf(t, {"adUnsignedSmallInt", "adSmallInt"})) return QStringLiteral("SMALLINT");
  if (OneOf(t, {"adUnsignedTinyInt", "adTinyInt"})) return QStringLiteral("TINYINT");
  if (OneOf(t, {"adUnsignedBigInt", "adBigInt"})) return QStringLiteral("BIGINT");
  if (OneOf(t, {"adUnsignedInt", "adInteger"})) return QStringLiteral("INT");
  if (OneOf(t, {"adDBDate", "adDate", "adDBTime", "adDBTimeStamp", "adFileTime"})) return QStringLiteral("DATETIME");
  return SizedByFirstRow(target, value, at_eof);
}

}  // namespace ferrolink
