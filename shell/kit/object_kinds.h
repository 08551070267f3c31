// `AccessKinds` and `SqlServerKinds`: the kind of each entry of List1 and
// List2 ("TABLE" or "VIEW"). The kind rides on the list item itself, so it
// stays in step with the entry through additions, removals and renames.
#pragma once

#include <QListWidget>
#include <QString>

namespace ferrolink {

inline const QString kKindTable = QStringLiteral("TABLE");
inline const QString kKindView = QStringLiteral("VIEW");
inline constexpr int kKindRole = Qt::UserRole + 1;

// Appends `name` with its kind at the end of the list.
inline QListWidgetItem* AppendEntry(QListWidget* list, const QString& name, const QString& kind) {
  auto* item = new QListWidgetItem(name, list);
  item->setData(kKindRole, kind);
  return item;
}

// The kind recorded for the entry at `row` ("" when none).
inline QString EntryKind(const QListWidget* list, int row) {
  const QListWidgetItem* item = list->item(row);
  return item ? item->data(kKindRole).toString() : QString();
}

}  // namespace ferrolink
