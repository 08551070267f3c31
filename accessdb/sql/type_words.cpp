// Layer: SQL. Type words of CREATE TABLE (see type_words.h).
#include "accessdb/sql/type_words.h"

#include <set>
#include <string>

#include "accessdb/error.h"

namespace accessdb::sql {
namespace {

[[noreturn]] void FieldSyntax() { throw AccessError("Syntax error in field definition.", -3292); }

bool In(const std::string& w, std::initializer_list<const char*> words) {
  for (const char* x : words)
    if (w == x) return true;
  return false;
}

}  // namespace

write::NewColumn ResolveColumn(const ColumnSpec& column_def, const FormatInfo& format) {
  write::NewColumn c;
  c.name = column_def.name;
  c.required = column_def.not_null || column_def.primary_key;
  c.compressed = column_def.compressed;
  const std::string& w = column_def.type_word;
  const auto& args = column_def.arguments;
  auto noArgs = [&]() {
    if (!args.empty()) FieldSyntax();
  };

  if (format.isJet3()) {
    // The program reaches an Access 97 file through the Jet 4 provider, so
    // the words are Jet 4's; only the types an Access 97 file cannot store
    // are refused: Decimal (NUMERIC is its synonym in this dialect),
    // BIGINT and Unicode compression. The Unicode words store code-page
    // text there.
    if (In(w, {"DECIMAL", "DEC", "NUMERIC", "BIGINT"}) || column_def.compressed) FieldSyntax();
  }

  if (In(w, {"TEXT", "VARCHAR", "CHAR", "NVARCHAR", "NCHAR", "CHARACTER", "STRING", "ALPHANUMERIC",
             "CHARACTER VARYING", "NATIONAL CHAR", "NATIONAL CHARACTER", "NATIONAL CHAR VARYING",
             "NATIONAL CHARACTER VARYING", "NATIONAL VARCHAR"})) {
    if (args.size() > 1) FieldSyntax();
    int64_t n = args.empty() ? 255 : args[0];
    if (n < 1) FieldSyntax();
    if (n > 255) throw AccessError("Size of field '" + column_def.name + "' is too long.", -3187);
    c.type = ColumnType::Text;
    c.length = uint16_t(format.isJet3() ? n : 2 * n);
  } else if (In(w, {"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"})) {
    noArgs();
    c.type = ColumnType::Memo;
  } else if (In(w, {"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"})) {
    noArgs();
    c.type = ColumnType::Boolean;
    c.required = false;  // Yes/No is never Null: Access stores No
  } else if (In(w, {"BYTE", "TINYINT", "INTEGER1"})) {
    noArgs();
    c.type = ColumnType::Byte;
    c.length = 1;
  } else if (In(w, {"SMALLINT", "SHORT", "INTEGER2"})) {
    noArgs();
    c.type = ColumnType::Integer;
    c.length = 2;
  } else if (In(w, {"INT", "INTEGER", "LONG", "INTEGER4"})) {
    noArgs();
    c.type = ColumnType::Long;
    c.length = 4;
  } else if (w == "BIGINT") {
    noArgs();
    if (format.version < JetVersion::Ace16) FieldSyntax();
    c.type = ColumnType::BigInt;
    c.length = 8;
  } else if (In(w, {"REAL", "SINGLE", "FLOAT4", "IEEESINGLE"})) {
    noArgs();
    c.type = ColumnType::Single;
    c.length = 4;
  } else if (In(w, {"FLOAT", "DOUBLE", "FLOAT8", "IEEEDOUBLE", "NUMBER", "DOUBLE PRECISION"})) {
    noArgs();
    c.type = ColumnType::Double;
    c.length = 8;
  } else if (In(w, {"NUMERIC", "DECIMAL", "DEC"})) {
    if (args.size() > 2) FieldSyntax();
    int64_t p = args.size() > 0 ? args[0] : 18, s = args.size() > 1 ? args[1] : 0;
    if (p < 1 || p > 28 || s < 0 || s > p) FieldSyntax();
    c.type = ColumnType::Numeric;
    c.length = 17;
    c.precision = uint8_t(p);
    c.scale = uint8_t(s);
  } else if (In(w, {"CURRENCY", "MONEY"})) {
    noArgs();
    c.type = ColumnType::Currency;
    c.length = 8;
  } else if (In(w, {"DATETIME", "DATE", "TIME", "TIMESTAMP"})) {
    noArgs();
    c.type = ColumnType::DateTime;
    c.length = 8;
  } else if (In(w, {"UNIQUEIDENTIFIER", "GUID"})) {
    noArgs();
    c.type = ColumnType::Guid;
    c.length = 16;
  } else if (In(w, {"BINARY", "VARBINARY", "BINARY VARYING", "BIT VARYING"})) {
    if (args.size() > 1) FieldSyntax();
    int64_t n = args.empty() ? 255 : args[0];
    if (n < 1) FieldSyntax();
    if (n > 255) throw AccessError("Size of field '" + column_def.name + "' is too long.", -3187);
    c.type = ColumnType::Binary;
    c.length = uint16_t(n);
  } else if (In(w, {"IMAGE", "LONGBINARY", "GENERAL", "OLEOBJECT"})) {
    noArgs();
    c.type = ColumnType::Ole;
  } else if (In(w, {"COUNTER", "AUTOINCREMENT"})) {
    if (args.size() != 0 && args.size() != 2) FieldSyntax();
    c.type = ColumnType::Long;
    c.length = 4;
    c.autonumber = true;
  } else {
    FieldSyntax();
  }
  if (c.compressed && c.type != ColumnType::Text && c.type != ColumnType::Memo) FieldSyntax();
  return c;
}

}  // namespace accessdb::sql
