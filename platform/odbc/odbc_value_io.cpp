// ODBC back end, values across the driver (see the header).
#include "platform/odbc/odbc_value_io.h"


#include <algorithm>
#include <cstring>

#include "platform/odbc/odbc_handles.h"
#include "platform/odbc/odbc_text.h"
#include "platform/odbc/odbc_value_text.h"

namespace ferrolink::data::odbc {

namespace {

void CheckGet(SQLRETURN rc, SQLHSTMT stmt) {
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) ThrowDiagnostics(SQL_HANDLE_STMT, stmt, "SQLGetData failed");
}

// Reads a whole character value as UTF-16, piece by piece. False for Null.
bool GetWide(SQLHSTMT stmt, SQLUSMALLINT column, WideString& out) {
  out.clear();
  std::vector<SQLWCHAR> buffer(8192);
  const SQLLEN capacity = static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR));
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(), capacity, &indicator);
    if (rc == SQL_NO_DATA) break;
    CheckGet(rc, stmt);
    if (indicator == SQL_NULL_DATA) return false;
    const SQLLEN room = capacity - static_cast<SQLLEN>(sizeof(SQLWCHAR));  // the driver adds a terminator
    const bool complete = indicator != SQL_NO_TOTAL && indicator <= room;
    const SQLLEN got = complete ? indicator : room;
    out.append(buffer.data(), static_cast<size_t>(got) / sizeof(SQLWCHAR));
    // A value that fitted is complete whatever the return code says:
    // FreeTDS keeps answering SQL_SUCCESS_WITH_INFO for sql_variant.
    if (rc == SQL_SUCCESS || complete) break;
  }
  return true;
}

bool GetBytes(SQLHSTMT stmt, SQLUSMALLINT column, Bytes& out) {
  out.clear();
  std::vector<uint8_t> buffer(65536);
  const SQLLEN capacity = static_cast<SQLLEN>(buffer.size());
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, buffer.data(), capacity, &indicator);
    if (rc == SQL_NO_DATA) break;
    CheckGet(rc, stmt);
    if (indicator == SQL_NULL_DATA) return false;
    const bool complete = indicator != SQL_NO_TOTAL && indicator <= capacity;
    const SQLLEN got = complete ? indicator : capacity;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    if (rc == SQL_SUCCESS || complete) break;
  }
  return true;
}

template <class T>
bool GetFixed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, T& out) {
  SQLLEN indicator = 0;
  CheckGet(SQLGetData(stmt, column, c_type, &out, sizeof(T), &indicator), stmt);
  return indicator != SQL_NULL_DATA;
}

[[noreturn]] void BadText(const std::string& what, const std::string& text) {
  throw DataError("The driver returned a " + what + " value that cannot be read: '" + text + "'");
}

}  // namespace

Value FetchValue(SQLHSTMT stmt, SQLUSMALLINT column, const AdoColumnType& type) {
  switch (type.fetch) {
    case FetchKind::Integer: {
      SQLBIGINT v = 0;
      if (!GetFixed(stmt, column, SQL_C_SBIGINT, v)) return Null{};
      return static_cast<int64_t>(v);
    }
    case FetchKind::Boolean: {
      unsigned char v = 0;
      if (!GetFixed(stmt, column, SQL_C_BIT, v)) return Null{};
      return v != 0;
    }
    case FetchKind::Real: {
      float v = 0;
      if (!GetFixed(stmt, column, SQL_C_FLOAT, v)) return Null{};
      return static_cast<double>(v);
    }
    case FetchKind::Double: {
      double v = 0;
      if (!GetFixed(stmt, column, SQL_C_DOUBLE, v)) return Null{};
      return v;
    }
    case FetchKind::Decimal: {
      WideString wide;
      if (!GetWide(stmt, column, wide)) return Null{};
      const std::string text = FromWide(wide);
      auto d = ParseDecimal(text, type.scale, type.precision);
      if (!d) BadText("decimal", text);
      return *d;
    }
    case FetchKind::Timestamp: {
      SQL_TIMESTAMP_STRUCT ts{};
      if (!GetFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, ts)) return Null{};
      DateTime t;
      t.year = ts.year, t.month = static_cast<uint8_t>(ts.month), t.day = static_cast<uint8_t>(ts.day);
      t.hour = static_cast<uint8_t>(ts.hour), t.minute = static_cast<uint8_t>(ts.minute);
      t.second = static_cast<uint8_t>(ts.second), t.nanosecond = ts.fraction;
      return t;
    }
    case FetchKind::TimeText: {
      WideString wide;
      if (!GetWide(stmt, column, wide)) return Null{};
      const std::string text = FromWide(wide);
      auto t = ParseTimeOfDay(text);
      if (!t) BadText("time", text);
      return *t;
    }
    case FetchKind::Guid: {
      WideString wide;
      if (!GetWide(stmt, column, wide)) return Null{};
      const std::string text = FromWide(wide);
      auto g = ParseGuid(text);
      if (!g) BadText("uniqueidentifier", text);
      return *g;
    }
    case FetchKind::Text: {
      WideString wide;
      if (!GetWide(stmt, column, wide)) return Null{};
      return FromWide(wide);
    }
    case FetchKind::Binary: {
      Bytes bytes;
      if (!GetBytes(stmt, column, bytes)) return Null{};
      return bytes;
    }
  }
  return Null{};
}

