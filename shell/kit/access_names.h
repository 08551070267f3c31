// How Access compares object names: without regard to letter case, for
// every script (an "Ä" equals an "ä", not only "A" and "a"). The program's
// one spelling of that rule, for the lists, the catalogs and the renames.
#pragma once

#include <QString>

namespace ferrolink {

inline bool SameAccessName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace ferrolink
