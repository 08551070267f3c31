// How Access compares object names: without regard to letter case, for
// every script (an "Ä" equals an "ä", not only "A" and "a"). The lists, the
// catalogs and the renames ask here, and this asks the engine, so that the
// program and the file never disagree on whether two names are one object.
#pragma once

#include <QString>

#include "platform/access/access_names.h"

namespace ferrolink {

inline bool SameAccessName(const QString& a, const QString& b) {
  return a == b || data::SameAccessName(a.toStdString(), b.toStdString());
}

}  // namespace ferrolink
