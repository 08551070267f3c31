// Module `Datatype` (see datatype.h).
//
// The two maps keep the rows of the original program except where a row
// lost data: floating and exact numbers, currency, Unicode text and binary
// columns get types that hold every value of the source.
#include "transfer/datatype.h"

#include <algorithm>

namespace ferrolink {

QString AdoTypeName(int16_t code) {
  switch (code) {
    case 0: return QStringLiteral("adEmpty");
    case 2: return QStringLiteral("adSmallInt");
    case 3: return QStringLiteral("adInteger");
    case 4: return QStringLiteral("adSingle");
    case 5: return QStringLiteral("adDouble");
    case 6: return QStringLiteral("adCurrency");
    case 7: return QStringLiteral("adDate");
    case 8: return QStringLiteral("adBSTR");
    case 9: return QStringLiteral("adIDispatch");
    case 10: return QStringLiteral("adError");
    case 11: return QStringLiteral("adBoolean");
    case 12: return QStringLiteral("adVariant");
    case 13: return QStringLiteral("adIUnknown");
    case 14: return QStringLiteral("adDecimal");
    case 16: return QStringLiteral("adTinyInt");
    case 17: return QStringLiteral("adUnsignedTinyInt");
    case 18: return QStringLiteral("adUnsignedSmallInt");
    case 19: return QStringLiteral("adUnsignedInt");
    case 20: return QStringLiteral("adBigInt");
    case 21: return QStringLiteral("adUnsignedBigInt");
    case 64: return QStringLiteral("adFileTime");
    case 72: return QStringLiteral("adGUID");
    case 128: return QStringLiteral("adBinary");
    case 129: return QStringLiteral("adChar");
    case 130: return QStringLiteral("adWChar");
    case 131: return QStringLiteral("adNumeric");
    case 132: return QStringLiteral("adUserDefined");
    case 133: return QStringLiteral("adDBDate");
    case 134: return QStringLiteral("adDBTime");
    case 135: return QStringLiteral("adDBTimeStamp");
    case 136: return QStringLiteral("adChapter");
    case 138: return QStringLiteral("adPropVariant");
    case 139: return QStringLiteral("adVarNumeric");
    case 200: return QStringLiteral("adVarChar");
    case 201: return QStringLiteral("adLongVarChar");
    case 202: return QStringLiteral("adVarWChar");
    case 203: return QStringLiteral("adLongVarWChar");
    case 204: return QStringLiteral("adVarBinary");
    case 205: return QStringLiteral("adLongVarBinary");
    default: return QString();
  }
}

AccessTarget AccessTargetOfFile(const std::string& path) {
  if (data::IsAccess97File(path)) return AccessTarget::Access97;
  if (data::HasLargeNumberType(path)) return AccessTarget::WithLargeNumber;
  return AccessTarget::Current;
}

ExactShape ExactNumberShape(const ColumnShape& shape, int max_precision) {
  // An unknown precision gets the widest the target allows, so that no
  // digit of any value is cut; the scale is the source's.
  int precision = shape.precision > 0 ? shape.precision : max_precision;
  precision = std::min(precision, max_precision);
  int scale = std::clamp(shape.scale, 0, precision);
  return {precision, scale};
}

namespace {

bool OneOf(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

QString Piece(const QString& type) { return QLatin1Char(' ') + type + QLatin1Char(','); }

QString ExactPiece(const char* word, const ColumnShape& shape, int max_precision) {
  const ExactShape s = ExactNumberShape(shape, max_precision);
  return Piece(QStringLiteral("%1(%2,%3)").arg(QLatin1String(word)).arg(s.precision).arg(s.scale));
}

constexpr int kSqlServerMaxPrecision = 38;
constexpr int kAccessMaxPrecision = 28;
constexpr int kCurrencyScale = 4;
constexpr int kCurrencyIntegerDigits = 14;  // 922 337 203 685 477.5807 at most
constexpr int64_t kSqlServerMaxVarBinary = 8000;
constexpr int64_t kSqlServerMaxVarChar = 8000;
constexpr int64_t kSqlServerMaxNVarChar = 4000;
constexpr int64_t kAccessMaxText = 255;
constexpr int64_t kAccessMaxBinary = 255;

}  // namespace

QString SqlServerColumnPiece(const QString& t, const ColumnShape& shape) {
  if (t == QLatin1String("adLongVarChar")) return Piece(QStringLiteral("TEXT"));
  if (t == QLatin1String("adLongVarWChar")) return Piece(QStringLiteral("NVARCHAR(MAX)"));
  if (t == QLatin1String("adBoolean")) return Piece(QStringLiteral("BIT NOT NULL"));
  if (OneOf(t, {"adChar", "adVarChar"})) {
    if (shape.defined_size > 0 && shape.defined_size <= kSqlServerMaxVarChar)
      return Piece(QStringLiteral("VARCHAR(%1)").arg(shape.defined_size));
    return Piece(QStringLiteral("VARCHAR(2000)"));
  }
  if (OneOf(t, {"adVarWChar", "adWChar"})) {
    if (shape.defined_size > 0 && shape.defined_size <= kSqlServerMaxNVarChar)
      return Piece(QStringLiteral("NVARCHAR(%1)").arg(shape.defined_size));
    return Piece(QStringLiteral("NVARCHAR(MAX)"));
  }
  if (t == QLatin1String("adCurrency")) return Piece(QStringLiteral("MONEY"));
  if (t == QLatin1String("adNumeric")) return ExactPiece("NUMERIC", shape, kSqlServerMaxPrecision);
  if (t == QLatin1String("adSingle")) return Piece(QStringLiteral("REAL"));
  if (t == QLatin1String("adDouble")) return Piece(QStringLiteral("FLOAT"));
  if (t == QLatin1String("adDecimal")) return ExactPiece("DECIMAL", shape, kSqlServerMaxPrecision);
  if (t == QLatin1String("adSmallInt")) return Piece(QStringLiteral("SMALLINT"));
  if (OneOf(t, {"adTinyInt", "adUnsignedTinyInt"})) return Piece(QStringLiteral("TINYINT"));
  if (t == QLatin1String("adBigInt")) return Piece(QStringLiteral("BIGINT"));
  if (t == QLatin1String("adInteger")) return Piece(QStringLiteral("INT"));
  if (OneOf(t, {"adDate", "adDBDate", "adDBTime", "adDBTimeStamp", "adFileTime"}))
    return Piece(QStringLiteral("DATETIME2"));
  if (t == QLatin1String("adGUID")) return Piece(QStringLiteral("UNIQUEIDENTIFIER"));
  if (t == QLatin1String("adLongVarBinary")) return Piece(QStringLiteral("VARBINARY(MAX)"));
  if (OneOf(t, {"adBinary", "adVarBinary"})) {
    if (shape.defined_size > 0 && shape.defined_size <= kSqlServerMaxVarBinary)
      return Piece(QStringLiteral("VARBINARY(%1)").arg(shape.defined_size));
    return Piece(QStringLiteral("VARBINARY(MAX)"));
  }
  return Piece(QStringLiteral("VARCHAR(2000)"));
}

QString AccessColumnPiece(const QString& t, const ColumnShape& shape, AccessTarget target) {
  if (target == AccessTarget::Access97 && OneOf(t, {"adNumeric", "adDecimal"})) {
    const ExactShape s = ExactNumberShape(shape, kAccessMaxPrecision);
    if (s.scale <= kCurrencyScale && s.precision - s.scale <= kCurrencyIntegerDigits)
      return Piece(QStringLiteral("CURRENCY"));
  }
  if (OneOf(t, {"adLongVarChar", "adLongVarWChar"})) return Piece(QStringLiteral("Memo"));
  if (t == QLatin1String("adBoolean"))
    return Piece(shape.nullable ? QStringLiteral("SMALLINT") : QStringLiteral("BIT"));
  if (OneOf(t, {"adChar", "adVarChar", "adVarWChar", "adWChar"})) {
    // An Access text column holds 255 characters; anything wider is a memo.
    if (shape.defined_size > kAccessMaxText) return Piece(QStringLiteral("Memo"));
    if (shape.defined_size > 0) return Piece(QStringLiteral("TEXT(%1)").arg(shape.defined_size));
    return Piece(QStringLiteral("TEXT"));
  }
  if (t == QLatin1String("adCurrency")) return Piece(QStringLiteral("CURRENCY"));
  if (t == QLatin1String("adNumeric")) return ExactPiece("NUMERIC", shape, kAccessMaxPrecision);
  if (t == QLatin1String("adSingle")) return Piece(QStringLiteral("REAL"));
  if (t == QLatin1String("adDouble")) return Piece(QStringLiteral("DOUBLE"));
  if (t == QLatin1String("adDecimal")) return ExactPiece("DECIMAL", shape, kAccessMaxPrecision);
  if (t == QLatin1String("adSmallInt")) return Piece(QStringLiteral("SMALLINT"));
  // Access's Byte is unsigned (0 to 255); a signed tiny integer needs more.
  if (t == QLatin1String("adUnsignedTinyInt")) return Piece(QStringLiteral("BYTE"));
  if (t == QLatin1String("adTinyInt")) return Piece(QStringLiteral("SMALLINT"));
  if (t == QLatin1String("adBigInt")) {
    if (target == AccessTarget::WithLargeNumber) return Piece(QStringLiteral("BIGINT"));
    // Access 97 has no exact type for every bigint: a Currency holds those
    // up to 922 337 203 685 477 exactly and refuses larger ones ("Overflow.").
    if (target == AccessTarget::Access97) return Piece(QStringLiteral("CURRENCY"));
    return Piece(QStringLiteral("DECIMAL(19,0)"));
  }
  if (t == QLatin1String("adInteger")) return Piece(QStringLiteral("INT"));
  if (OneOf(t, {"adDate", "adDBDate", "adDBTime", "adDBTimeStamp", "adFileTime"}))
    return Piece(QStringLiteral("DATETIME"));
  if (t == QLatin1String("adGUID")) return Piece(QStringLiteral("GUID"));
  if (t == QLatin1String("adLongVarBinary")) return Piece(QStringLiteral("LONGBINARY"));
  if (OneOf(t, {"adBinary", "adVarBinary"})) {
    if (shape.defined_size > 0 && shape.defined_size <= kAccessMaxBinary)
      return Piece(QStringLiteral("BINARY(%1)").arg(shape.defined_size));
    return Piece(QStringLiteral("LONGBINARY"));
  }
  return Piece(QStringLiteral("TEXT"));
}

}  // namespace ferrolink
