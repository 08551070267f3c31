// Parses the text of an Access select query into the tree of
// access_sql_tree.h.
//
// Transfer engine, query translation. A query the translation cannot carry
// over (parameters, a crosstab, an action query, a reference to a form) is
// refused with Untranslatable naming the construct; text that is not Access
// SQL at all with SyntaxError.
#pragma once

#include <stdexcept>
#include <string>

#include "transfer/query_translation/access_sql_tokens.h"
#include "transfer/query_translation/access_sql_tree.h"

namespace ferrolink::accesssql {

// A construct that has no T-SQL view form. what() names it as a user reads
// it in the transfer's summary, e.g. "PARAMETERS", "a reference to a form
// ([Forms]!...)".
class Untranslatable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::shared_ptr<Select> ParseSelectQuery(const std::string& sql);

// Letter-case-blind comparison of ASCII words (keywords, function names).
bool SameWord(const std::string& a, const char* b);

}  // namespace ferrolink::accesssql
