// ferrolink-access import FILE TABLE CSV: appends the rows of a CSV file in
// the export format (header row of column names, RFC 4180 quoting, an empty
// unquoted field for NULL, binary values as hex) to an existing table,
// through the bulk path: the whole file is one atomic statement, so a bad
// row leaves the table as it was.
//
// The file is streamed (csv_reader.h), and the text forms the export writes
// (plain integers, decimals, shortest doubles, "YYYY-MM-DD HH:MM:SS", 1/0)
// are converted directly; any other text goes through the SQL layer's
// literal conversion, which accepts what an INSERT accepts and words the
// errors. Both give the same value for the texts the direct path takes.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/error.h"
#include "accessdb/executor.h"
#include "accessdb/sql/literal_convert.h"
#include "accessdb/tool/command.h"
#include "accessdb/tool/csv_reader.h"

namespace accessdb::tool {
namespace {

bool HexToBytes(std::string_view hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2) return false;
  auto v = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = v(hex[i]), lo = v(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-?digits" with at most 18 digits.
bool PlainInteger(std::string_view s, int64_t& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || e - p > 18) return false;
  int64_t v = 0;
  for (; p < e; ++p) {
    if (!IsDigit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  out = negative ? -v : v;
  return true;
}

// "-?digits[.digits]" with at most 14 integer and 4 decimal digits, in
// ten-thousandths.
bool PlainCurrency(std::string_view s, int64_t& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int whole = 0, decimals = 0;
  for (; p < e && IsDigit(*p); ++p, ++whole) v = v * 10 + (*p - '0');
  if (whole == 0 || whole > 14) return false;
  if (p < e) {
    if (*p != '.') return false;
    ++p;
    for (; p < e && IsDigit(*p); ++p, ++decimals) v = v * 10 + (*p - '0');
    if (p != e || decimals == 0 || decimals > 4) return false;
  }
  for (int i = decimals; i < 4; ++i) v *= 10;
  out = negative ? -v : v;
  return true;
}

// A finite number starting with a digit (after an optional '-').
bool PlainDouble(std::string_view s, double& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const char* digits = p < e && *p == '-' ? p + 1 : p;
  if (digits == e || !IsDigit(*digits)) return false;
  auto r = std::from_chars(p, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", years 100 .. 9999, as an OLE date
// computed the way the SQL layer computes it.
bool PlainDate(std::string_view s, double& out) {
  if (s.size() != 10 && s.size() != 19) return false;
  const char* p = s.data();
  auto num = [&](size_t at, size_t n, int& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (!IsDigit(p[i])) return false;
      v = v * 10 + (p[i] - '0');
    }
    return true;
  };
  int y, m, d, h = 0, mi = 0, sec = 0;
  if (!num(0, 4, y) || p[4] != '-' || !num(5, 2, m) || p[7] != '-' || !num(8, 2, d)) return false;
  if (s.size() == 19 && (p[10] != ' ' || !num(11, 2, h) || p[13] != ':' || !num(14, 2, mi) || p[16] != ':' ||
                         !num(17, 2, sec)))
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap)) return false;
  if (h > 23 || mi > 59 || sec > 59) return false;
  const double fraction = (h * 3600 + mi * 60 + double(sec)) / 86400.0;
  static const int64_t kEpoch = sql::DaysFromCivil(1899, 12, 30);
  const double days = double(sql::DaysFromCivil(y, unsigned(m), unsigned(d)) - kEpoch);
  out = days < 0 ? days - fraction : days + fraction;
  return true;
}

// Converts one field for `c`; false when the direct path does not take the
// text (the caller then goes through the SQL layer).
bool ConvertDirectly(const CsvField& f, const ColumnDef& c, Value& out) {
  const std::string_view t = f.text;
  switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Memo:
      out.setText().assign(t.data(), t.size());
      return true;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::BigInt: {
      int64_t v;
      if (!PlainInteger(t, v)) return false;
      const int64_t lo = c.type == ColumnType::Byte ? 0 : c.type == ColumnType::Integer ? -32768 : INT32_MIN;
      const int64_t hi = c.type == ColumnType::Byte ? 255 : c.type == ColumnType::Integer ? 32767 : INT32_MAX;
      if (c.type != ColumnType::BigInt && (v < lo || v > hi)) return false;  // worded as an overflow there
      out.setInt(v);
      return true;
    }
    case ColumnType::Currency: {
      int64_t v;
      if (!PlainCurrency(t, v)) return false;
      out.setCurrency(v);
      return true;
    }
    case ColumnType::Double:
    case ColumnType::Single: {
      double d;
      if (!PlainDouble(t, d)) return false;
      if (c.type == ColumnType::Single) {
        if (std::fabs(d) > 3.4028234663852886e38) return false;
        d = double(float(d));
      }
      out.setDouble(d);
      return true;
    }
    case ColumnType::DateTime: {
      double d;
      if (!PlainDate(t, d)) return false;
      out.setDate(d);
      return true;
    }
    case ColumnType::Boolean:
      if (t == "1" || t == "-1") out.setBool(true);
      else if (t == "0") out.setBool(false);
      else return false;
      return true;
    default:
      return false;
  }
}

void ConvertField(const CsvField& f, const ColumnDef& c, bool jet3, Value& out) {
  if (f.text.empty() && !f.quoted) {
    sql::ConvertLiteral({}, c, jet3, out);
    return;
  }
  if (ConvertDirectly(f, c, out)) return;
  if (c.type == ColumnType::Binary || c.type == ColumnType::Ole) {
    if (!HexToBytes(f.text, out.setBytes())) throw AccessError(sql::kTypeMismatch, -3464);
    return;
  }
  sql::ConvertLiteral({sql::Literal::Kind::Text, std::string(f.text), false, 0}, c, jet3, out);
}

int RunImport(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 3) return Fail("usage: import FILE TABLE CSV");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(args[2].c_str(), "rb"), &std::fclose);
  if (!in) return Fail("cannot read '" + args[2] + "'");
  CsvReader csv(in.get());
  OpenOptions open;
  open.password = options.password;
  open.read_write = true;
  auto db = Database::open(args[0], open);
  sql::Executor executor(*db);
  sql::Executor::BulkAppend bulk(executor, args[1]);
  const TableDef& table = bulk.table();
  const bool jet3 = db->format().isJet3();

