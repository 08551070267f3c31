// ODBC back end, values across the driver: reading a result column into a
// typed Value, and binding a Value as a statement parameter.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <deque>
#include <vector>

#include "platform/data_access.h"
#include "platform/odbc/odbc_type_map.h"

namespace ferrolink::data::odbc {

// Reads column `column` (1-based) of the current row. Long text and binary
// values are read in pieces, whatever their size.
Value FetchValue(SQLHSTMT stmt, SQLUSMALLINT column, const AdoColumnType& type);

// The value as it is stored into a column of the given SQL type: a
// character column receives the value's text (ValueAsText); every other
// column receives the value unchanged and the server converts it.
Value CoerceForColumn(const Value& v, SQLSMALLINT target_sql_type);

// Buffers of bound parameters; they must outlive the execution.
class ParameterBuffers {
 public:
  // Binds `v` as input parameter `number` (1-based). `target` describes the
  // column the value goes to; it types a Null.
  void bind(SQLHSTMT stmt, SQLUSMALLINT number, const Value& v, const ColumnDescription& target);

 private:
  struct Slot {
    std::vector<char> data;
    SQLLEN indicator = 0;
  };
  std::deque<Slot> slots_;
};

}  // namespace ferrolink::data::odbc
