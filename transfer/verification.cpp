// Verification by row counts and per-column checksums (see verification.h).
#include "transfer/verification.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "connect/connection_text.h"
#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/sql_text.h"
#include "shell/kit/utf8_text.h"
#include "transfer/progress.h"
#include "transfer/transfer_support.h"

namespace ferrolink {
namespace {

// FNV-1a, then a final mix so that sums of hashes of similar texts spread.
uint64_t Hash(const std::string& text) {
  // Each value's normalised text goes through this hash, and both sides must use it alike: the
  // column sums can only be compared because equal texts always give equal 64-bit results.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// "-12.5" from an unscaled integer and a scale, without trailing zeros.
std::string DecimalText(__int128 unscaled, int scale) {
  const bool negative = unscaled < 0;
  // The magnitude is taken in unsigned 128 bits, so negating the most negative value cannot
  // overflow; the sign is added back at the end.
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(unscaled) : static_cast<unsigned __int128>(unscaled);
  std::string digits;
  // Digits come out least significant first and are inserted at the front; the do-loop makes zero
  // read "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  // Each trailing zero after the point is dropped and lowers the scale: -1250 at scale 2 becomes
  // "125" at scale 1.
  while (scale > 0 && digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    --scale;
  }
  // Zero at any scale reads "0", the same as an integer zero.
  if (scale > 0 && digits == "0") scale = 0;
  if (scale > 0) {
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - scale, '.');
  }
  if (negative && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

std::string NormalisedValue(const data::Value& value) {
  struct Visitor {
    std::string operator()(const data::Null&) const { return std::string(1, '\0'); }
    // Booleans read as numbers, so a Yes/No or BIT equals an integer 1 or 0.
    std::string operator()(bool b) const { return b ? "n:1" : "n:0"; }
    std::string operator()(int64_t i) const { return "n:" + std::to_string(i); }
    std::string operator()(double d) const {
      // A whole double below 9.0e15 prints as an integer, so 3.0 gives "n:3" like the integer 3;
      // otherwise to_chars writes the shortest text that reads back as the same double.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return "n:" + std::to_string(static_cast<int64_t>(d));
      char buffer[64];
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
      return "n:" + std::string(buffer, r.ptr);
    }
    std::string operator()(const std::string& s) const { return s.empty() ? std::string(1, '\0') : "t:" + s; }
    // The prefixes keep a text, a number and a byte value with the same characters apart.
    std::string operator()(const data::Bytes& b) const { return "b:" + Hex(b.data(), b.size()); }
    std::string operator()(const data::Decimal& d) const { return "n:" + DecimalText(d.unscaled, d.scale); }
    std::string operator()(const data::DateTime& t) const {
      // To the millisecond, rounded: the coarsest step both sides keep.
      int64_t ms = (t.nanosecond + 500000) / 1000000;
      int second = t.second;
      // For example, 999,600,000 ns rounds to 1000 ms and is kept at 999, so the seconds field is
      // never touched.
      if (ms >= 1000) ms = 999;  // a carry would change the day; both sides clamp alike
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "d:%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                    t.minute, second, static_cast<int>(ms));
      return buffer;
    }
    std::string operator()(const data::Guid& g) const { return "g:" + Hex(g.bytes.data(), g.bytes.size()); }
  };
  return std::visit(Visitor{}, value);
}

uint64_t ValueChecksum(const data::Value& value) { return Hash(NormalisedValue(value)); }

TableChecksums ComputeChecksums(data::Connection& connection, const QString& sql, const std::atomic<bool>* stop) {
  TableChecksums out;
  auto rs = connection.openRecordset(Utf8(sql));
  const int n = rs->fieldCount();
  for (int k = 0; k < n; ++k) out.columns << FromUtf8(rs->field(k).name);
  // Column names and sums follow the recordset's field order; every sum starts at zero.
  out.sums.assign(static_cast<size_t>(n), 0);
  for (; !rs->eof(); rs->moveNext()) {
    // Stop is read only when the count so far is a multiple of 4096 (before the first row, then
    // every 4096 rows), keeping the check off most rows.
    if ((out.rows & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) throw TransferCancelled();
    ++out.rows;
    // Unsigned addition wraps modulo 2^64, so the sum does not depend on row order.
    for (int k = 0; k < n; ++k) out.sums[static_cast<size_t>(k)] += ValueChecksum(rs->field(k).value);
  }
  rs->close();
  return out;
}

TableCheck CompareTables(data::Connection& source, const QString& source_sql, data::Connection& target,
                         const QString& target_sql, const std::atomic<bool>* stop, int64_t refused_rows,
                         const std::vector<uint64_t>& refused_sums) {
  // The time covers both reads and is recorded even after a failure or a cancel.
  const auto start = std::chrono::steady_clock::now();
  TableCheck check;
  try {
    // Not const, because the refused rows are taken out of it below.
    TableChecksums a = ComputeChecksums(source, source_sql, stop);
    const TableChecksums b = ComputeChecksums(target, target_sql, stop);
    // Rows refused and kept in the reject file are not missing: the source
    // less them must equal the target.
    a.rows -= refused_rows;
    // The refused sums are taken off only when there is one per source column; the refused row
    // count is taken off in any case.
    if (refused_sums.size() == a.sums.size())
      for (size_t k = 0; k < a.sums.size(); ++k) a.sums[k] -= refused_sums[k];
    check.source_rows = a.rows;
    check.target_rows = b.rows;
    QStringList missing;
    // Each source column is looked up among the target's by case-insensitive name; the first match
    // is compared.
    for (qsizetype i = 0; i < a.columns.size(); ++i) {
      qsizetype j = 0;
      while (j < b.columns.size() && b.columns[j].compare(a.columns[i], Qt::CaseInsensitive) != 0) ++j;
      // A column absent from the target is listed both as missing and as differing.
      if (j == b.columns.size()) {
        missing << a.columns[i];
        check.differing_columns << a.columns[i];
      } else if (a.sums[static_cast<size_t>(i)] != b.sums[static_cast<size_t>(j)]) {
        check.differing_columns << a.columns[i];
      }
    }
    QStringList problems;
    // For example, 10 source rows less 2 refused against 7 target rows gives "8 rows in the source
    // less the 2 refused, 7 in the target".
    if (a.rows != b.rows)
      problems << (refused_rows > 0 ? QStringLiteral("%1 rows in the source less the %3 refused, %2 in the target")
                                    : QStringLiteral("%1 rows in the source, %2 in the target"))
                      .arg(a.rows)
                      .arg(b.rows)
                      .arg(refused_rows);
    if (!missing.isEmpty()) problems << QStringLiteral("missing in the target: ") + missing.join(QStringLiteral(", "));
    QStringList differing = check.differing_columns;
    // Missing columns are already reported, so they are left out of the "differ" text.
    for (const QString& m : missing) differing.removeAll(m);
    if (!differing.isEmpty())
      problems << (differing.size() == 1 ? QStringLiteral("column ") : QStringLiteral("columns ")) +
                      differing.join(QStringLiteral(", ")) + QStringLiteral(" differ") +
                      (differing.size() == 1 ? QStringLiteral("s") : QString());
    check.result = problems.isEmpty() ? TableCheck::Matched : TableCheck::Differs;
    check.text = problems.join(QStringLiteral("; "));
  } catch (const TransferCancelled&) {
    // After a cancel the check is reset to its defaults, which the caller reads as not verified.
    check = TableCheck();  // not verified
  } catch (...) {
    check.result = TableCheck::Failed;
    check.text = DescribeException(std::current_exception());
  }
  check.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return check;
}

void VerifySentTables(Env& env, const LoginFields& logins, bool to_sql_server, TransferSummary& summary,
                      const QMap<QString, QString>& sources, const std::atomic<bool>* stop) {
  std::vector<TableReport*> sent;
  // Only tables that were sent and are of the table kind are checked; views and failed tables keep
  // their check as it is.
  for (TableReport& t : summary.tables)
    if (t.outcome == TableOutcome::Sent && t.kind == kKindTable) sent.push_back(&t);
  if (sent.empty()) return;
  std::unique_ptr<data::Connection> access, sql;
  try {
    access = env.newConnection();
    access->open(AccessConnectionText(logins));
    sql = env.newConnection();
    sql->open(SqlServerConnectionText(logins));
  } catch (...) {
    for (TableReport* t : sent) {
      t->check.result = TableCheck::Failed;
      t->check.text = DescribeException(std::current_exception());
    }
    return;
  }
  for (TableReport* t : sent) {
    // Stop is tested between tables; tables not reached keep the check they had.
    if (stop && stop->load()) {
      summary.verification_cancelled = true;
      break;
    }
    const QString select = SelectAllStatement(t->name);
    const QString source = sources.contains(t->name) ? QStringLiteral("SELECT * FROM ") + sources[t->name] : select;
    TableCheck check;
    // The lambda captures by reference; WhileResponsive returns only after it ends, so `check` and
    // `t` stay valid.
    WhileResponsive(env, [&] {
      check = to_sql_server
                  ? CompareTables(*access, select, *sql, select, stop, t->rows_refused, t->refused_checksums)
                  : CompareTables(*sql, source, *access, select, stop, t->rows_refused, t->refused_checksums);
    });
    t->check = check;
    // A cancel during the reads comes back as an unchecked result, which also marks the
    // verification cancelled.
    if (stop && stop->load() && check.result == TableCheck::NotChecked) summary.verification_cancelled = true;
  }
  access->close();
  sql->close();
}

}  // namespace ferrolink
