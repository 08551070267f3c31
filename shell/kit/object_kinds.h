// `AccessKinds` and `SqlServerKinds`: the kind of each entry of List1 and
// List2 ("TABLE" or "VIEW"). The kind rides on the entry itself (an
// ObjectList entry, and the list box item that shows it), so it stays in
// step with the entry through additions, removals and renames.
#pragma once

#include <QListWidget>
#include <QString>

namespace ferrolink {

inline const QString kKindTable = QStringLiteral("TABLE");
inline const QString kKindView = QStringLiteral("VIEW");
inline constexpr int kKindRole = Qt::UserRole + 1;
// A list box item of a SQL Server object outside dbo also keeps the
// object's schema and its own name (the item shows "schema.name").
inline constexpr int kSchemaRole = Qt::UserRole + 2;
inline constexpr int kNameRole = Qt::UserRole + 3;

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
