// Module `MSSQL`, the SQL Server catalog: fills the transfer window's List2
// (its object list) with the user tables and views of the database, each entry carrying its
// kind ("TABLE" or "VIEW").
//
// Reads OpenSchema(adSchemaTables) on a connection opened with
// SqlServerConnectionString; runs under the error report
// "MSSQL.AddTablesToMSSQLListbox". Called by "Next >" (transfer window).
#pragma once

#include "shell/kit/logins.h"
#include "shell/kit/object_list.h"

namespace ferrolink {

class Env;

// `AddTablesToMSSQLListbox`: clears `list2` (after the schema query) and
// appends, in the order the schema delivers them, the TABLE_NAME of every
// row whose TABLE_TYPE is exactly "TABLE" or "VIEW" and whose TABLE_SCHEMA,
// upper-cased, is neither "SYS" nor "INFORMATION_SCHEMA". Each entry keeps
// its TABLE_SCHEMA, as it keeps its kind: objects outside dbo show as
// "schema.name", and every operation on the entry names it with its schema. Window events run
// before every table row. A failed step is reported and the procedure goes
// on; a catalog that could not be read leaves the list empty.
void AddTablesToMSSQLListbox(Env& env, const LoginFields& fields, ObjectList* list2);

}  // namespace ferrolink
