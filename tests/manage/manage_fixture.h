// The transfer window's parts for tests of delete and rename: the two object
// lists, logins pointing at a file, and an Env of choice.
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
