// Refused rows of a transfer (see reject_file.h).
//
// The file is plain UTF-8 text, one block per refused row:
//   row 17: Data type mismatch in criteria expression.
//     ID = 17
//     Note = <Null>
// so that a value can be found and sent again by hand.
#include "transfer/reject_file.h"

#include <QFileInfo>

#include "shell/kit/sql_text.h"
#include "transfer/verification.h"

namespace ferrolink {

// Only the file name part is cleaned: '/', '\', ':' and control characters become '_', while the
// folder comes unchanged from the Access file's absolute path. For example, "/data/Shop.accdb"
// with table "a/b" gives "/data/Shop.accdb - a_b - refused rows.txt".
QString RefusedRowsPath(const QString& access_file, const QString& table) {
  const QFileInfo file(access_file);
  QString name = file.fileName() + QStringLiteral(" - ") + table + QStringLiteral(" - refused rows.txt");
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
      c = QLatin1Char('_');
  return file.absolutePath() + QLatin1Char('/') + name;
}

QString RefusedRowsMessage(const QString& table, int64_t refused, int64_t rows, const QString& path) {
  return QStringLiteral("%1: %2 of %3 rows refused; see %4").arg(table).arg(refused).arg(rows).arg(path);
}

RejectFile::RejectFile(QString path, QStringList columns) : path_(std::move(path)), columns_(std::move(columns)) {}

// The file is opened lazily by the first refused row, and Truncate replaces any file left by an
// earlier run.
void RejectFile::add(int64_t row_number, const std::vector<data::Value>& row, const QString& reason) {
  if (!file_) {
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      const std::string why = file_->errorString().toStdString();
      // Dropping the failed QFile makes the next add() try to open the file again instead of
      // writing to an unopened device.
      file_.reset();
      throw data::DataError("Cannot write the refused rows to " + path_.toStdString() + ": " + why);
    }
  }
  // One line for the reason: the server's text may run over several.
  QString why = reason.trimmed();
  // "\r\n" is replaced before the lone characters so that a Windows line break becomes one space
  // rather than two.
  why.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
  why.replace(QLatin1Char('\r'), QLatin1Char(' '));
  QString block = QStringLiteral("row %1: %2\n").arg(row_number).arg(why);
  for (size_t k = 0; k < row.size(); ++k) {
    // A value beyond the known column names is labelled by its 1-based position; for example, the
    // third value with two names gets "3".
    const QString column = k < size_t(columns_.size()) ? columns_[qsizetype(k)] : QString::number(k + 1);
    block += QStringLiteral("  ") + column + QStringLiteral(" = ") + ValueText(row[k]).value_or(QStringLiteral("<Null>")) +
             QLatin1Char('\n');
  }
  const QByteArray bytes = block.toUtf8();
  // Flushing after every block keeps the rows already written in the file even if the run stops
  // later.
  if (file_->write(bytes) != bytes.size() || !file_->flush())
    throw data::DataError("Cannot write the refused rows to " + path_.toStdString() + ": " +
                          file_->errorString().toStdString());
  // The count and checksums grow only after the block is on disk, so a failed write leaves them
  // describing exactly what the file holds.
  ++count_;
  // The vector grows to the longest row seen; a shorter row leaves the later sums untouched.
  if (checksums_.size() < row.size()) checksums_.resize(row.size(), 0);
  for (size_t k = 0; k < row.size(); ++k) checksums_[k] += ValueChecksum(row[k]);
}

// The count and checksums are reset even when no file was ever opened; a later add() opens and
// truncates the file anew.
void RejectFile::discard() {
  if (file_) {
    file_->close();
    file_->remove();
    file_.reset();
  }
  count_ = 0;
  checksums_.clear();
}

void RejectFile::watch(data::BulkInserter& inserter, const QString& loaded_as, const QString& table) {
  // The callback keeps `this`, so this object must outlive every refusal the inserter reports.
  inserter.onRowRefused([this, loaded_as, table](const std::vector<data::Value>& row, const data::DataError& why) {
    // The row number is taken from the first value only when it holds an int64_t; otherwise the
    // next count (count_ + 1) stands in. In both cases the first value is dropped from the row.
    // For example, [4, "x"] is written as row 5 with the values ["x"].
    const auto* number = row.empty() ? nullptr : std::get_if<int64_t>(&row[0]);
    QString reason = QString::fromUtf8(why.what());
    if (!loaded_as.isEmpty()) reason.replace(loaded_as, table);
    add(number ? *number + 1 : count_ + 1, std::vector<data::Value>(row.begin() + (row.empty() ? 0 : 1), row.end()),
        reason);
  });
}

}  // namespace ferrolink
