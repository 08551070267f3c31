// Turns the SQL text of a stored Access select query into the T-SQL select
// of a SQL Server view that means the same rows.
//
// Transfer engine, query translation: the module's one entry point, pure
// functions with no Qt and no database. Access SQL differs from T-SQL in
// literals ("text", #dates#, True), operators (&, \, Mod, ^, Like's * and
// ?), functions (IIf, Nz, Mid, InStr, DateAdd("m", ...), Format) and
// clauses (DISTINCTROW, TOP with ties, ORDER BY in a view); the translator
// parses the query and writes it anew rather than replacing text.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ferrolink::accesssql {

// The field names of a table or query, in order; empty when not known.
using ColumnLookup = std::function<std::vector<std::string>(const std::string& table)>;

struct Translation {
  bool translated = false;
  std::string tsql;       // the SELECT a "CREATE VIEW [name] AS " takes (translated only)
  std::string construct;  // what stopped the translation (not translated only)
  // What the view does differently from the query, for the transfer's
  // summary (e.g. an ORDER BY dropped because a view has no order).
  std::vector<std::string> notes;
  // The tables and queries the query reads, as named in its FROM clauses
  // (subqueries included), each once, in order of appearance.
  std::vector<std::string> sources;
};

// `columns` gives the fields of a table or query the text reads (empty
// when unknown); with them the view's columns get the names Access shows.
Translation TranslateAccessQuery(const std::string& access_sql, const ColumnLookup& columns = {});

}  // namespace ferrolink::accesssql
