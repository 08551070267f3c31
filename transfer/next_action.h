// "Next >": the connection window's hand-over to the transfer window. When
// the server field is filled, the SQL Server login works and the Access file
// exists, both lists of the transfer window are filled afresh, the transfer
// window is shown and the connection window hidden. Otherwise nothing
// happens and nothing is said ("Test Connection" finds the cause).
#pragma once

#include "shell/kit/logins.h"

#include "connect/sqlserver_connection.h"

namespace ferrolink {

class Form1;

// Form1.PushButton2_Click, steps 100–116 under the error report.
void NextAction(Form1& form1);

}  // namespace ferrolink
