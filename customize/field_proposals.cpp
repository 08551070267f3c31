// Proposal table and the two sizing rules (see field_proposals.h).
#include "customize/field_proposals.h"

namespace ferrolink {

namespace {

// The widest VARCHAR(n) and NVARCHAR(n) SQL Server declares; wider text
// needs (MAX).
constexpr int64_t kSqlServerMaxVarChar = 8000;
constexpr int64_t kSqlServerMaxNVarChar = 4000;
constexpr int64_t kAccessMaxText = 255;

bool OneOf(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

AccessTarget AccessFileOf(ProposalTarget target) {
  switch (target) {
    case ProposalTarget::Access97: return AccessTarget::Access97;
    case ProposalTarget::AccessWithLargeNumber: return AccessTarget::WithLargeNumber;
    default: return AccessTarget::Current;
  }
}

// Toward SQL Server: the declared width, or (MAX) when the width is unknown
// or wider than an (n) declaration allows.
QString SizedForSqlServer(bool unicode, const ColumnShape& shape) {
  const char* word = unicode ? "NVARCHAR" : "VARCHAR";
  const int64_t limit = unicode ? kSqlServerMaxNVarChar : kSqlServerMaxVarChar;
  if (shape.defined_size > 0 && shape.defined_size <= limit)
    return QStringLiteral("%1(%2)").arg(QLatin1String(word)).arg(shape.defined_size);
  return QStringLiteral("%1(MAX)").arg(QLatin1String(word));
}

// Toward Access: VARCHAR(n) up to 255 characters, MEMO beyond, and MEMO
// when the width is unknown (a memo cuts nothing).
QString SizedForAccess(const ColumnShape& shape) {
  if (shape.defined_size > 0 && shape.defined_size <= kAccessMaxText)
    return QStringLiteral("VARCHAR(%1)").arg(shape.defined_size);
  return QStringLiteral("MEMO");
}

// The bare type of a column map piece (" DECIMAL(18,4)," gives "DECIMAL(18,4)").
QString MapType(const QString& piece) { return piece.mid(1, piece.size() - 2); }

}  // namespace

ProposalTarget ProposalTargetFor(AccessTarget target) {
  switch (target) {
    case AccessTarget::Access97: return ProposalTarget::Access97;
    case AccessTarget::WithLargeNumber: return ProposalTarget::AccessWithLargeNumber;
    default: return ProposalTarget::Access;
  }
}

QString ProposedType(const QString& t, ProposalTarget target, const ColumnShape& shape) {
  const bool sql = target == ProposalTarget::SqlServer;
  // Numbers, dates, GUIDs, Yes/No and binary data are declared exactly as
  // the column maps declare them.
  if (OneOf(t, {"adCurrency", "adSingle", "adDouble", "adNumeric", "adDecimal", "adBinary", "adVarBinary",
                "adLongVarBinary", "adBoolean", "adTinyInt", "adUnsignedTinyInt", "adBigInt", "adGUID", "adDate",
                "adDBDate", "adDBTime", "adDBTimeStamp", "adFileTime"}))
    return MapType(sql ? SqlServerColumnPiece(t, shape) : AccessColumnPiece(t, shape, AccessFileOf(target)));
  if (t == QLatin1String("adLongVarWChar")) return sql ? QStringLiteral("NVARCHAR(MAX)") : QStringLiteral("MEMO");
  if (t == QLatin1String("adLongVarChar")) return sql ? QStringLiteral("TEXT") : QStringLiteral("MEMO");
  if (t == QLatin1String("adUnsignedSmallInt")) return QStringLiteral("SMALLINT");
  if (t == QLatin1String("adUnsignedBigInt")) return QStringLiteral("BIGINT");
  if (t == QLatin1String("adSmallInt")) return QStringLiteral("SMALLINT");
  if (OneOf(t, {"adUnsignedInt", "adInteger"})) return QStringLiteral("INT");
  // Text, and any type the table does not list, sized from the column.
  if (sql) return SizedForSqlServer(!OneOf(t, {"adVarChar", "adChar"}), shape);
  return SizedForAccess(shape);
}

}  // namespace ferrolink
