// The statements that give a table sent to SQL Server the keys, indexes,
// required columns and AutoNumber it had in Access, and the foreign keys
// of the relationships between the tables of one click.
//
// Transfer engine; used by access_to_sqlserver. The table's own CREATE
// TABLE, row copy and clean-up stay as they are: the required columns and
// the IDENTITY ride on the column declarations the transfer writes itself,
// everything else runs after the clean-up.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "platform/table_schema.h"

namespace ferrolink {

struct SqlServerKeyPlan {
  // The IDENTITY column (its Access name), or empty.
  QString identity_column;
  // The primary key and the indexes, run after the clean-up statements.
  QStringList after_copy;
  // What could not be carried, one line each, for the end-of-click summary.
  QStringList notes;

  // A column declaration piece (" INT,") with what the column needs added:
  // " INT IDENTITY(1,1) NOT NULL," or " NVARCHAR(50) NOT NULL,".
  QString declare(const QString& column, const QString& piece) const;

  // The same for a table filled by bulk copy, which sends an empty text or
  // binary value as NULL and sets it afterwards: such a required column is
  // declared without NOT NULL, and `later` receives its name and type for
  // RequiredColumnStatement once the rows are in.
  struct Deferred {
    QString column, type;
  };
  QString declareStaged(const QString& column, const QString& piece, QList<Deferred>* later) const;

  // Declarations the plan adds to, by column name (case-insensitive).
  struct Column {
    QString name;
    bool not_null = false;
    QString identity;  // "IDENTITY(1,1)" or empty
  };
  QList<Column> columns;
};

// `customized`: the user wrote the column declarations in the
// customization dialog (`declared`: column and declaration, as written),
// so only what needs no declaration of its own is carried: the primary key
// and the indexes whose columns' new types can be keys; the others are
// named in the notes. `row_count`: the rows about to be copied (an empty
// table starts its IDENTITY at Access's next value).
SqlServerKeyPlan PlanSqlServerKeys(const data::TableSchema& schema, const QString& table, bool customized,
                                   int64_t row_count,
                                   const QList<QPair<QString, QString>>& declared = {});

// After the rows are in: the statement that makes the IDENTITY continue
// at Access's next AutoNumber, when the server would otherwise hand out a
// lower one. nullopt when nothing needs to be done.
std::optional<QString> ReseedStatement(const QString& table, const data::ColumnSchema& column, int64_t row_count,
                                       std::optional<int64_t> largest_value);

// A default as Access keeps it (the DefaultValue text: 0, "abc", Yes) as
// SQL Server's DEFAULT expression: "(0)", "(N'abc')", "(1)". Empty when
// there is nothing to carry (Null); nullopt when it is computed (Now(), an
// expression) or a date, which the summary names instead.
std::optional<QString> SqlServerDefault(const QString& access_default);

// The other way: SQL Server's stored definition ("((0))", "(N'it''s')") as
// an Access DEFAULT literal ("0", "'it''s'"); empty for NULL, nullopt for a
// computed one (getdate(), newid()).
std::optional<QString> AccessDefault(const QString& sql_server_default);

// The columns of the unique key that `statement` (one of after_copy)
// makes, by the table's primary key or the index it names; empty for a
// statement that makes none.
QStringList UniqueKeyColumns(const data::TableSchema& schema, const QString& statement);

// The keys of `columns` that more than one row of `table` holds, at most
// five, with how many rows hold each.
QString DuplicateKeysQuery(const QString& table, const QStringList& columns);

// ALTER TABLE [table] ALTER COLUMN [column] type NOT NULL.
QString RequiredColumnStatement(const QString& table, const SqlServerKeyPlan::Deferred& column);

// SET IDENTITY_INSERT [table] ON|OFF: the copy writes Access's AutoNumber
// values into the IDENTITY column.
QString IdentityInsertStatement(const QString& table, bool on);

// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY ... REFERENCES ... with
// the relationship's cascades.
QString ForeignKeyStatement(const QString& table, const data::ForeignKeySchema& fk);

// ALTER TABLE [table] DROP CONSTRAINT [name].
QString DropConstraintStatement(const QString& table, const QString& constraint);

// The constraint name of a table's primary key: constraint names are
// schema-wide on SQL Server, so Access's one name "PrimaryKey" would clash
// from the second table on.
QString PrimaryKeyConstraintName(const QString& table);

// The other way: what a SQL Server table's keys become in Access. IDENTITY
// becomes AutoNumber (COUNTER) on the column declaration; the primary key
// (named "PrimaryKey", as Access names it) and the indexes follow the rows.
// What Access cannot hold (a filtered index, included columns, an IDENTITY
// that is not an int, a default) is named in `notes`.
struct AccessKeyPlan {
  QString identity_column;
  QList<QPair<QString, QString>> defaults;  // column, Access literal
  QStringList after_copy;
  QStringList notes;
  QStringList not_null;  // columns declared NOT NULL
  // " INT," becomes " COUNTER," for the IDENTITY column, " INT NOT NULL,"
  // for a required one; a column with a default gets " DEFAULT 0".
  QString declare(const QString& column, const QString& piece) const;
};
AccessKeyPlan PlanAccessKeys(const data::TableSchema& schema, const QString& table, bool customized);

// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY for Access: only cascades
// (Access has no SET NULL or SET DEFAULT); `dropped` receives the actions
// left out.
QString AccessForeignKeyStatement(const QString& table, const data::ForeignKeySchema& fk, QStringList* dropped);

}  // namespace ferrolink
