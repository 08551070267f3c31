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

// One column of an index: [name] [ASC|DESC].
struct IndexColumnSpec {
  std::string name;
  bool ascending = true;
};

// A table's key: CONSTRAINT name PRIMARY KEY (a, b) or CONSTRAINT name
// UNIQUE (a, b), in CREATE TABLE or ALTER TABLE ... ADD.
struct KeyConstraint {
  std::string name;                 // empty when written without CONSTRAINT name
  bool primary_key = false;         // else UNIQUE
  std::vector<IndexColumnSpec> columns;
};

// CONSTRAINT name FOREIGN KEY (a, b) REFERENCES u [(c, d)]
//   [ON UPDATE CASCADE] [ON DELETE CASCADE]
struct ForeignKeyConstraint {
  std::string name;
  std::vector<std::string> columns;
  std::string referenced_table;
  std::vector<std::string> referenced_columns;  // empty: the referenced table's primary key
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

// A column declaration of CREATE TABLE, as written.
struct ColumnSpec {
  std::string name;
  std::string type_word;            // upper-cased, several words joined by one blank
  std::vector<int64_t> arguments;   // the numbers in parentheses after the type word
  bool not_null = false;
  bool primary_key = false;
  bool unique = false;
  bool compressed = false;          // WITH COMPRESSION / WITH COMP
  std::string constraint_name;      // CONSTRAINT name PRIMARY KEY / UNIQUE
  std::optional<Literal> default_value;  // DEFAULT <literal>
  std::string default_text;              // ... as typed: the DefaultValue property Access keeps
  // [CONSTRAINT name] REFERENCES u [(b)] [ON ...]: a relationship on this column
  std::vector<ForeignKeyConstraint> references;
};

struct CreateTable {
  std::string table;
  std::vector<ColumnSpec> columns;
  std::vector<KeyConstraint> keys;                 // table-level PRIMARY KEY / UNIQUE
  std::vector<ForeignKeyConstraint> foreign_keys;  // table-level FOREIGN KEY
};

// CREATE [UNIQUE] INDEX name ON table (col [ASC|DESC], ...)
//   [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]
struct CreateIndex {
  std::string name;
  std::string table;
  std::vector<IndexColumnSpec> columns;
  bool unique = false;
  bool primary = false;
  bool disallow_null = false;
  bool ignore_null = false;
};

// DROP INDEX name ON table
struct DropIndex {
  std::string name;
  std::string table;
};

// ALTER TABLE t ADD CONSTRAINT ... (a key or a foreign key), or
// ALTER TABLE t DROP CONSTRAINT name (a key, an index or a relationship).
struct AlterTableConstraint {
  std::string table;
  std::optional<KeyConstraint> key;
  std::optional<ForeignKeyConstraint> foreign_key;
  std::string drop;  // the constraint to drop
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

using Statement = std::variant<CreateTable, DropTable, Insert, SelectInto, SelectAll, CreateIndex, DropIndex,
                               AlterTableConstraint, CreateView, DropView>;

}  // namespace accessdb::sql
