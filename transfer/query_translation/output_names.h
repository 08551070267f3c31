// The names of a query's output columns as Access gives them, for the
// select list of a view: SQL Server wants every view column named, and
// named once.
//
// Transfer engine, query translation: internal to the module. Access names
// a column by its alias, a plain field by the field's name, and an
// expression without an alias Expr1000, Expr1001, ... in order. When two
// columns would share a name, each field among them is named
// "table.field" after the table (or alias) it comes from. A `*` counts
// with the fields of its tables when they are known.
#pragma once

#include <string>
#include <vector>

#include "transfer/query_translation/access_sql_tree.h"
#include "transfer/query_translation/query_translation.h"

namespace ferrolink::accesssql {

// One output column of the select list.
struct OutputColumn {
  std::string qualifier;  // the table or alias a field comes from; empty for an expression
  std::string field;      // the field, for a field (or a field of a `*`); empty for an expression
  std::string name;       // the name Access gives the column
};

// One select item, with what it turns into.
struct NamedItem {
  // Set when the item must be written as its columns one by one (a `*`
  // whose fields collide with another column's name).
  bool expand = false;
  // The name to write after AS; empty when the item keeps its own name.
  std::string alias;
  std::vector<OutputColumn> columns;  // a `*` has several (none when unknown)
};

std::vector<NamedItem> NameOutputColumns(const Select& s, const ColumnLookup& lookup);

}  // namespace ferrolink::accesssql
