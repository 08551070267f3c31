// "Send Table/s To Access" (Form2.PushButton4_Click): every selected SQL
// Server table or view becomes an Access table with its rows.
//
// Transfer engine. Runs under the numbered error trap; its reports end with
// "sql: " and the statement last built (the CREATE, or the INSERT of the
// row that failed). A row the Access file refuses on its own is written to
// the table's reject file (transfer/reject_file.h) and the table reported
// once; a failing table does not stop the tables after it.
#pragma once

#include "shell/kit/window_parts.h"

namespace ferrolink {

void SendTablesToAccess(const WindowParts& parts);

}  // namespace ferrolink
