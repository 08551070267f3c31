// The program-wide flag of the customization hand-over (see customization_handover.h).
#include "shell/kit/customization_handover.h"

namespace ferrolink {

bool CustomizationCancelled = false;

}  // namespace ferrolink
