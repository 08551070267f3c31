// ODBC back end, bulk copy through db-lib (see the header).
#include "platform/odbc/dblib_bulk_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/odbc/dblib_session.h"
#include "platform/odbc/freetds_conf.h"
#include "platform/odbc/odbc_handles.h"
#include "platform/odbc/odbc_sql_literals.h"
#include "platform/odbc/odbc_value_io.h"
#include "platform/odbc/odbc_value_text.h"

namespace ferrolink::data::odbc {

namespace {

enum class Bound { None, Char, Binary, Int8, Float8, Bit, Date };

bool IsCharacterColumn(SQLSMALLINT t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
         t == SQL_WLONGVARCHAR;
}
bool IsWideColumn(SQLSMALLINT t) { return t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR; }
bool IsBinaryColumn(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// Characters as the column counts them: UTF-16 units for n-types, code
// points otherwise (one byte each in the server's single-byte code page).
size_t ColumnLength(const std::string& utf8, bool wide) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += (wide && c >= 0xF0) ? 2 : 1;
  }
  return n;
}

bool IsDateColumn(SQLSMALLINT t) {
  return t == SQL_TYPE_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_TYPE_TIME || t == kSqlSsTime2 ||
         t == kSqlSsTimestampOffset;
}

// The server reads "2001-02-03T04:05:06" as it reads "2001-02-03 04:05:06";
// db-lib reads only the second.
void IsoToSpaced(std::string& s) {
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  if (s.size() > 11 && s[10] == 'T' && s[4] == '-' && s[7] == '-' && digit(9) && digit(11)) s[10] = ' ';
}

// Days from 1900-01-01 to y-m-d in the proleptic Gregorian calendar.
int32_t DaysSince1900(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int32_t>(doe) - 719468 - (-25567);  // 1970-01-01 is day 25567 after 1900-01-01
}

// UTF-16LE bytes of UTF-8 text (what an nvarchar column holds).
std::string Utf16Bytes(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto unit = [&](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < utf8.size()) cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F), n = 2;
    else if ((c >> 4) == 14 && i + 2 < utf8.size())
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), n = 3;
    else if ((c >> 3) == 30 && i + 3 < utf8.size())
      cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F),
      n = 4;
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace

struct DbLibBulkCopy::Impl {
  std::unique_ptr<FreeTdsConf> conf;
  std::unique_ptr<DbLibSession> session;
  struct Slot {
    Bound bound = Bound::None;
    std::string bytes;
    int64_t int8 = 0;
    double float8 = 0;
    uint8_t bit = 0;
  };
  std::vector<Slot> slots;
};

DbLibBulkCopy::DbLibBulkCopy(const BulkCopyLogin& login, std::shared_ptr<OdbcLink> link, const std::string& table,
                             std::vector<std::string> columns, std::vector<ColumnDescription> described)
    : impl_(std::make_unique<Impl>()),
      link_(std::move(link)),
      table_(table),
      columns_(std::move(columns)),
      described_(std::move(described)) {
  if (columns_.empty() || described_.size() != columns_.size())
    throw DataError("Bulk copy into " + table + " needs every column of the table, in its order.", 3251);
  impl_->slots.resize(columns_.size());
  empty_rows_.resize(columns_.size());
  impl_->conf = std::make_unique<FreeTdsConf>(login.address, login.encryption);
  const ServerTimeouts timeouts = CurrentServerTimeouts();
  bool identity = false;
  for (const ColumnDescription& c : described_) identity = identity || c.identity;
  impl_->session = std::make_unique<DbLibSession>(impl_->conf->path(), impl_->conf->section(), login.user,
                                                  login.password, login.database, QuoteName(table),
                                                  timeouts.login_seconds, timeouts.query_seconds, identity);
  ++round_trips_;  // bcp_init reads the table's columns
}

DbLibBulkCopy::~DbLibBulkCopy() = default;