Value CoerceForColumn(const Value& v, SQLSMALLINT target_sql_type) {
  if (IsNull(v) || std::holds_alternative<std::string>(v)) return v;
  if (TargetFamilyOf(target_sql_type) == TargetFamily::Text) return ValueAsText(v);
  return v;
}

void ParameterBuffers::bind(SQLHSTMT stmt, SQLUSMALLINT number, const Value& v, const ColumnDescription& target) {
  Slot& slot = slots_.emplace_back();
  SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR, digits = 0;
  SQLULEN size = 1;
  auto put = [&](const void* p, size_t n) {
    slot.data.resize(std::max<size_t>(n, 1));
    if (n) std::memcpy(slot.data.data(), p, n);
    slot.indicator = static_cast<SQLLEN>(n);
  };
  if (IsNull(v)) {
    // A Null keeps the column's own type, so that no implicit conversion
    // (which SQL Server refuses from text to binary) is involved.
    switch (target.sql_type) {
      case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
      case SQL_WLONGVARCHAR: case SQL_DECIMAL: case SQL_NUMERIC: case SQL_SMALLINT: case SQL_INTEGER:
      case SQL_BIGINT: case SQL_TINYINT: case SQL_BIT: case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
      case SQL_TYPE_DATE: case SQL_TYPE_TIMESTAMP: case SQL_BINARY: case SQL_VARBINARY:
      case SQL_LONGVARBINARY: case SQL_GUID:
        sql_type = target.sql_type;
        size = target.column_size == 0 || target.column_size > 8000 ? 1 : target.column_size;
        digits = target.decimal_digits;
        break;
      default: break;
    }
    slot.data.resize(1);
    slot.indicator = SQL_NULL_DATA;
  } else if (auto b = std::get_if<bool>(&v)) {
    const unsigned char bit = *b ? 1 : 0;
    put(&bit, 1);
    c_type = SQL_C_BIT, sql_type = SQL_BIT;
  } else if (auto i = std::get_if<int64_t>(&v)) {
    const SQLBIGINT x = *i;
    put(&x, sizeof x);
    c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT, size = 19;
  } else if (auto d = std::get_if<double>(&v)) {
    put(d, sizeof *d);
    c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE, size = 15;
  } else if (auto s = std::get_if<std::string>(&v)) {
    const WideString wide = ToWide(*s);
    put(wide.data(), wide.size() * sizeof(SQLWCHAR));
    c_type = SQL_C_WCHAR;
    size = std::max<SQLULEN>(wide.size(), 1);
    sql_type = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  } else if (auto bytes = std::get_if<Bytes>(&v)) {
    put(bytes->data(), bytes->size());
    c_type = SQL_C_BINARY;
    size = std::max<SQLULEN>(bytes->size(), 1);
    sql_type = size > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
  } else if (auto dec = std::get_if<Decimal>(&v)) {
    const std::string text = DecimalText(*dec);
    put(text.data(), text.size());
    c_type = SQL_C_CHAR, sql_type = SQL_DECIMAL;
    SQLULEN digit_count = 0;
    for (char c : text) digit_count += (c >= '0' && c <= '9') ? 1 : 0;
    size = std::min<SQLULEN>(std::max<SQLULEN>({dec->precision, digit_count, dec->scale}), 38);
    digits = dec->scale;
  } else if (auto t = std::get_if<DateTime>(&v)) {
    if (t->offset_minutes != 0) {
      const WideString wide = ToWide(DateTimeIsoText(*t, true));
      put(wide.data(), wide.size() * sizeof(SQLWCHAR));
      c_type = SQL_C_WCHAR, sql_type = SQL_WVARCHAR, size = wide.size();
    } else {
      SQL_TIMESTAMP_STRUCT ts{};
      ts.year = static_cast<SQLSMALLINT>(t->year), ts.month = t->month, ts.day = t->day;
      ts.hour = t->hour, ts.minute = t->minute, ts.second = t->second, ts.fraction = t->nanosecond;
      put(&ts, sizeof ts);
      c_type = SQL_C_TYPE_TIMESTAMP, sql_type = SQL_TYPE_TIMESTAMP, size = 27, digits = 7;
    }
  } else if (auto g = std::get_if<Guid>(&v)) {
    SQLGUID guid{};
    const auto& gb = g->bytes;
    guid.Data1 = (static_cast<uint32_t>(gb[0]) << 24) | (gb[1] << 16) | (gb[2] << 8) | gb[3];
    guid.Data2 = static_cast<unsigned short>((gb[4] << 8) | gb[5]);
    guid.Data3 = static_cast<unsigned short>((gb[6] << 8) | gb[7]);
    std::memcpy(guid.Data4, gb.data() + 8, 8);
    put(&guid, sizeof guid);
    c_type = SQL_C_GUID, sql_type = SQL_GUID, size = 36;
  }
  const SQLRETURN rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, c_type, sql_type, size, digits,
                                        slot.data.data(), static_cast<SQLLEN>(slot.data.size()), &slot.indicator);
  Check(rc, SQL_HANDLE_STMT, stmt, "SQLBindParameter");
}

}  // namespace ferrolink::data::odbc
