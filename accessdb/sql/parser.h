// Layer: SQL. Turns one statement's text into a Statement (statement.h).
// Errors are AccessError with Access's own texts ("Syntax error in CREATE
// TABLE statement.", "Syntax error in field definition.", ...). The parser
// checks form only; names, types against the file version and values are
// the executor's business.
#pragma once

#include "accessdb/internal.h"

#include <string>

#include "accessdb/sql/statement.h"

namespace accessdb::sql {

Statement Parse(const std::string& text);

}  // namespace accessdb::sql
