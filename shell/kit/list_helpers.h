// List helpers of module `Main`: ListContains and ListRemove, on the
// object lists behind List1 and List2.
#pragma once

#include <QString>

#include "shell/kit/object_list.h"

namespace ferrolink {

// True when some entry equals `text` ignoring letter case (walks the whole list).
bool ListContains(const ObjectList* list, const QString& text);

// Removes entries equal to `text` (case-sensitive). The count is taken once
// and the walk moves on after a removal, so of two equal neighbours only the
// first goes.
void ListRemove(ObjectList* list, const QString& text);

}  // namespace ferrolink
