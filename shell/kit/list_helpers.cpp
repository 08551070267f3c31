// List-box helpers of module `Main`.
#include "shell/kit/list_helpers.h"

namespace ferrolink {

bool ListContains(const QListWidget* list, const QString& text) {
  bool found = false;
  const QString wanted = text.toLower();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().toLower() == wanted) found = true;
  return found;
}

void ListRemove(QListWidget* list, const QString& text) {
  const int count = list->count();
  for (int i = 0; i < count; ++i) {
    QListWidgetItem* item = list->item(i);
    if (item && item->text() == text) delete list->takeItem(i);
  }
}

}  // namespace ferrolink
