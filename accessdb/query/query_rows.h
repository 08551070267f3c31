// The stored definition of an Access query: its rows in MSysQueries.
//
// Layer: tables, catalog and queries. Reads MSysQueries through the public
// read API (database.h); used by query_sql.cpp.
//
// Access keeps a query not as text but as rows, one per piece: its kind,
// parameters, tables, columns, joins, the WHERE/HAVING expressions, groups
// and orderings, each tagged by an attribute number and kept in order by the
// row's Order bytes.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb {

// The attribute numbers of MSysQueries rows.
namespace query_attribute {
inline constexpr int kStart = 0;
inline constexpr int kType = 1;        // Flag: the kind; Name1: target table; Expression: DDL/pass-through text
inline constexpr int kParameter = 2;   // Name1: name; Flag: data type; LvExtra: text size
inline constexpr int kFlag = 3;        // Flag: DISTINCT/TOP/... bits; Name1: the TOP count
inline constexpr int kRemoteDb = 4;    // Name1: path; Expression: connect type
inline constexpr int kTable = 5;       // Name1: table; Name2: alias; Expression: subquery or database
inline constexpr int kColumn = 6;      // Expression; Name1: alias; Name2: target column
inline constexpr int kJoin = 7;        // Name1/Name2: the tables; Flag: 1 inner, 2 left, 3 right
inline constexpr int kWhere = 8;
inline constexpr int kGroupBy = 9;
inline constexpr int kHaving = 10;
inline constexpr int kOrderBy = 11;    // Name1 "D": descending
inline constexpr int kEnd = 255;
}  // namespace query_attribute

// Bits of the kFlag row's Flag.
namespace query_flag {
inline constexpr int kSelectStar = 0x01;
inline constexpr int kDistinct = 0x02;
inline constexpr int kOwnerAccess = 0x04;
inline constexpr int kDistinctRow = 0x08;
inline constexpr int kTop = 0x10;
inline constexpr int kPercent = 0x20;
// A union's kFlag row: UNION (distinct rows) or UNION ALL, as Access marks them.
inline constexpr int kUnionDistinct = 0x02;
inline constexpr int kUnionAll = 0x01;
}  // namespace query_flag

struct QueryRow {
  int attribute = 0;
  std::optional<std::string> expression;
  std::optional<int> flag;
  std::optional<int32_t> extra;   // LvExtra
  std::optional<std::string> name1;
  std::optional<std::string> name2;
  std::vector<uint8_t> order;
};

// The rows of the query with this object id, sorted by attribute and Order.
// Throws AccessError when MSysQueries cannot be read.
std::vector<QueryRow> ReadQueryRows(Database& db, int32_t object_id);

}  // namespace accessdb
