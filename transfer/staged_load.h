// The statements of a staged load toward SQL Server: a table filled by bulk
// copy is created under a staging name, filled, and given its own name in
// one transaction at the end.
//
// Bulk copy logs in on its own, so it cannot fill a table that the
// transfer's connection created inside its still open transaction. Loading
// a committed staging table keeps what the transaction gave: the target
// table appears whole or not at all, and a table it overwrites is dropped
// only in the final transaction, so a failed load leaves it as it was.
#pragma once

#include <optional>

#include <QString>

namespace ferrolink {

// "~" + the name (at most 100 characters of it) + "~" + eight hex digits:
// within SQL Server's 128 and unlike any name a transfer creates.
QString StagingTableName(const QString& name);

// The CREATE TABLE statement for the staging table: `statement` with its
// opening "CREATE TABLE [name]" written for `staging`. Empty when the
// statement does not open that way (nothing is then staged).
std::optional<QString> StagingStatement(const QString& statement, const QString& name, const QString& staging);

// sp_rename of the staging table to the table's own name.
QString RenameStagingStatement(const QString& staging, const QString& name);

}  // namespace ferrolink