void DbLibBulkCopy::addRow(const std::vector<Value>& row) {
  if (!usable_) throw DataError("The bulk copy into " + table_ + " has already failed.");
  if (row.size() != columns_.size())
    throw DataError("A row has " + std::to_string(row.size()) + " values for " + std::to_string(columns_.size()) +
                    " columns.");
  // Checked before anything is handed over, so a refused row leaves the
  // batch as it was.
  std::vector<Value> values(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnDescription& col = described_[i];
    values[i] = CoerceForColumn(row[i], col.sql_type);
    if (auto* s = std::get_if<std::string>(&values[i]); s && IsDateColumn(col.sql_type)) IsoToSpaced(*s);
    const size_t limit = col.column_size > 0 && col.column_size <= 8000 ? col.column_size : 0;
    if (!limit) continue;
    size_t length = 0;
    if (const auto* s = std::get_if<std::string>(&values[i]); s && IsCharacterColumn(col.sql_type))
      length = ColumnLength(*s, IsWideColumn(col.sql_type));
    else if (const auto* b = std::get_if<Bytes>(&values[i]); b && IsBinaryColumn(col.sql_type))
      length = b->size();
    if (length > limit)
      throw DataError("String or binary data would be truncated in table '" + table_ + "', column '" + columns_[i] +
                          "' (" + std::to_string(length) + " for " + std::to_string(limit) + ").",
                      8152);
  }
  DbLibSession& session = *impl_->session;
  for (size_t i = 0; i < values.size(); ++i) {
    Impl::Slot& slot = impl_->slots[i];
    const int column = static_cast<int>(i) + 1;
    const Value& v = values[i];
    Bound want = Bound::Char;
    const void* address = nullptr;
    int32_t length = 0;  // 0: NULL
    if (IsNull(v)) {
      want = slot.bound == Bound::None ? Bound::Char : slot.bound;
    } else if (const auto* b = std::get_if<bool>(&v)) {
      want = Bound::Bit, slot.bit = *b ? 1 : 0, length = -1;
    } else if (const auto* n = std::get_if<int64_t>(&v)) {
      want = Bound::Int8, slot.int8 = *n, length = -1;
    } else if (const auto* d = std::get_if<double>(&v)) {
      want = Bound::Float8, slot.float8 = *d, length = -1;
    } else if (const auto* bytes = std::get_if<Bytes>(&v)) {
      want = Bound::Binary;
      slot.bytes.assign(bytes->begin(), bytes->end());
      length = static_cast<int32_t>(slot.bytes.size());
    } else if (const auto* t = std::get_if<DateTime>(&v); t && !IsCharacterColumn(described_[i].sql_type)) {
      want = Bound::Date, length = -1;
    } else if (const auto* text = std::get_if<std::string>(&v); text && IsWideColumn(described_[i].sql_type)) {
      // db-lib hands character data over unconverted: an n-column gets
      // its UTF-16 as the characters' bytes (bound as bytes, db-lib would
      // write them in hex).
      want = Bound::Char;
      slot.bytes = Utf16Bytes(*text);
      length = static_cast<int32_t>(slot.bytes.size());
    } else if (text && IsCharacterColumn(described_[i].sql_type)) {
      slot.bytes = ServerCodePage(*text);
      length = static_cast<int32_t>(slot.bytes.size());
    } else {
      if (const auto* s = std::get_if<std::string>(&v)) slot.bytes = *s;
      else if (const auto* dec = std::get_if<Decimal>(&v)) slot.bytes = DecimalText(*dec);
      else if (const auto* when = std::get_if<DateTime>(&v)) slot.bytes = DateTimeText(*when);
      else if (const auto* g = std::get_if<Guid>(&v)) slot.bytes = GuidText(*g);
      length = static_cast<int32_t>(slot.bytes.size());
    }
    if (IsNull(v) && slot.bound == Bound::Date) want = Bound::Char;  // a NULL needs a length, which dates lack
    if ((want == Bound::Char || want == Bound::Binary) && !IsNull(v) && length == 0) {
      // db-lib sends an empty value as NULL; the UPDATE after the copy
      // gives the row its empty value.
      if (const auto* key = std::get_if<int64_t>(&values[0])) empty_rows_[i].push_back(*key);
      else throw DataError("Bulk copy cannot send an empty value without a row number in the first column.", 3251);
    }
    switch (want) {
      case Bound::Bit: address = &slot.bit; break;
      case Bound::Int8: address = &slot.int8; break;
      case Bound::Float8: address = &slot.float8; break;
      default: address = slot.bytes.data(); break;
    }
    if (IsNull(v)) length = 0;
    if (want == Bound::Date) {
      const auto& t = std::get<DateTime>(v);
      const uint64_t ticks = ((uint64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 10000000ull + t.nanosecond / 100;
      session.putDateTime(column, want != slot.bound, DaysSince1900(t.year, t.month, t.day), ticks);
      slot.bound = want;
      continue;
    }
    if (want != slot.bound) {
      DbLibSession::HostType type = DbLibSession::HostType::Char;
      if (want == Bound::Binary) type = DbLibSession::HostType::Binary;
      else if (want == Bound::Int8) type = DbLibSession::HostType::Int8;
      else if (want == Bound::Float8) type = DbLibSession::HostType::Float8;
      else if (want == Bound::Bit) type = DbLibSession::HostType::Bit;
      session.bind(column, type, address, length);
      slot.bound = want;
    } else {
      session.point(column, address, length);
    }
  }
  try {
    session.sendRow();
  } catch (const DataError& e) {
    usable_ = false;
    // Say which row: the first column numbers them.
    throw DataError(std::string(e.what()) + " (the row whose " + columns_[0] + " is " +
                        (std::holds_alternative<int64_t>(values[0]) ? std::to_string(std::get<int64_t>(values[0]))
                                                                    : ValueAsText(values[0])) +
                        ")",
                    e.number(), e.state());
  }
  if (++rows_in_batch_ >= kRowsPerBulkBatch) sendBatch();
}

std::string DbLibBulkCopy::ServerCodePage(const std::string& utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return utf8;
  // The bytes of each character in the database's code page, as the server
  // itself converts N'x' into varchar (unmapped characters included), asked
  // once per character.
  std::vector<std::string> chars;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    chars.push_back(utf8.substr(i, n));
    i += n;
  }
  std::vector<std::string> unknown;
  for (const auto& ch : chars)
    if (static_cast<unsigned char>(ch[0]) >= 0x80 && !code_page_.count(ch) &&
        std::find(unknown.begin(), unknown.end(), ch) == unknown.end())
      unknown.push_back(ch);
  for (size_t at = 0; at < unknown.size(); at += 100) {
    std::string sql = "SELECT ";
    const size_t end = std::min(unknown.size(), at + 100);
    for (size_t k = at; k < end; ++k) {
      if (k != at) sql += ", ";
      sql += "CAST(CAST(N'" + unknown[k] + "' AS varchar(8)) AS varbinary(8))";
    }
    Session& session = link_->freeSession();
    StmtHandle stmt(session.dbc.get());
    stmt.execDirect(sql);
    stmt.check(SQLFetch(stmt.get()), "SQLFetch");
    for (size_t k = at; k < end; ++k) {
      unsigned char bytes[16];
      SQLLEN got = 0;
      stmt.check(SQLGetData(stmt.get(), static_cast<SQLUSMALLINT>(k - at + 1), SQL_C_BINARY, bytes, sizeof bytes, &got),
                 "SQLGetData");
      code_page_[unknown[k]] = got > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(got)) : "?";
    }
    stmt.drainResults();
    ++round_trips_;
  }
  std::string out;
  for (const auto& ch : chars) out += static_cast<unsigned char>(ch[0]) < 0x80 ? ch : code_page_[ch];
  return out;
}

