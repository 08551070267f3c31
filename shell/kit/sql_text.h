// The SQL text both transfers send: name quoting and the statement builders.
//
// Transfer engine, pure functions. Every name that enters a statement goes
// through QuoteName (or AccessTableName in the Access CREATE), so a name such
// as "Order Details" or "a]b" works in every statement; every text that
// enters a literal goes through QuoteLiteral.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/data_access.h"

namespace ferrolink {

// "[" name "]", a "]" inside doubled.
QString QuoteName(const QString& name);
// The text for inside a '...' literal: every "'" doubled.
QString QuoteLiteral(const QString& text);

// --- toward SQL Server ---
// "SELECT * FROM [name]" (the source rows, on either side).
QString SelectAllStatement(const QString& table);
// "CREATE TABLE [name]( [key] INT NOT NULL," — the opening the column list follows.
QString SqlServerCreateOpening(const QString& table, const QString& key_column);
QString DropTableStatement(const QString& table);
QString DropViewStatement(const QString& table);
QString CreateViewStatement(const QString& view, const QString& query_text);
// The per-row target record set of the row-by-row path:
// "select * from [name] where [key]=r" (matches no row; serves to add one).
QString PerRowTargetQuery(const QString& table, const QString& key_column, int64_t row);

// --- toward Access ---
// "CREATE TABLE `name`(" — the opening the column list follows.
QString AccessCreateOpening(const QString& table);
// "INSERT INTO [name] VALUES(...)" from rendered values (AccessLiteral).
QString AccessInsertStatement(const QString& table, const std::vector<data::Value>& values);
// One value as the INSERT text shows it: NULL for Null and the empty text,
// bare 1/0 for a Boolean, otherwise a quoted literal in a form that does not
// depend on the user's locale ('3.14', '2024-01-31 13:45:00').
QString AccessLiteral(const data::Value& value);
// The same value as plain text (what goes between the quotes), or nullopt
// for Null and the empty text.
std::optional<QString> ValueText(const data::Value& value);

// Ends a column list: drops the last character (the comma of the last piece,
// or of the opening when there were no columns) and appends `closing`.
QString CloseColumnList(QString statement, const QString& closing);

}  // namespace ferrolink
