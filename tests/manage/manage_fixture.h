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
#include "tests/support/test_kit.h"
#include "shell/kit/window_parts.h"

namespace ferrolink::testing {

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