void DbLibBulkCopy::sendBatch() {
  round_trips_ += 2;  // the INSERT BULK and the bulk-load message with its answer
  rows_in_batch_ = 0;
  try {
    impl_->session->batch();
  } catch (...) {
    usable_ = false;
    throw;
  }
}

void DbLibBulkCopy::finish() {
  if (finished_) return;
  if (!usable_) throw DataError("The bulk copy into " + table_ + " has already failed.");
  if (rows_in_batch_ > 0) round_trips_ += 2;
  rows_in_batch_ = 0;
  try {
    impl_->session->done();
    impl_->session.reset();
  } catch (...) {
    usable_ = false;
    impl_->session.reset();
    throw;
  }
  finished_ = true;
  fillEmptyValues();
}

void DbLibBulkCopy::fillEmptyValues() {
  const std::string table = QuoteName(table_);
  const std::string key = QuoteName(columns_[0]);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const std::vector<int64_t>& keys = empty_rows_[i];
    if (keys.empty()) continue;
    const SQLSMALLINT t = described_[i].sql_type;
    const std::string empty = IsBinaryColumn(t) ? "0x" : (IsWideColumn(t) ? "N''" : "''");
    for (size_t at = 0; at < keys.size(); at += 1000) {
      std::string sql = "UPDATE " + table + " SET " + QuoteName(columns_[i]) + " = " + empty + " WHERE " + key + " IN (";
      for (size_t k = at; k < keys.size() && k < at + 1000; ++k) {
        if (k != at) sql += ",";
        sql += std::to_string(keys[k]);
      }
      sql += ")";
      Session& session = link_->freeSession();
      StmtHandle stmt(session.dbc.get());
      stmt.execDirect(sql);
      stmt.drainResults();
      ++round_trips_;
    }
  }
}

}  // namespace ferrolink::data::odbc
