// Small pieces both sides' delete and rename procedures share.
#pragma once

#include <memory>

#include "platform/data_access.h"
#include "shell/kit/object_list.h"

namespace ferrolink::manage {

// The connection of the click; a step that uses it after its creation
// failed reports what VB would report instead of crashing.
inline data::Connection& Live(const std::unique_ptr<data::Connection>& connection) {
  if (!connection) throw data::DataError("Object variable or With block variable not set", 91);
  return *connection;
}

inline int SelectedCount(const ObjectList* list) { return list->selectedCount(); }

}  // namespace ferrolink::manage
