// The pre-flight check: before a transfer changes anything, the rows of the
// selected tables are compared with what the chosen target column types can
// hold (dates outside the type's years, texts longer than the declared
// width, numbers out of range or with more digits or decimals than the type
// keeps, Null where the column cannot hold it). The user sees, per table and
// column, how many values would be refused or changed, with a few examples,
// and decides whether to go on.
//
// The check is meant to cost little beside the copy: an Access source is
// read once through the engine and each value tested here; a SQL Server
// source answers one aggregate query per table (a count per column and
// problem), and examples are fetched with TOP only for the columns that
// offend. Columns whose source type cannot offend are not looked at.
//
// Transfer engine; reads only.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/data_access.h"
#include "shell/kit/logins.h"
#include "shell/kit/object_list.h"
#include "transfer/datatype.h"

namespace ferrolink {

class Env;

// What a target column declaration ("VARCHAR(50) NOT NULL", "DATETIME",
// "DECIMAL(10,2)") lets in. Limits not set are -1 / false.
struct ColumnLimits {
  bool null_refused = false;
  bool has_dates = false;
  data::DateTime first_date, last_date;  // last_date in 9999: no upper bound worth testing
  int64_t max_chars = -1;                // trailing blanks not counted
  int64_t max_bytes = -1;
  bool has_range = false;
  long double min = 0, max = 0;
  QString min_text, max_text;  // the bounds as SQL literals and as shown
  int max_integer_digits = -1;
  int max_scale = -1;
};

// The limits of a declaration toward SQL Server (`access_target` false) or
// toward Access. Unknown type words hold anything.
ColumnLimits LimitsOf(const QString& declaration, bool access_target);

enum class Offence { Null, Date, Text, Bytes, Range, Digits, Scale };

// Does `value` break the limit of `offence`? Values of another kind (a text
// tested for a date range, say) do not.
bool Offends(Offence offence, const ColumnLimits& limits, const data::Value& value);

// A target column: its name and its declaration without the name.
struct TargetColumn {
  QString name;
  QString declaration;
};

// The columns of a CREATE TABLE statement after `opening` (the transfer's
// own opening, which holds the row-number column toward SQL Server).
std::vector<TargetColumn> DeclaredColumns(const QString& statement, const QString& opening);

// What the type maps declare for each source field.
std::vector<TargetColumn> MappedColumns(const data::Recordset& source, bool access_target, AccessTarget file);

// One problem of one column.
struct PreflightFinding {
  QString column;
  QString declaration;
  Offence offence = Offence::Null;
  QString problem;  // "texts longer than 5 characters"
  int64_t count = 0;
  QStringList samples;  // "row 3 (ID 17): 1700-05-01"
};

struct PreflightTable {
  QString table;
  QString error;  // the check could not read the table
  std::vector<PreflightFinding> findings;
};

struct PreflightReport {
  std::vector<PreflightTable> tables;  // only those with findings or errors
  QString error;                       // the source could not be opened
  double seconds = 0;
  int tables_checked = 0;
  // No value found that a target type cannot hold (a check that could not
  // be done is not a finding).
  bool clean() const;
  int64_t offending() const;
};

// Checks the rows of one source table (`from`: the name as the source's
// SELECT takes it) against `targets`, or the type maps' types when none
// are given. `sql_server_source` picks the aggregate query over the scan.
PreflightTable CheckTable(data::Connection& source, bool sql_server_source, const QString& table, const QString& from,
                          const std::optional<std::vector<TargetColumn>>& targets, AccessTarget file,
                          const std::atomic<bool>* stop = nullptr);

// Every selected table of `source` with the type maps' types (queries of
// the Access side hold no rows of their own and are passed over), on a
// connection of its own.
// Once `stop` is set, no further table is checked and a scan ends early.
PreflightReport CheckSelection(Env& env, const LoginFields& logins, bool from_access, const ObjectList& source,
                               const std::atomic<bool>* stop = nullptr);

// One table with the types of its completed CREATE TABLE statement (after
// the customization dialog).
PreflightReport CheckDeclaredTable(Env& env, const LoginFields& logins, bool from_access, const ObjectEntry& entry,
                                   const QString& statement, const QString& opening);

// The report as the user reads it; empty when there is nothing to say.
QString PreflightText(const PreflightReport& report);
QJsonObject PreflightJson(const PreflightReport& report);

// Shows the report and asks whether to go on ("Pre-flight check", Yes/No);
// true at once when it is clean.
bool ConfirmPreflight(Env& env, const PreflightReport& report);

}  // namespace ferrolink
