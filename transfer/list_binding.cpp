// List boxes over object lists (see list_binding.h).
#include "transfer/list_binding.h"

#include <QSignalBlocker>

#include "shell/kit/object_kinds.h"

namespace ferrolink {

void ShowInListBox(const ObjectList& list, QListWidget* box) {
  const QSignalBlocker quiet(box);
  while (box->count() > list.count()) delete box->takeItem(box->count() - 1);
  while (box->count() < list.count()) new QListWidgetItem(box);
  // The current entry first: moving it must not change the selection.
  if (list.currentRow() >= 0) box->setCurrentRow(list.currentRow(), QItemSelectionModel::NoUpdate);
  else box->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
  for (int i = 0; i < list.count(); ++i) {
    QListWidgetItem* item = box->item(i);
    const ObjectEntry& entry = list.at(i);
    const QString text = entry.text();
    if (item->text() != text) item->setText(text);
    if (item->data(kSchemaRole).toString() != entry.schema) item->setData(kSchemaRole, entry.schema);
    if (item->data(kNameRole).toString() != entry.name) item->setData(kNameRole, entry.name);
    if (item->data(kKindRole).toString() != entry.kind) {
      item->setData(kKindRole, entry.kind);
      // Queries and views stand apart from tables at a glance.
      const bool view = entry.kind == kKindView;
      QFont font = box->font();
      font.setItalic(view);
      item->setFont(font);
      item->setToolTip(view ? QStringLiteral("Query / view") : QStringLiteral("Table"));
    }
    if (item->isSelected() != entry.selected) item->setSelected(entry.selected);
  }
}

void ReadListBox(const QListWidget* box, ObjectList& list) {
  std::vector<ObjectEntry> entries;
  entries.reserve(static_cast<size_t>(box->count()));
  for (int i = 0; i < box->count(); ++i) {
    const QListWidgetItem* item = box->item(i);
    // An item added straight to the box (not through its list) is its text.
    const QVariant name = item->data(kNameRole);
    entries.push_back(ObjectEntry{name.isValid() ? name.toString() : item->text(), item->data(kKindRole).toString(),
                                  item->data(kSchemaRole).toString(), item->isSelected()});
  }
  list.assign(std::move(entries), box->currentRow());
}

}  // namespace ferrolink
