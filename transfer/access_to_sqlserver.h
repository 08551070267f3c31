// "Send Table/s To SQL Server" (Form2.PushButton3_Click): every selected
// Access table becomes a SQL Server table with its rows, every selected
// Access query a view.
//
// Transfer engine. Unlike the other buttons this one has no numbered error
// trap. Each table's drop, create, copy and clean-up run in one
// transaction, so a failure leaves the server as the click found that
// table; the objects after it still go, and the click ends with one
// message: the error's own text when it was the only object, otherwise
// which objects were not sent (each with its error) and which were.
#pragma once

#include "shell/kit/window_parts.h"

namespace ferrolink {

void SendTablesToSqlServer(const WindowParts& parts);

}  // namespace ferrolink
