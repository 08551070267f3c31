// The file-open dialog's filter, converted from the program's
// "description|pattern|description|pattern|" form into Qt's name filters.
#pragma once

#include <QString>
#include <QStringList>

namespace ferrolink {

// One Qt name filter per description/pattern pair: "description (pattern)".
// Patterns separated by ";" become space-separated; a trailing "|" is allowed.
// Qt reads the patterns from the last parentheses, so a description that
// itself holds parentheses keeps them.
QStringList QtNameFilters(const QString& filter);

}  // namespace ferrolink
