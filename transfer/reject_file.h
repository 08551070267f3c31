// Rows a target database refused during one table's copy. Each refused row
// is written, with its row number, every column's value and the engine's or
// server's own text, to a file beside the Access file, so that no refused
// value is lost; the transfer then tells the user once per table how many
// rows were refused and where they are, instead of one message per row.
//
// Transfer engine; used by the transfers. Writes to the file system only
// when a row is refused.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data_access.h"

namespace ferrolink {

// "<folder of the Access file>/<file name> - <table> - refused rows.txt";
// characters a file name cannot hold are replaced by "_".
QString RefusedRowsPath(const QString& access_file, const QString& table);

// The one report of a table: "Orders: 3 of 40000 rows refused; see FILE".
QString RefusedRowsMessage(const QString& table, int64_t refused, int64_t rows, const QString& path);

class RejectFile {
 public:
  // Nothing is created until the first refused row; a file of an earlier
  // run is replaced then.
  RejectFile(QString path, QStringList columns);
  RejectFile(const RejectFile&) = delete;
  RejectFile& operator=(const RejectFile&) = delete;

  // Writes one refused row (`row_number` counted from 1). Throws DataError
  // with the system's text when the file cannot be written.
  void add(int64_t row_number, const std::vector<data::Value>& row, const QString& reason);

  // Takes the rows that `inserter` reports refused: the first value of such
  // a row is its row number counted from 0 (the row-number column of the
  // SQL Server direction), the others the values of `columns`.
  // `loaded_as`, when given, is the staging name the rows of `table` go in
  // under: the server's texts name the table by its own name instead.
  void watch(data::BulkInserter& inserter, const QString& loaded_as = QString(), const QString& table = QString());

  // Removes the file, if one was written: the rows it holds were not
  // refused after all (the table failed, or is loaded again).
  void discard();

  int64_t count() const { return count_; }
  const QString& path() const { return path_; }
  // Per column, the sum of the refused values' checksums as verification
  // counts them (verification.h), so that a check can leave them out.
  const std::vector<uint64_t>& checksums() const { return checksums_; }

 private:
  QString path_;
  QStringList columns_;
  std::unique_ptr<QFile> file_;
  int64_t count_ = 0;
  std::vector<uint64_t> checksums_;
};

}  // namespace ferrolink
