// SQL Server key statements (see key_statements.h).
#include "transfer/key_statements.h"

#include <QRegularExpression>

#include "shell/kit/sql_text.h"
#include "shell/kit/utf8_text.h"

namespace ferrolink {
namespace {

// Builds the parenthesized key list used after PRIMARY KEY and in CREATE INDEX: each name is
// decoded from UTF-8 and quoted by QuoteName, and descending columns get " DESC". Columns a and b,
// b descending, give "(a, b DESC)" with both names quoted.
QString KeyList(const std::vector<data::KeyColumn>& columns) {
  QStringList parts;
  for (const data::KeyColumn& c : columns)
    parts << QuoteName(FromUtf8(c.name)) + (c.descending ? QStringLiteral(" DESC") : QString());
  return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The same list without sort direction, for the column lists on both sides of FOREIGN KEY ...
// REFERENCES.
QString NameList(const std::vector<std::string>& names) {
  QStringList parts;
  for (const std::string& n : names) parts << QuoteName(FromUtf8(n));
  return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

const char* ActionWords(data::ReferenceAction action) {
  switch (action) {
    case data::ReferenceAction::Cascade: return "CASCADE";
    case data::ReferenceAction::SetNull: return "SET NULL";
    case data::ReferenceAction::SetDefault: return "SET DEFAULT";
    // NoAction breaks out to the final return, as does any value outside the enum.
    case data::ReferenceAction::NoAction: break;
  }
  return "NO ACTION";
}

// Trims the piece and drops one trailing comma, then requires an exact integer type name. " INT,"
// counts, but "INT NOT NULL" does not, so a type that already carries words after it never gets
// IDENTITY or COUNTER.
bool IsIntegerPiece(const QString& piece) {
  const QString type = piece.trimmed().chopped(piece.trimmed().endsWith(QLatin1Char(',')) ? 1 : 0).trimmed();
  return type == QLatin1String("INT") || type == QLatin1String("SMALLINT") || type == QLatin1String("TINYINT") ||
         type == QLatin1String("BYTE") || type == QLatin1String("BIGINT");
}

}  // namespace

// The name comes back unquoted; every caller passes it through QuoteName.
QString PrimaryKeyConstraintName(const QString& table) { return QStringLiteral("PK_") + table; }

// A piece is the type text of one column in CREATE TABLE, possibly ending in a comma. The comma is
// split off so additions go before it and is put back at the end. A column missing from the plan,
// matched case-insensitively, returns the piece unchanged. For a planned column Id with identity
// "IDENTITY(1,1)", "INT," becomes "INT IDENTITY(1,1) NOT NULL,".
QString SqlServerKeyPlan::declare(const QString& column, const QString& piece) const {
  for (const Column& c : columns) {
    if (c.name.compare(column, Qt::CaseInsensitive) != 0) continue;
    QString type = piece;
    const bool comma = type.endsWith(QLatin1Char(','));
    if (comma) type.chop(1);
    if (!c.identity.isEmpty() && IsIntegerPiece(piece)) type += QLatin1Char(' ') + c.identity;
    // Identity columns are made NOT NULL even when not required, and an existing NOT NULL is not
    // repeated.
    if ((c.not_null || !c.identity.isEmpty()) && !type.contains(QLatin1String("NOT NULL")))
      type += QStringLiteral(" NOT NULL");
    return comma ? type + QLatin1Char(',') : type;
  }
  return piece;
}

// Like declare, but a VARCHAR, NVARCHAR, VARBINARY or NVARBINARY column that would become NOT NULL
// is created as written. It is recorded in `later` with its comma-free type, so
// RequiredColumnStatement can add NOT NULL after the load.
QString SqlServerKeyPlan::declareStaged(const QString& column, const QString& piece, QList<Deferred>* later) const {
  const QString declared = declare(column, piece);
  // Nothing to stage when declare added nothing, or when the caller collects no deferred columns.
  if (declared == piece || !later) return declared;
  QString type = piece.trimmed();
  if (type.endsWith(QLatin1Char(','))) type.chop(1);
  // TEXT cannot be altered; it keeps its NOT NULL (an empty value there
  // fails the load with the server's text).
  static const QRegularExpression kEmptiable(QStringLiteral("^N?VAR(CHAR|BINARY)\\((\\d+|MAX)\\)$"),
                                             QRegularExpression::CaseInsensitiveOption);
  // The whole type must match, e.g. "NVARCHAR(255)" or "VARBINARY(MAX)". Anything with trailing
  // words keeps the NOT NULL it was declared with.
  if (!kEmptiable.match(type).hasMatch()) return declared;
  // An identity column keeps its full declaration now, because the deferred ALTER restates only
  // the type and NOT NULL, not the IDENTITY clause.
  for (const Column& c : columns)
    if (c.name.compare(column, Qt::CaseInsensitive) == 0 && !c.identity.isEmpty()) return declared;
  *later << Deferred{column, type};
  return piece;
}

// Three outcomes: an empty string for no default (empty or Null), a SQL Server DEFAULT expression,
// or nullopt when the Access text cannot be carried over. A leading "=" is ignored, so "=+5"
// becomes "(5)".
std::optional<QString> SqlServerDefault(const QString& access_default) {
  QString t = access_default.trimmed();
  if (t.startsWith(QLatin1Char('='))) t = t.mid(1).trimmed();
  static const QRegularExpression kNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (t.isEmpty() || t.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) return QString();
  // The sign "+" is dropped and "-" kept, so "-3" becomes "(-3)". ".5" and "1e3" also match.
  if (kNumber.match(t).hasMatch()) return QLatin1Char('(') + (t.startsWith(QLatin1Char('+')) ? t.mid(1) : t) + QLatin1Char(')');
  for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
    if (t.size() < 2 || !t.startsWith(quote) || !t.endsWith(quote)) continue;
    QString inner = t.mid(1, t.size() - 2);
    const QString doubled = QString(quote) + quote;
    // After doubled quotes are removed, a remaining quote means several quoted texts are joined,
    // as in "a" & "b", and the text is refused. remove() changes inner, which is why the next line
    // takes it from t again.
    if (inner.remove(doubled).contains(quote)) return std::nullopt;  // an expression of several texts
    // Doubled quotes become single ones before QuoteLiteral escapes the text for SQL Server.
    // "It""s" becomes It"s, and the result is (N'It"s').
    inner = t.mid(1, t.size() - 2).replace(doubled, QString(quote));
    return QStringLiteral("(N'") + QuoteLiteral(inner) + QStringLiteral("')");
  }
  for (const char* yes : {"Yes", "True", "On"})
    if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return QStringLiteral("(1)");
  for (const char* no : {"No", "False", "Off"})
    if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return QStringLiteral("(0)");
  // Expressions and function calls such as Date() have no SQL Server form here.
  return std::nullopt;
}

// The reverse conversion, with the same three outcomes: an empty string for NULL, a number or
// quoted text for Access, and nullopt otherwise, e.g. for getdate().
std::optional<QString> AccessDefault(const QString& sql_server_default) {
  QString t = sql_server_default.trimmed();
  // SQL Server keeps the definition in parentheses, numbers in two pairs.
  while (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
    int depth = 0;
    bool outer = true;
    // Scans every character except the last. If the depth reaches 0 before the end, the first "("
    // closes early and the outer pair does not enclose the whole text. "((0))" strips to "0", but
    // "(1)+(2)" is kept as it is because its depth falls to 0 at the first ")".
    for (qsizetype i = 0; i < t.size() - 1 && outer; ++i) {
      depth += t[i] == QLatin1Char('(') ? 1 : t[i] == QLatin1Char(')') ? -1 : 0;
      outer = depth > 0;
    }
    if (!outer) break;
    t = t.mid(1, t.size() - 2).trimmed();
  }
  // Unlike the Access side, a leading "+" is not accepted and the number is returned unchanged.
  static const QRegularExpression kNumber(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  static const QRegularExpression kText(QStringLiteral("^N?'((?:[^']|'')*)'$"));
  if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return QString();
  if (kNumber.match(t).hasMatch()) return t;
  // The N prefix is dropped, and doubled quotes inside are kept as they are.
  if (const auto m = kText.match(t); m.hasMatch()) return QLatin1Char('\'') + m.captured(1) + QLatin1Char('\'');
  return std::nullopt;
}

// Given one statement from a plan's after_copy, returns the columns it makes unique. For the
// primary key these are the schema's key columns; for a unique index they are the columns of the
// index whose CREATE UNIQUE INDEX prefix the statement starts with. Any other statement gives an
// empty list.
QStringList UniqueKeyColumns(const data::TableSchema& schema, const QString& statement) {
  QStringList out;
  if (statement.contains(QLatin1String(" PRIMARY KEY "))) {
    for (const data::KeyColumn& k : schema.primary_key) out << FromUtf8(k.name);
    return out;
  }
  for (const data::IndexSchema& index : schema.indexes) {
    if (!index.unique ||
        !statement.startsWith(QStringLiteral("CREATE UNIQUE INDEX ") + QuoteName(FromUtf8(index.name)) + QLatin1Char(' ')))
      continue;
    for (const data::KeyColumn& k : index.columns) out << FromUtf8(k.name);
    break;
  }
  return out;
}

// Lists at most five key value combinations that occur more than once, each with its count.
// Columns a and b give "SELECT TOP 5 a, b, COUNT(*) FROM t GROUP BY a, b HAVING COUNT(*) > 1",
// with the names quoted.
QString DuplicateKeysQuery(const QString& table, const QStringList& columns) {
  QStringList quoted;
  for (const QString& c : columns) quoted << QuoteName(c);
  const QString list = quoted.join(QStringLiteral(", "));
  return QStringLiteral("SELECT TOP 5 ") + list + QStringLiteral(", COUNT(*) FROM ") + QuoteName(table) +
         QStringLiteral(" GROUP BY ") + list + QStringLiteral(" HAVING COUNT(*) > 1");
}

// The type was saved without its comma by declareStaged, so the statement reads "... ALTER COLUMN
// c NVARCHAR(50) NOT NULL".
QString RequiredColumnStatement(const QString& table, const SqlServerKeyPlan::Deferred& column) {
  return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ALTER COLUMN ") + QuoteName(column.column) +
         QLatin1Char(' ') + column.type + QStringLiteral(" NOT NULL");
}

namespace {

// The declaration the user wrote for `column`; empty when none.
QString DeclarationOf(const QList<QPair<QString, QString>>& declared, const QString& column) {
  // The first case-insensitive match wins.
  for (const auto& [name, declaration] : declared)
    if (QString::compare(name, column, Qt::CaseInsensitive) == 0) return declaration.trimmed();
  return QString();
}

// The type of a declaration, without the NULL / NOT NULL that may follow it.
QString DeclaredType(const QString& declaration) {
  // Only a NULL or NOT NULL at the very end is removed: "INT IDENTITY(1,1) NOT NULL" becomes "INT
  // IDENTITY(1,1)".
  static const QRegularExpression nullability(QStringLiteral("\\s+(NOT\\s+)?NULL\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
  return QString(declaration).remove(nullability).trimmed();
}

// Whether SQL Server can index a column declared so: not the long types.
bool KeyableOnSqlServer(const QString& declaration) {
  const QString upper = declaration.toUpper();
  // An empty declaration, a column the user gave no type, counts as not keyable, and any (MAX)
  // type counts too.
  if (upper.isEmpty() || upper.contains(QStringLiteral("(MAX)"))) return false;
  for (const char* type : {"TEXT", "NTEXT", "IMAGE", "XML", "GEOGRAPHY", "GEOMETRY"}) {
    const QString t = QString::fromLatin1(type);
    // A listed name matches alone or followed by a space, so "TEXT" does not catch "NTEXT" or
    // "TEXTURE".
    if (upper == t || upper.startsWith(t + QLatin1Char(' '))) return false;
  }
  return true;
}

// The first column of `columns` whose customized type cannot be a key, as
// the notes name it ("ntext of Notes"); empty when all can.
QString UnkeyableColumn(const std::vector<data::KeyColumn>& columns, const QList<QPair<QString, QString>>& declared) {
  for (const data::KeyColumn& k : columns) {
    const QString column = FromUtf8(k.name);
    const QString declaration = DeclarationOf(declared, column);
    if (!KeyableOnSqlServer(DeclaredType(declaration)))
      return (declaration.isEmpty() ? QStringLiteral("no type") : DeclaredType(declaration)) + QStringLiteral(" of ") +
             column;
  }
  return QString();
}

}  // namespace

// Customized tables use the user's declarations, so only the primary key and indexes are planned,
// with notes for what is lost. Otherwise, columns needing NOT NULL or IDENTITY go into
// plan.columns for declare, and defaults, the key and indexes become after_copy statements.
SqlServerKeyPlan PlanSqlServerKeys(const data::TableSchema& schema, const QString& table, bool customized,
                                   int64_t row_count, const QList<QPair<QString, QString>>& declared) {
  SqlServerKeyPlan plan;
  const QString quoted = QuoteName(table);
  const bool has_key = !schema.primary_key.empty();
  if (customized) {
    QStringList lost;
    if (has_key) {
      // The key stays when its columns' new types can hold one; they are
      // made NOT NULL first, as a primary key needs.
      const QString unkeyable = UnkeyableColumn(schema.primary_key, declared);
      if (!unkeyable.isEmpty()) {
        plan.notes << table + QStringLiteral(": primary key not kept: the customized type ") + unkeyable +
                          QStringLiteral(" cannot be a key");
      } else {
        for (const data::KeyColumn& k : schema.primary_key) {
          const QString column = FromUtf8(k.name);
          const QString declaration = DeclarationOf(declared, column);
          // SQL Server never lets an identity column be nullable, so the column needs no ALTER.
          if (declaration.contains(QStringLiteral("IDENTITY"), Qt::CaseInsensitive)) continue;
          plan.after_copy << QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ALTER COLUMN ") +
                                 QuoteName(column) + QLatin1Char(' ') + DeclaredType(declaration) +
                                 QStringLiteral(" NOT NULL");
        }
        plan.after_copy << QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD CONSTRAINT ") +
                               QuoteName(PrimaryKeyConstraintName(table)) + QStringLiteral(" PRIMARY KEY ") +
                               KeyList(schema.primary_key);
      }
    }
    bool required = false, identity = false;
    for (const data::ColumnSchema& c : schema.columns) {
      required |= c.required;
      identity |= c.identity.has_value();
    }
    if (required) lost << QStringLiteral("required columns");
    if (identity) lost << QStringLiteral("AutoNumber");
    bool defaults = false;
    for (const data::ColumnSchema& c : schema.columns)
      defaults |= !c.default_text.empty() && SqlServerDefault(FromUtf8(c.default_text)) != QString();
    if (defaults) lost << QStringLiteral("defaults");
    if (!lost.isEmpty())
      plan.notes << table + QStringLiteral(": ") + lost.join(QStringLiteral(", ")) +
                        QStringLiteral(" not kept: the column types were customized");
  } else {
    for (const data::ColumnSchema& c : schema.columns) {
      SqlServerKeyPlan::Column column;
      column.name = FromUtf8(c.name);
      column.not_null = c.required;
      // Primary key columns become NOT NULL even when Access does not mark them required.
      for (const data::KeyColumn& k : schema.primary_key)
        column.not_null |= QString::compare(FromUtf8(k.name), column.name, Qt::CaseInsensitive) == 0;
      if (c.identity && plan.identity_column.isEmpty()) {
        // An empty table starts where Access would have gone on; a filled
        // one is moved on after the copy (ReseedStatement).
        const int64_t seed = row_count == 0 && c.identity->next && *c.identity->next > 1 ? *c.identity->next : 1;
        column.identity = QStringLiteral("IDENTITY(%1,%2)").arg(seed).arg(c.identity->increment);
        plan.identity_column = column.name;
      }
      if (c.guid_autonumber)
        plan.notes << table + QStringLiteral(": ") + column.name +
                          QStringLiteral(" keeps its Replication IDs, but new rows get none (no AutoNumber of that kind on SQL Server)");
      // Columns needing neither change are left out, so declare returns their pieces unchanged.
      if (column.not_null || !column.identity.isEmpty()) plan.columns << column;
    }
    for (const data::ColumnSchema& c : schema.columns) {
      if (c.default_text.empty()) continue;
      const QString text = FromUtf8(c.default_text), column = FromUtf8(c.name);
      const std::optional<QString> value = SqlServerDefault(text);
      if (!value)
        plan.notes << table + QStringLiteral(": default ") + text + QStringLiteral(" of ") + column +
                          QStringLiteral(" not carried: SQL Server gets only a number, a text or Yes/No");
      else if (!value->isEmpty())
        // Named after table and column: constraint names are schema-wide.
        plan.after_copy << QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD CONSTRAINT ") +
                               QuoteName(QStringLiteral("DF_") + table + QLatin1Char('_') + column) +
                               QStringLiteral(" DEFAULT ") + *value + QStringLiteral(" FOR ") + QuoteName(column);
    }
    if (has_key)
      plan.after_copy << QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD CONSTRAINT ") +
                             QuoteName(PrimaryKeyConstraintName(table)) + QStringLiteral(" PRIMARY KEY ") +
                             KeyList(schema.primary_key);
  }
  // Indexes without columns are skipped. For a customized table, an index over a type that cannot
  // be keyed is dropped with a note.
  for (const data::IndexSchema& index : schema.indexes) {
    if (index.columns.empty()) continue;
    if (customized) {
      const QString unkeyable = UnkeyableColumn(index.columns, declared);
      if (!unkeyable.isEmpty()) {
        plan.notes << table + QStringLiteral(": index ") + FromUtf8(index.name) +
                          QStringLiteral(" not kept: the customized type ") + unkeyable +
                          QStringLiteral(" cannot be a key");
        continue;
      }
    }
    QString statement = QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                        QStringLiteral("INDEX ") + QuoteName(FromUtf8(index.name)) + QStringLiteral(" ON ") + quoted +
                        QLatin1Char(' ') + KeyList(index.columns);
    if (index.unique) {
      // Access lets any number of rows leave a unique index's columns
      // empty; SQL Server counts Null as a value unless the index leaves
      // such rows out.
      QStringList filter;
      for (const data::KeyColumn& k : index.columns) {
        const data::ColumnSchema* column = schema.column(k.name);
        // A column counts as not null only if it is required or an identity column, and only when
        // the types are not customized, since only then does the plan apply NOT NULL. A unique
        // index over required a and optional b gets "WHERE b IS NOT NULL".
        const bool not_null = column && (column->required || column->identity) && !customized;
        if (!not_null) filter << QuoteName(FromUtf8(k.name)) + QStringLiteral(" IS NOT NULL");
      }
      if (!filter.isEmpty()) statement += QStringLiteral(" WHERE ") + filter.join(QStringLiteral(" AND "));
    }
    plan.after_copy << statement;
  }
  return plan;
}

// Nothing is needed when there is no identity, Access reports no next value, or the table is
// empty, because an empty table was already seeded at creation.
std::optional<QString> ReseedStatement(const QString& table, const data::ColumnSchema& column, int64_t row_count,
                                       std::optional<int64_t> largest_value) {
  if (!column.identity || !column.identity->next || row_count == 0) return std::nullopt;
  // The last value Access handed out. With next 101 and increment 1 this is 100. If the largest
  // copied value is 80, the reseed to 100 makes the next insert get 101. If it is 100 or more,
  // nothing is sent.
  const int64_t last = *column.identity->next - column.identity->increment;
  if (largest_value && *largest_value >= last) return std::nullopt;  // the server goes on after the largest itself
  // CHECKIDENT takes the table as a string, so the quoted name is also escaped as a literal.
  return QStringLiteral("DBCC CHECKIDENT (N'") + QuoteLiteral(QuoteName(table)) +
         QStringLiteral("', RESEED, %1) WITH NO_INFOMSGS").arg(last);
}

// While ON, SQL Server accepts explicit values for the identity column, which copying the existing
// numbers needs.
QString IdentityInsertStatement(const QString& table, bool on) {
  return QStringLiteral("SET IDENTITY_INSERT ") + QuoteName(table) + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
}

QString DropConstraintStatement(const QString& table, const QString& constraint) {
  return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" DROP CONSTRAINT ") + QuoteName(constraint);
}

QString ForeignKeyStatement(const QString& table, const data::ForeignKeySchema& fk) {
  QString statement = QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ADD CONSTRAINT ") +
                      QuoteName(FromUtf8(fk.name)) + QStringLiteral(" FOREIGN KEY ") + NameList(fk.columns) +
                      QStringLiteral(" REFERENCES ") + QuoteName(FromUtf8(fk.referenced_table)) + QLatin1Char(' ') +
                      NameList(fk.referenced_columns);
  // NO ACTION is SQL Server's default, so it is left unwritten.
  if (fk.on_update != data::ReferenceAction::NoAction)
    statement += QStringLiteral(" ON UPDATE ") + QLatin1String(ActionWords(fk.on_update));
  if (fk.on_delete != data::ReferenceAction::NoAction)
    statement += QStringLiteral(" ON DELETE ") + QLatin1String(ActionWords(fk.on_delete));
  return statement;
}

// The Access counterpart of SqlServerKeyPlan::declare, and it keeps the same comma handling.
QString AccessKeyPlan::declare(const QString& column, const QString& piece) const {
  QString type = piece;
  const bool comma = type.endsWith(QLatin1Char(','));
  if (comma) type.chop(1);
  const bool identity = !identity_column.isEmpty() && identity_column.compare(column, Qt::CaseInsensitive) == 0;
  // An INT, SMALLINT, TINYINT or BYTE identity column is replaced entirely by " COUNTER", with no
  // NOT NULL added. A BIGINT identity column keeps its type and only gets NOT NULL.
  if (identity && IsIntegerPiece(type) && type.trimmed() != QLatin1String("BIGINT"))
    type = QStringLiteral(" COUNTER");
  else if ((identity || not_null.contains(column, Qt::CaseInsensitive)) && !type.contains(QLatin1String("NOT NULL")))
    type += QStringLiteral(" NOT NULL");
  // A default is not appended twice when the piece already has one.
  for (const auto& [name, value] : defaults)
    if (name.compare(column, Qt::CaseInsensitive) == 0 && !type.contains(QLatin1String(" DEFAULT ")))
      type += QStringLiteral(" DEFAULT ") + value;
  return comma ? type + QLatin1Char(',') : type;
}

namespace {

// The filter SQL Server needs for a unique index over columns that may be
// empty, which Access's unique index is without one: "([a] IS NOT NULL)" or
// "([a] IS NOT NULL AND [b] IS NOT NULL)".
bool OnlyLeavesOutEmptyKeys(const data::IndexSchema& index) {
  // Returns true only for a unique index whose filter consists of one or more IS NOT NULL tests,
  // joined by AND, on the index's own columns. Tests must be quoted as QuoteName quotes them, but
  // case and order do not matter. Such an index is then created without the filter.
  QString filter = FromUtf8(index.filter).trimmed();
  while (filter.startsWith(QLatin1Char('(')) && filter.endsWith(QLatin1Char(')'))) filter = filter.mid(1, filter.size() - 2).trimmed();
  QStringList wanted;
  for (const data::KeyColumn& k : index.columns) wanted << QuoteName(FromUtf8(k.name)) + QStringLiteral(" IS NOT NULL");
  QStringList parts = filter.split(QStringLiteral(" AND "), Qt::SkipEmptyParts, Qt::CaseInsensitive);
  for (QString& p : parts) {
    p = p.trimmed();
    while (p.startsWith(QLatin1Char('(')) && p.endsWith(QLatin1Char(')'))) p = p.mid(1, p.size() - 2).trimmed();
  }
  // An empty filter is not treated as leaving out empty keys.
  if (parts.isEmpty()) return false;
  for (const QString& p : parts)
    if (!wanted.contains(p, Qt::CaseInsensitive)) return false;
  // A non-unique filtered index gives false, so it is dropped with a note.
  return index.unique;
}

}  // namespace

// Identity columns, required columns and defaults go to declare; the primary key and indexes go to
// after_copy; and everything Access cannot hold is recorded in notes.
AccessKeyPlan PlanAccessKeys(const data::TableSchema& schema, const QString& table, bool customized) {
  AccessKeyPlan plan;
  bool customized_lost = false;
  const QString quoted = QuoteName(table);
  for (const data::ColumnSchema& c : schema.columns) {
    const QString name = FromUtf8(c.name);
    if (!c.default_text.empty()) {
      // With customized types, every default is dropped, with a note for each.
      const std::optional<QString> value = customized ? std::nullopt : AccessDefault(FromUtf8(c.default_text));
      if (!value)
        plan.notes << table + QStringLiteral(": default ") + FromUtf8(c.default_text) + QStringLiteral(" of ") + name +
                          (customized ? QStringLiteral(" not carried: the column types were customized")
                                      : QStringLiteral(" not carried: Access gets only a number or a text"));
      else if (!value->isEmpty() && !c.identity)
        plan.defaults << qMakePair(name, *value);
    }
    if (customized) {
      customized_lost |= c.required || c.identity.has_value();
      continue;
    }
    // Only the first identity column becomes COUNTER. Other identity columns are neither identity
    // nor NOT NULL unless they are required.
    if (c.identity && plan.identity_column.isEmpty()) plan.identity_column = name;
    else if (c.required) plan.not_null << name;
  }
  if (customized_lost)
    plan.notes << table + QStringLiteral(": required columns and IDENTITY not kept: the column types were customized");
  // The key goes even on customized types: one the engine refuses on the
  // new types is named with the engine's text.
  if (!schema.primary_key.empty())
    plan.after_copy << QStringLiteral("ALTER TABLE ") + quoted + QStringLiteral(" ADD CONSTRAINT [PrimaryKey] PRIMARY KEY ") +
                           KeyList(schema.primary_key);
  for (const data::IndexSchema& index : schema.indexes) {
    const QString name = FromUtf8(index.name);
    // Indexes with included columns, or with a filter other than one that only leaves out empty
    // keys, are noted and skipped.
    if (!index.included.empty()) {
      plan.notes << table + QStringLiteral(": index ") + name + QStringLiteral(" not carried: Access has no included columns");
      continue;
    }
    if (!index.filter.empty() && !OnlyLeavesOutEmptyKeys(index)) {
      plan.notes << table + QStringLiteral(": index ") + name + QStringLiteral(" not carried: Access has no filtered index (") +
                        FromUtf8(index.filter) + QLatin1Char(')');
      continue;
    }
    // Unlike the SQL Server plan, no filter is written and an index without columns is not
    // skipped.
    plan.after_copy << QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                           QStringLiteral("INDEX ") + QuoteName(name) + QStringLiteral(" ON ") + quoted + QLatin1Char(' ') +
                           KeyList(index.columns);
  }
  return plan;
}

// Works on a copy of fk. SET NULL and SET DEFAULT become NO ACTION, and a text such as "ON DELETE
// SET NULL" is recorded in `dropped` if one is given. CASCADE and NO ACTION pass through
// unchanged.
QString AccessForeignKeyStatement(const QString& table, const data::ForeignKeySchema& fk, QStringList* dropped) {
  data::ForeignKeySchema access = fk;
  auto keep = [&](data::ReferenceAction& action, const char* when) {
    if (action == data::ReferenceAction::NoAction || action == data::ReferenceAction::Cascade) return;
    if (dropped) *dropped << QStringLiteral("ON %1 %2").arg(QLatin1String(when), QLatin1String(ActionWords(action)));
    action = data::ReferenceAction::NoAction;
  };
  keep(access.on_update, "UPDATE");
  keep(access.on_delete, "DELETE");
  return ForeignKeyStatement(table, access);
}

}  // namespace ferrolink
