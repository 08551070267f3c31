// Layer: SQL. The column types of CREATE TABLE: every type word Access SQL
// accepts (and its synonyms), with the size or precision in parentheses,
// turned into the column the write layer stores. A word Access does not
// know, or one the file version lacks (BIGINT before Access 2016), is
// "Syntax error in field definition." Access 97 (Jet 3) files take only the
// words of Access 97's SQL.
#pragma once

#include "accessdb/internal.h"

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/sql/statement.h"
#include "accessdb/write/table_creator.h"

namespace accessdb::sql {

write::NewColumn ResolveColumn(const ColumnSpec& column_def, const FormatInfo& format);

}  // namespace accessdb::sql