  std::vector<CsvField> fields;
  size_t count = 0;
  if (!csv.next(fields, &count)) {
    if (csv.failed()) return Fail("cannot read '" + args[2] + "'");
    return Fail("'" + args[2] + "' has no header row");
  }
  std::vector<size_t> column_of(count);
  for (size_t i = 0; i < count; ++i) {
    const ColumnDef* c = table.findColumn(std::string(fields[i].text));
    if (!c)
      return Fail("The INSERT INTO statement contains the following unknown field name: '" + std::string(fields[i].text) +
                  "'. Make sure you have typed the name correctly, and try the operation again.");
    column_of[i] = size_t(c - table.columns.data());
  }
  // The row a record starts from: NULL everywhere, No in Yes/No columns.
  std::vector<size_t> booleans;
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].type == ColumnType::Boolean) booleans.push_back(i);
  std::vector<Value> row(table.columns.size());
  uint64_t line = 1;
  while (csv.next(fields, &count)) {
    ++line;
    if (count == 1 && fields[0].text.empty() && !fields[0].quoted) continue;  // blank line
    if (count != column_of.size())
      return Fail("row " + std::to_string(line) + ": Number of query values and destination fields are not the same.");
    for (auto& v : row) v.setNull();
    for (size_t i : booleans) row[i].setBool(false);
    try {
      for (size_t i = 0; i < count; ++i) ConvertField(fields[i], table.columns[column_of[i]], jet3, row[column_of[i]]);
      bulk.add(row);
    } catch (const std::exception& e) {
      return Fail("row " + std::to_string(line) + ": " + e.what());
    }
  }
  if (csv.failed()) return Fail("cannot read '" + args[2] + "'");
  bulk.commit();
  std::printf("%llu row(s) imported\n", (unsigned long long)bulk.rows());
  return 0;
}

const CommandRegistration kImport({"import", "import FILE TABLE CSV",
                                   "appends a CSV file (export format) to a table in one statement", RunImport});

}  // namespace
}  // namespace accessdb::tool
