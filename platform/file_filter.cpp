// Filter conversion for the file-open dialog (see file_filter.h).
#include "platform/file_filter.h"

namespace ferrolink {

QStringList QtNameFilters(const QString& filter) {
  QStringList parts = filter.split(QLatin1Char('|'));
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  if (parts.size() % 2 == 1 && !parts.last().isEmpty())  // a lone pattern without description
    out << parts.last() + QStringLiteral(" (") + parts.last() + QLatin1Char(')');
  return out;
}

}  // namespace ferrolink
