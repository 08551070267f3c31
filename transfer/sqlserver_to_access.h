// "Send Table/s To Access" (Form2.PushButton4_Click): every selected SQL
// Server table or view becomes an Access table with its rows.
//
// Transfer engine. Runs under the numbered error trap; its reports end with
// "sql: " and the statement last built (the CREATE, or the INSERT of the
// row that failed).
#pragma once

#include "shell/kit/window_parts.h"

namespace ferrolink {

void SendTablesToAccess(const WindowParts& parts);

}  // namespace ferrolink
