// Writes the parsed Access query as T-SQL (see query_translation.h).
//
// Transfer engine, query translation: internal to the module. T-SQL keeps
// conditions (a WHERE, an ON, a CASE WHEN) apart from values, which Access
// does not: the writer has one entry for each, and turns one into the other
// where the query mixes them (a comparison selected as a column becomes a
// CASE, a Yes/No column used as a condition becomes "<> 0").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "transfer/query_translation/access_sql_parser.h"
#include "transfer/query_translation/access_sql_tree.h"
#include "transfer/query_translation/output_names.h"

namespace ferrolink::accesssql {

class TsqlWriter {
 public:
  std::string query(const Select& s, bool outermost);
  std::string value(const Expr& e);
  std::string predicate(const Expr& e);

  std::vector<std::string> notes;
  std::vector<std::string> sources;
  // The fields of the tables, for naming the view's columns as Access does.
  ColumnLookup columns;

 private:
  friend struct FunctionWriter;
  bool isPredicate(const Expr& e) const;
  bool isDate(const Expr& e) const;
  std::string binaryValue(const Expr& e);
  std::string concatenation(const Expr& e);
  std::string call(const Expr& e);
  std::string name(const Expr& e);
  std::string source(const TableSource& s);
  std::string operand(const Expr& e);  // a value, parenthesised unless it is simple
  void addSource(const std::string& name);
  void note(const std::string& text);

  // Aliases of the select list being written, upper-cased, to the text of
  // their expressions: Access lets a later column use an earlier alias.
  std::map<std::string, std::string> aliases_;
  int derived_tables_ = 0;
};

// "[" name "]" with a "]" inside doubled.
std::string Bracket(const std::string& name);
// N'...' with every "'" doubled.
std::string UnicodeLiteral(const std::string& text);
// An Access date literal (the text between the # signs, US order) as a
// typed T-SQL value that reads the same whatever the server's language.
std::string DateLiteral(const std::string& access_date);
// An Access Like pattern (* ? # [!...]) as a T-SQL one (% _ [0-9] [^...]),
// the T-SQL wildcards % and _ of the pattern taken literally.
std::string LikePattern(const std::string& access_pattern);

}  // namespace ferrolink::accesssql
