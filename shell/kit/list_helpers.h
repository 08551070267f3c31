// List-box helpers of module `Main`: ListContains and ListRemove.
#pragma once

#include <QListWidget>
#include <QString>

namespace ferrolink {

// True when some item equals `text` ignoring letter case (walks the whole list).
bool ListContains(const QListWidget* list, const QString& text);

// Removes items equal to `text` (case-sensitive). The count is taken once
// and the walk moves on after a removal, so of two equal neighbours only the
// first goes.
void ListRemove(QListWidget* list, const QString& text);

}  // namespace ferrolink
