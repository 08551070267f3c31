// The transfer window's parts for tests of delete and rename: two lists in
// extended selection, logins pointing at a file, and an Env of choice.
#pragma once

#include <QFile>
#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "shell/kit/logins.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/window_parts.h"

namespace ferrolink::testing {

// Fills a list with "name:KIND" entries.
inline void Fill(QListWidget* list, const QStringList& entries) {
  list->clear();
  for (const QString& e : entries) AppendEntry(list, e.section(':', 0, 0), e.section(':', 1));
}

// The list as "name:KIND" entries.
inline QStringList Entries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text() + ":" + EntryKind(list, i);
  return out;
}

// Selects the given rows (and only them); `current` becomes the current
// entry without changing the selection (-1: none).
inline void Select(QListWidget* list, std::initializer_list<int> rows, int current) {
  list->clearSelection();
  list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  if (current < 0) list->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
  for (int r : rows) list->item(r)->setSelected(true);
}

struct WindowFixture {
  WindowFixture() {
    for (QListWidget* l : {&list1, &list2}) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  WindowParts Parts(Env& env) const {
    WindowParts parts{env, logins};
    parts.window = const_cast<QWidget*>(&window);
    parts.list1 = const_cast<QListWidget*>(&list1);
    parts.list2 = const_cast<QListWidget*>(&list2);
    return parts;
  }
  QWidget window;
  QListWidget list1, list2;
  FixedLoginFields logins{{"127.0.0.1", "1433", "sa", "pw", "shop", false}, {}};
};

}  // namespace ferrolink::testing
