// Layer: SQL. The statements the engine understands, as the parser hands
// them to the executor. Plain data, no behaviour.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accessdb/literal.h"

namespace accessdb::sql {

// A column declaration of CREATE TABLE, as written.
struct ColumnSpec {
  std::string name;
  std::string type_word;            // upper-cased, several words joined by one blank
  std::vector<int64_t> arguments;   // the numbers in parentheses after the type word
  bool not_null = false;
  bool primary_key = false;
  bool unique = false;
  bool compressed = false;          // WITH COMPRESSION / WITH COMP
  std::optional<Literal> default_value;  // DEFAULT <literal>
  std::string default_text;              // ... as typed: the DefaultValue property Access keeps
};

struct CreateTable {
  std::string table;
  std::vector<ColumnSpec> columns;
};

struct DropTable {
  std::string name;  // a table or a stored query
};

struct Insert {
  std::string table;
  std::vector<std::string> columns;  // empty: every column in table order
  std::vector<Literal> values;
};

// SELECT alias.* INTO target FROM source [AS alias]  (also SELECT * INTO ...)
struct SelectInto {
  std::string target;
  std::string source;
};

// SELECT [TOP n] * FROM source
struct SelectAll {
  std::string source;
  std::optional<int64_t> top;
};

// CREATE VIEW name [(column, ...)] AS SELECT ...: a stored select query.
struct CreateView {
  std::string name;
  std::vector<std::string> columns;  // the optional column list
  std::string select;                // the text after AS, as typed
};

// DROP VIEW name: removes a stored query.
struct DropView {
  std::string name;
};

using Statement = std::variant<CreateTable, DropTable, Insert, SelectInto, SelectAll, CreateView, DropView>;

}  // namespace accessdb::sql
