// The transfer window's parts for tests of delete and rename: the two object
// lists, logins pointing at a file, and an Env of choice.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "shell/kit/logins.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/window_parts.h"

namespace ferrolink::testing {

// Fills a list with "name:KIND" entries.
inline void Fill(ObjectList* list, const QStringList& entries) {
  list->clear();
  for (const QString& e : entries) AppendEntry(list, e.section(':', 0, 0), e.section(':', 1));
}

// The list as "name:KIND" entries.
inline QStringList Entries(const ObjectList* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text() + ":" + EntryKind(list, i);
  return out;
}

// Selects the given rows (and only them); `current` becomes the current
// entry without changing the selection (-1: none).
inline void Select(ObjectList* list, std::initializer_list<int> rows, int current) {
  list->clearSelection();
  list->setCurrentRow(current);
  for (int r : rows) list->setSelected(r, true);
}

struct WindowFixture {
  WindowParts Parts(Env& env) const {
    WindowParts parts{env, logins};
    parts.window = const_cast<QWidget*>(&window);
    parts.list1 = const_cast<ObjectList*>(&list1);
    parts.list2 = const_cast<ObjectList*>(&list2);
    return parts;
  }
  QWidget window;
  ObjectList list1, list2;
  FixedLoginFields logins{{"127.0.0.1", "1433", "sa", "pw", "shop", false}, {}};
};

}  // namespace ferrolink::testing
