// Verification: does each table that arrived equal its source?
//
// Both tables are read in full through the data-access seam and summed by
// the same rules: the row count, and per column an order-independent
// checksum (the sum, modulo 2^64, of a 64-bit hash of every value). Values
// are normalised first as the type maps convert them, so that what a
// faithful copy changes on the way does not count as a difference: every
// number becomes its shortest exact decimal form (an INT, a BIGINT held as
// DECIMAL(19,0), a Yes/No and a BIT all read "1"), dates are compared to the
// millisecond, the empty text counts as NULL (the Access direction stores it
// so), GUIDs and binary values as hexadecimal. Columns are matched by name,
// without regard to letter case.
//
// Transfer engine; reads only.
#pragma once

#include <QMap>
#include <atomic>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/data_access.h"
#include "shell/kit/logins.h"
#include "transfer/transfer_summary.h"

namespace ferrolink {

class Env;

// The figures of one table.
struct TableChecksums {
  int64_t rows = 0;
  QStringList columns;
  std::vector<uint64_t> sums;  // one per column
};

// The normalised text of one value, as it enters the checksum.
std::string NormalisedValue(const data::Value& value);
// What one value adds to its column's checksum.
uint64_t ValueChecksum(const data::Value& value);

// Reads every row of `sql` on `connection`. Once `stop` is set the read
// ends with TransferCancelled.
TableChecksums ComputeChecksums(data::Connection& connection, const QString& sql,
                                const std::atomic<bool>* stop = nullptr);

// Compares a target with its source: Matched, or Differs naming the row
// counts or the columns (by the source's names) that differ. Reading
// failures give Failed with the driver's or engine's text. Rows the target
// refused (`refused_rows`, whose values add `refused_sums` to the source's
// column checksums, RejectFile::checksums) are left out of the source.
TableCheck CompareTables(data::Connection& source, const QString& source_sql, data::Connection& target,
                         const QString& target_sql, const std::atomic<bool>* stop = nullptr,
                         int64_t refused_rows = 0, const std::vector<uint64_t>& refused_sums = {});

// Compares every table the summary lists as sent with its source, on two
// connections of its own, and fills each one's check. `to_sql_server` says
// which side was the source; `sources` names the SQL Server source of an
// Access table when it is not the table of that name in dbo ("[schema].[name]").
// Each table is read off the window's thread, so the window stays live;
// setting `stop` (the Cancel button, Ctrl+C) ends the verification and
// marks the summary's verification_cancelled.
void VerifySentTables(Env& env, const LoginFields& logins, bool to_sql_server, TransferSummary& summary,
                      const QMap<QString, QString>& sources = {}, const std::atomic<bool>* stop = nullptr);

}  // namespace ferrolink
