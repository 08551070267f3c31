// Small pieces both sides' delete and rename procedures share.
#pragma once

#include <QListWidget>
#include <memory>

#include "platform/data_access.h"

namespace ferrolink::manage {

// The connection of the click; a step that uses it after its creation
// failed reports what VB would report instead of crashing.
inline data::Connection& Live(const std::unique_ptr<data::Connection>& connection) {
  if (!connection) throw data::DataError("Object variable or With block variable not set", 91);
  return *connection;
}

inline int SelectedCount(const QListWidget* list) {
  int count = 0;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) ++count;
  return count;
}

}  // namespace ferrolink::manage
