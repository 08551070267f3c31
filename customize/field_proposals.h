// The types the customization dialog proposes for each field before the
// user edits them (FillFieldsFromAccess / FillFieldsFromMSSQL).
//
// Data type customization subsystem, pure functions. Text fields are sized
// from the table's first row; these proposals are a starting point and not
// the column maps of the transfers (transfer/datatype.h).
#pragma once

#include <QString>

#include "platform/data_access.h"
#include "transfer/datatype.h"

namespace ferrolink {

// Where the proposed column goes; an Access 97 file has no Decimal type.
enum class ProposalTarget { SqlServer, Access, Access97 };

// The proposed type ("INT", "VARCHAR(12)", "MEMO" ...) for a field of ADO
// type name `type_name` whose first-row value is `value` (`at_eof`: the
// table has no rows). `shape` gives exact numbers their precision and scale
// and binary fields their width.
QString ProposedType(const QString& type_name, ProposalTarget target, const data::Value& value, bool at_eof,
                     const ColumnShape& shape = {});

// The length of a first-row value as text (trailing blanks count); 0 for
// Null.
qsizetype FirstRowLength(const data::Value& value);

}  // namespace ferrolink
