// Small helpers the suites share: the entries of a list as text, filling and
// selecting entries, and writable copies of the Access files made by Microsoft
// Access (the shared test data is read-only; a test works on a copy).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <initializer_list>

#include "shell/kit/object_kinds.h"

namespace ferrolink::testing {

// ---- List entries ----

// The texts of the entries.
inline QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

inline QStringList SelectedItems(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text();
  return out;
}

// The entries as "name:KIND".
inline QStringList Entries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text() + ":" + EntryKind(list, i);
  return out;
}

// Fills a list with "name:KIND" entries.
inline void Fill(QListWidget* list, const QStringList& entries) {
  list->clear();
  for (const QString& e : entries) AppendEntry(list, e.section(':', 0, 0), e.section(':', 1));
}

// Selects the given rows (and only them); `current` becomes the current
// entry without changing the selection (-1: none).
inline void Select(QListWidget* list, std::initializer_list<int> rows, int current) {
  list->clearSelection();
  list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  if (current < 0) list->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
  for (int r : rows) list->item(r)->setSelected(true);
}

// Adds an entry and selects it (making it the current one).
inline void AddSelected(QListWidget* list, const QString& name, const QString& kind = kKindTable) {
  QListWidgetItem* item = AppendEntry(list, name, kind);
  item->setSelected(true);
  list->setCurrentItem(item, QItemSelectionModel::Select);
}

// ---- Files ----

// Writes `bytes` to `path` (a placeholder file by default). A file that
// cannot be written is a test failure naming it.
inline bool WriteFile(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  if (!ok) ADD_FAILURE() << "cannot write " << path.toStdString();
  return ok;
}

// ---- Shared test data ----

// A file of the shared test data, by its path below the data folder.
inline QString SharedDataPath(const QString& relative) {
  return QStringLiteral(FERROLINK_SHARED_DATA "/") + relative;
}

// Copies a file of the shared test data to `target`, writable by its owner.
// A copy that cannot be made is a test failure naming both paths.
inline bool CopySharedFile(const QString& relative, const QString& target) {
  const QString source = SharedDataPath(relative);
  const bool ok = QFile::copy(source, target) && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  if (!ok) ADD_FAILURE() << "cannot copy " << source.toStdString() << " to " << target.toStdString();
  return ok;
}

}  // namespace ferrolink::testing
