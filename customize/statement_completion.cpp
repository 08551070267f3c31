// The customization dialog's "OK" on plain data (see statement_completion.h).
#include "customize/statement_completion.h"

#include "platform/env.h"
#include "shell/kit/sql_text.h"
#include "transfer/temp_names.h"

namespace ferrolink {

void CompleteStatement(ErrorTrap& trap, Env& env, const QString& type, const QStringList& field_names,
                       const QStringList& column_types, QString& sql, QStringList& old_names,
                       QStringList& new_names) {
  // Names handed out for this table: toward SQL Server the opener's
  // row-number column is one of them (it is chosen from the same fields).
  QStringList handed_out;
  if (type == QLatin1String("MSSQL")) handed_out << KeyColumnName(field_names);
  const qsizetype rows = column_types.size();
  for (qsizetype i = 0; i < rows; ++i) {
    trap.step(102, [&] { env.events().processPendingEvents(); });
    const QString field = i < field_names.size() ? field_names[i] : QString();
    QString column;
    if (trap.test(104, [&] { return IsNumericName(field); })) {
      QString name;
      trap.step(106, [&] {
        name = NewFieldName(field_names, handed_out);
        handed_out << name;
      });
      trap.step(108, [&] { column = QuoteName(name); });
      trap.step(110, [&] { old_names << field; });
      trap.step(112, [&] { new_names << name; });
    } else {
      trap.step(114, [&] { column = QuoteName(field); });
    }
    trap.step(116, [&] { sql += column + QLatin1Char(' ') + column_types[i] + QLatin1Char(','); });
  }
  trap.step(120, [&] { sql.chop(1); });
  trap.step(122, [&] { sql += QLatin1Char(')'); });
}

}  // namespace ferrolink
