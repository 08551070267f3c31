// The statements of a staged load toward SQL Server: a table filled by bulk
// copy is created under a staging name, filled, and given its own name in
// one transaction at the end.
//
// Bulk copy logs in on its own, so it cannot fill a table that the
// transfer's connection created inside its still open transaction. Loading
// a committed staging table keeps what the transaction gave: the target
// table appears whole or not at all, and a table it overwrites is dropped
// only in the final transaction, so a failed load leaves it as it was.
//
// The INSERT path loads a staging table too when a row's conversion error
// has made the server roll back the table's transaction: there every batch
// is a transaction of its own, so a refused row costs only itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "platform/data_access.h"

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

// What fills the staging table `staging` (every column, in order, the first
// numbering the rows): bulk copy when `bulk_copy`, else the connection's
// INSERT path. None when the connection has not that path for this table.
std::unique_ptr<data::BulkInserter> OpenStagingLoad(data::Connection& connection, const QString& staging,
                                                    const std::vector<std::string>& columns, bool bulk_copy);

}  // namespace ferrolink
