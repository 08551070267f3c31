// "Send Table/s To SQL Server" (Form2.PushButton3_Click): every selected
// Access table becomes a SQL Server table with its rows, every selected
// Access query a view.
//
// Transfer engine. Unlike the other buttons this one has no numbered error
// trap: the first error ends the click with the error's own text. Each
// table's drop, create, copy and clean-up run in one transaction, so a
// failure leaves the server as the click found that table.
#pragma once

#include "shell/kit/window_parts.h"

namespace ferrolink {

void SendTablesToSqlServer(const WindowParts& parts);

}  // namespace ferrolink
