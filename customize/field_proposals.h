// The types the customization dialog proposes for each field before the
// user edits them (FillFieldsFromAccess / FillFieldsFromMSSQL).
//
// Data type customization subsystem, pure functions. Text fields are sized
// from the declared width of the source column, never from one row's
// value: pressing OK on the proposals must not cut a longer value of a
// later row. Everything else is declared as the column maps of the
// transfers declare it (transfer/datatype.h), so a customized table holds
// the same values as one sent without customization.
#pragma once

#include <QString>

#include "transfer/datatype.h"

namespace ferrolink {

// Where the proposed column goes: SQL Server, or which kind of Access file
// (an Access 97 file has no Decimal type, only Access 2016 files and later
// have Large Number).
enum class ProposalTarget { SqlServer, Access, Access97, AccessWithLargeNumber };

// The proposal target for an Access file of the given kind.
ProposalTarget ProposalTargetFor(AccessTarget target);

// The proposed type ("INT", "NVARCHAR(50)", "VARCHAR(12)", "MEMO" ...) for a
// field of ADO type name `type_name` whose column has the given shape
// (declared width, precision and scale, nullability).
QString ProposedType(const QString& type_name, ProposalTarget target, const ColumnShape& shape = {});

}  // namespace ferrolink
