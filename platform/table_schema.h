// What a table is beyond its columns' types: its primary key, indexes,
// required columns, simple defaults, AutoNumber/IDENTITY and the foreign
// keys it holds, described the same way for both back ends.
//
// Part of the data-access seam (Connection::tableSchema); plain C++ so the
// transfers and the tests read it without either back end. Names are the
// database's own; nothing here is quoted for SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrolink::data {

struct KeyColumn {
  std::string name;
  bool descending = false;
  bool operator==(const KeyColumn&) const = default;
};

struct IndexSchema {
  std::string name;
  bool unique = false;
  std::vector<KeyColumn> columns;
  // SQL Server only: a filtered index's WHERE text and its included
  // (non-key) columns. Access has neither.
  std::string filter;
  std::vector<std::string> included;
  bool operator==(const IndexSchema&) const = default;
};

struct IdentitySchema {
  int64_t seed = 1;
  int64_t increment = 1;
  // The value the next new row receives (Access's next AutoNumber; on SQL
  // Server the last value plus the increment), when the database tells it.
  std::optional<int64_t> next;
  bool operator==(const IdentitySchema&) const = default;
};

struct ColumnSchema {
  std::string name;
  bool required = false;        // NOT NULL / Access's "Required"
  std::string default_text;     // the default as the database stores it; empty: none
  std::optional<IdentitySchema> identity;  // AutoNumber (Long) / IDENTITY
  bool guid_autonumber = false; // Access's AutoNumber as Replication ID
  bool operator==(const ColumnSchema&) const = default;
};

// What happens to the referencing rows when the referenced key changes.
enum class ReferenceAction { NoAction, Cascade, SetNull, SetDefault };

struct ForeignKeySchema {
  std::string name;
  std::vector<std::string> columns;             // in this table, in key order
  std::string referenced_table;
  std::vector<std::string> referenced_columns;  // in step with `columns`
  ReferenceAction on_update = ReferenceAction::NoAction;
  ReferenceAction on_delete = ReferenceAction::NoAction;
  // Access relationships may be kept without referential integrity: rows
  // are not checked against them.
  bool enforced = true;
  bool operator==(const ForeignKeySchema&) const = default;
};

// A foreign key of another table that refers to this one.
struct ReferencingKey {
  std::string table;
  ForeignKeySchema key;
  bool operator==(const ReferencingKey&) const = default;
};

struct TableSchema {
  std::string table;
  std::string primary_key_name;                // empty: no primary key
  std::vector<KeyColumn> primary_key;
  std::vector<IndexSchema> indexes;            // the primary key's index not among them
  std::vector<ColumnSchema> columns;           // in the table's column order
  std::vector<ForeignKeySchema> foreign_keys;  // the relationships this table references through
  std::vector<ReferencingKey> referenced_by;   // other tables' keys that refer to this one

  const ColumnSchema* column(const std::string& name) const;  // case-insensitive; nullptr when absent
};

}  // namespace ferrolink::data
