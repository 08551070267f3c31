// The Access engine behind the data-access seam.
#pragma once

#include <memory>

#include "platform/data_access.h"

namespace ferrolink::data {

// A closed connection to an Access file through Ferrolink's own engine.
std::unique_ptr<Connection> NewAccessConnection();

}  // namespace ferrolink::data
