// Module `MSSQL`, the SQL Server login: the one builder of the SQL Server
// connection string, the silent login check and Form1's "Test Connection".
//
// Every operation that reaches SQL Server builds its string here, afresh,
// from the connection window's current fields (LoginFields). The data-access
// layer (platform/odbc) turns "Driver={SQL Server}" into the driver that is
// installed; this module never sees ODBC.
#pragma once

#include <QString>

#include "shell/kit/logins.h"

class QWidget;

namespace ferrolink {

class Env;

// `SqlServerConnectionString`: with "Local Connection" ticked
// "Driver={SQL Server};Server=<server>;Database=<db>;Uid=<user>;Pwd=<pw>;",
// otherwise with "," + port after the server. Values are inserted exactly as
// typed, even when empty. An encryption other than the default follows as
// "Encrypt=<off|request|require>;TrustServerCertificate=<yes|no>;" (also
// when the password itself ends in such a pair, so that the last pair is
// always the choice).
QString SqlServerConnectionString(const SqlServerLogin& login);

// `CanConnectSqlServer`: true exactly when a new connection opens with the
// current login; every failure is absorbed and nothing is shown. Only a
// failure to create the connection object reaches the caller.
bool CanConnectSqlServer(Env& env, const LoginFields& fields);

// Form1's "Test Connection" (PushButton3_Click): opens a connection with the
// current login under the busy pointer of `window` and answers
// "Connection successful." or "Could not connect. Please check with your
// administrator.". Creating the connection object runs under the error
// report "Form1.PushButton3_Click"; the driver's own text is never shown.
void TestConnection(Env& env, const LoginFields& fields, QWidget* window);

}  // namespace ferrolink
