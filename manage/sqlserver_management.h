// Deleting and renaming SQL Server tables and views: the transfer window's
// "Delete Tables / Views" (Form2.PushButton5_Click) and "Rename Table / View"
// (Form2.PushButton7_Click).
//
// Each click opens its own connection through SqlServerConnectionString,
// sends one statement per object and updates List2 and the entries' kinds
// by hand, following what the server actually did; the catalog is not
// re-read. Form2's buttons call these.
#pragma once

#include <QString>

#include "shell/kit/window_parts.h"

namespace ferrolink {

// Form2.PushButton5_Click: "DROP VIEW" or "DROP TABLE" for every selected
// entry of List2, bottom up, no question. A refused drop is reported and its
// entry stays in the list.
void DeleteSqlServerObjects(const WindowParts& parts);

// Form2.PushButton7_Click: sp_rename of the one selected entry to the name
// typed in the input box; the entry moves to the end of the list with its
// kind and schema (an object outside dbo stays in its schema; "sales.New"
// typed for sales.Orders means New). A refused rename is reported and the entry keeps its old name; the
// same name again renames nothing.
void RenameSqlServerObject(const WindowParts& parts);

// Statement texts, with names quoted so that any character may appear in
// them: "[a]]b]" for an identifier, "N'it''s'" for a text literal. An
// object outside dbo is named with its schema: "DROP TABLE [sales].[Orders]",
// "sp_rename N'[sales].[Orders]', N'Orders2'".
QString SqlServerDropStatement(const QString& kind, const QString& name, const QString& schema = QString());
QString SqlServerRenameStatement(const QString& old_name, const QString& new_name,
                                 const QString& schema = QString());

}  // namespace ferrolink
