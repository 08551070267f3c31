// Proposal table and the two sizing rules (see field_proposals.h).
#include "customize/field_proposals.h"

#include "shell/kit/sql_text.h"

namespace ferrolink {

qsizetype FirstRowLength(const data::Value& value) {
  const std::optional<QString> text = ValueText(value);
  return text ? text->size() : 0;
}

namespace {

// The widest NVARCHAR(n) SQL Server declares; longer Unicode text needs MAX.
constexpr qsizetype kSqlServerMaxNVarChar = 4000;

bool OneOf(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

qsizetype SizingLength(const data::Value& value, bool at_eof) { return at_eof ? 0 : FirstRowLength(value); }

// Rule S toward SQL Server, rule A toward Access.
QString SizedByFirstRow(ProposalTarget target, const data::Value& value, bool at_eof) {
  const qsizetype length = SizingLength(value, at_eof);
  if (target == ProposalTarget::SqlServer) {
    if (length == 0) return QStringLiteral("VARCHAR(2000)");
    return QStringLiteral("VARCHAR(%1)").arg(length);
  }
  if (length == 0) return QStringLiteral("VARCHAR(255)");
  if (length > 255) return QStringLiteral("MEMO");
  return QStringLiteral("VARCHAR(%1)").arg(length);
}

// Rule S with the N that keeps every character of Unicode text; a first row
// wider than an NVARCHAR(n) can be declared gets NVARCHAR(MAX).
QString UnicodeSizedByFirstRow(const data::Value& value, bool at_eof) {
  const qsizetype length = SizingLength(value, at_eof);
  if (length == 0) return QStringLiteral("NVARCHAR(2000)");
  if (length > kSqlServerMaxNVarChar) return QStringLiteral("NVARCHAR(MAX)");
  return QStringLiteral("NVARCHAR(%1)").arg(length);
}

// The bare type of a column map piece (" DECIMAL(18,4)," gives "DECIMAL(18,4)").
QString MapType(const QString& piece) { return piece.mid(1, piece.size() - 2); }

}  // namespace

QString ProposedType(const QString& t, ProposalTarget target, const data::Value& value, bool at_eof,
                     const ColumnShape& shape) {
  const bool sql = target == ProposalTarget::SqlServer;
  // Numbers and binary data are declared exactly as the column maps declare
  // them: precision, scale and width come from the source column.
  if (OneOf(t, {"adCurrency", "adSingle", "adDouble", "adNumeric", "adDecimal", "adBinary", "adVarBinary",
                "adLongVarBinary"}))
    return MapType(sql ? SqlServerColumnPiece(t, shape)
                       : AccessColumnPiece(t, shape, target == ProposalTarget::Access97 ? AccessTarget::Access97
                                                                                        : AccessTarget::Current));
  if (t == QLatin1String("adLongVarWChar")) return sql ? QStringLiteral("NVARCHAR(MAX)") : QStringLiteral("MEMO");
  if (t == QLatin1String("adLongVarChar")) return sql ? QStringLiteral("TEXT") : QStringLiteral("MEMO");
  if (sql && OneOf(t, {"adVarWChar", "adWChar"})) return UnicodeSizedByFirstRow(value, at_eof);
  if (OneOf(t, {"adVarChar", "adChar", "adVarWChar", "adWChar"})) return SizedByFirstRow(target, value, at_eof);
  if (t == QLatin1String("adBoolean")) return QStringLiteral("BIT");
  if (OneOf(t, {"adUnsignedSmallInt", "adSmallInt"})) return QStringLiteral("SMALLINT");
  if (OneOf(t, {"adUnsignedTinyInt", "adTinyInt"})) return QStringLiteral("TINYINT");
  if (OneOf(t, {"adUnsignedBigInt", "adBigInt"})) return QStringLiteral("BIGINT");
  if (OneOf(t, {"adUnsignedInt", "adInteger"})) return QStringLiteral("INT");
  if (OneOf(t, {"adDBDate", "adDate", "adDBTime", "adDBTimeStamp", "adFileTime"})) return QStringLiteral("DATETIME");
  return SizedByFirstRow(target, value, at_eof);
}

}  // namespace ferrolink
