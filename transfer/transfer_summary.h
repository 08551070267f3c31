// What one click or command-line run of a transfer did, table by table: the
// figures a user checks before trusting the copy (rows read, written and
// refused, the column types chosen, the time taken, how it ended and, after
// verification, whether the target equals the source). The window shows it
// in its summary, the command line prints it (as text or JSON) and both
// write it to the transfer log.
//
// Transfer engine; plain data, filled by TransferMonitor (progress.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ferrolink {

enum class TableOutcome {
  Sent,            // created (or replaced) and filled
  NotOverwritten,  // already there and the user said No
  Failed,          // an error stopped it; see `error`
  Cancelled,       // stopped by the user while it ran, its work undone
  NotStarted       // after a cancel, never begun
};

// "sent", "not overwritten", "failed", "cancelled", "not started".
QString OutcomeText(TableOutcome outcome);

// The comparison of a target table with its source (verification.h).
struct TableCheck {
  enum Result { NotChecked, Matched, Differs, Failed } result = NotChecked;
  int64_t source_rows = -1, target_rows = -1;
  QStringList differing_columns;  // by the source's names
  QString text;                   // what differs, or why it could not be checked
  double seconds = 0;
};

struct TableReport {
  QString name;
  QString kind;  // "TABLE" or "VIEW" (an Access query)
  TableOutcome outcome = TableOutcome::NotStarted;
  int64_t rows_total = -1;  // as the source counted them; -1 unknown
  int64_t rows_read = 0, rows_written = 0, rows_refused = 0;
  QString reject_file;  // where refused rows went (empty when none)
  std::vector<uint64_t> refused_checksums;  // per source column, for verification
  QStringList types;    // "Name NVARCHAR(50)", one per column created
  double seconds = 0;
  QString error;
  TableCheck check;
};

struct TransferSummary {
  QString direction;  // "to SQL Server" or "to Access"
  QString started;    // ISO 8601, UTC
  double seconds = 0;
  bool cancelled = false;
  // Cancel was pressed while the tables sent were being verified: those
  // not verified yet keep no result; what was sent stays.
  bool verification_cancelled = false;
  std::vector<TableReport> tables;

  bool anyFailed() const;
  bool anyDiffers() const;  // a verification mismatch
  const TableReport* find(const QString& name) const;
};

// The column declarations of a CREATE TABLE statement as "name TYPE" (names
// without their brackets or backquotes); the row-number column `skip` is
// left out.
QStringList DeclaredTypes(const QString& create_statement, const QString& skip = QString());

// The summary for people: one block per table, then a last line.
QString SummaryText(const TransferSummary& summary);
// The same as one JSON object (for --json).
QByteArray SummaryJson(const TransferSummary& summary, int exit_code);

}  // namespace ferrolink
