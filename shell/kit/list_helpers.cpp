// List helpers of module `Main`.
#include "shell/kit/list_helpers.h"

#include "shell/kit/access_names.h"

namespace ferrolink {

bool ListContains(const ObjectList* list, const QString& text) {
  bool found = false;
  for (int i = 0; i < list->count(); ++i)
    if (SameAccessName(list->text(i), text)) found = true;
  return found;
}

void ListRemove(ObjectList* list, const QString& text) {
  const int count = list->count();
  for (int i = 0; i < count; ++i)
    if (i < list->count() && list->text(i) == text) list->removeAt(i);
}

}  // namespace ferrolink
