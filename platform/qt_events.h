// The real pending-events and busy-pointer implementation behind Env, also
// usable on its own (tests of the pointer convention).
#pragma once

#include "platform/ui_events.h"

namespace ferrolink {

// Qt's event queue and per-window busy pointers; lives as long as the process.
UiEvents& QtWindowEvents();

}  // namespace ferrolink
