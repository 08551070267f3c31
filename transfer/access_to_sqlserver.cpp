// Access to SQL Server transfer (see access_to_sqlserver.h).
//
// Rows are read from the Access engine as a stream and sent with their row
// numbers in the row-number column: by bulk copy into a staging table when
// the connection offers it (staged_load.h), else through the connection's
// bulk path inside the table's transaction, else through the row-by-row
// record set of the original program. All give the same rows in the same
// order. A row the server refuses on its own goes to the table's reject
// file (reject_file.h) and the other rows still arrive.
#include "transfer/access_to_sqlserver.h"

#include <tuple>
#include <utility>

#include "shell/kit/object_kinds.h"
#include "shell/kit/error_report.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/main_helpers.h"
#include "transfer/datatype.h"
#include "transfer/key_statements.h"
#include "transfer/preflight.h"
#include "transfer/progress.h"
#include "transfer/reject_file.h"
#include "transfer/staged_load.h"
#include "shell/kit/sql_text.h"
#include "transfer/temp_names.h"
#include "transfer/transfer_support.h"
#include "transfer/view_plan.h"

namespace ferrolink {
namespace {

const QString kTitle = QStringLiteral("Ferrolink");

// Where rows go: the bulk path, or one keyset record set per row.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void add(int64_t row_number, const data::Recordset& source) = 0;
  virtual void finish() = 0;
};

class BulkSink final : public RowSink {
 public:
  explicit BulkSink(std::unique_ptr<data::BulkInserter> bulk) : bulk_(std::move(bulk)) {}
  void add(int64_t row_number, const data::Recordset& source) override {
    row_.resize(static_cast<size_t>(source.fieldCount()) + 1);
    row_[0] = row_number;
    for (int k = 0; k < source.fieldCount(); ++k) row_[static_cast<size_t>(k) + 1] = source.field(k).value;
    bulk_->addRow(row_);
  }
  void finish() override { bulk_->finish(); }

 private:
  std::unique_ptr<data::BulkInserter> bulk_;
  std::vector<data::Value> row_;
};

class RecordsetSink final : public RowSink {
 public:
  RecordsetSink(data::Connection& target, QString table, QString key)
      : target_(target), table_(std::move(table)), key_(std::move(key)) {}
  void add(int64_t row_number, const data::Recordset& source) override {
    auto rs = target_.openRecordset(Utf8(PerRowTargetQuery(table_, key_, row_number)), data::kCursorKeyset,
                                    data::kLockOptimistic);
    rs->addNew();
    rs->setValue(0, data::Value{row_number});
    for (int k = 0; k < source.fieldCount(); ++k) rs->setValue(k + 1, source.field(k).value);
    rs->update();
    if (rs->state() != data::kStateClosed) rs->close();
  }
  void finish() override {}

 private:
  data::Connection& target_;
  QString table_, key_;
};

std::unique_ptr<RowSink> OpenSink(data::Connection& target, const QString& table, const QString& key,
                                  const std::vector<std::string>& columns, RejectFile& rejects) {
  try {
    std::unique_ptr<data::BulkInserter> bulk = target.bulkInsert(Utf8(table), columns);
    rejects.watch(*bulk);
    return std::make_unique<BulkSink>(std::move(bulk));
  } catch (const data::DataError& e) {
    if (e.number() != 3251) throw;  // "not supported": fall back; anything else is a real failure
  }
  return std::make_unique<RecordsetSink>(target, table, key);
}

// Column and declaration of each column a completed CREATE TABLE
// statement declares after `opening`.
QList<QPair<QString, QString>> DeclaredTypes(const QString& statement, const QString& opening) {
  QList<QPair<QString, QString>> out;
  for (const TargetColumn& c : DeclaredColumns(statement, opening)) out << qMakePair(c.name, c.declaration);
  return out;
}

// What a table carries besides its columns and rows, when keys are kept.
struct TableKeys {
  const data::TableSchema* schema = nullptr;  // none: keys off or not readable
  const SqlServerKeyPlan* plan = nullptr;
  int64_t row_count = 0;
  int identity_field = -1;  // the source field of the AutoNumber, if any
  QList<SqlServerKeyPlan::Deferred> deferred;  // required once a staged load's rows are in
};

class Transfer {
 public:
  explicit Transfer(const WindowParts& parts) : w_(parts), env_(parts.env), monitor_(MonitorOf(parts)) {}

  // The whole click after the selection check. A failing table or query
  // is rolled back and the rest still go; at the end the failures are
  // thrown: the bare error text when nothing else was selected, otherwise
  // which objects were sent and which were not, with each one's error.
  void run() {
    sql_ = env_.newConnection();
    access_ = env_.newConnection();
    sql_->setCursorLocation(data::kCursorServer);
    sql_->open(SqlServerConnectionText(w_.logins));
    access_->setCursorLocation(data::kCursorClient);
    access_->setMode(data::kModeReadWrite);
    access_->open(AccessConnectionText(w_.logins));

    QStringList views;  // translated queries go after the tables, in an order of their own
    for (int i = w_.list1->count() - 1; i >= 0; --i) {
      env_.events().processPendingEvents();
      if (!w_.list1->isSelected(i)) continue;
      const QString name = w_.list1->text(i);
      // After a cancel the entries not yet begun are only listed.
      if (monitor_.cancelRequested()) {
        monitor_.notStarted(name, EntryKind(w_.list1, i) == kKindView ? kKindView : kKindTable);
        continue;
      }
      try {
        if (EntryKind(w_.list1, i) == kKindView) {
          if (w_.translate_queries) views << name;
          else sendQuery(name);
        } else if (!sendTable(name)) {
          closeConnections();
          return;  // customization cancelled: the click ends quietly
        }
      } catch (const TransferCancelled&) {
        // Stopped by the user: the table's transaction is undone like a
        // failure's, but it is not one.
        const QString undo_failure = rollBack();
        discardRejects();
        if (w_.progress) w_.progress(0);
        monitor_.endTable(TableOutcome::Cancelled,
                          QStringLiteral("cancelled; its changes on the server were undone") + undo_failure);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString undo_failure = rollBack();
        discardRejects();
        if (w_.progress) w_.progress(0);
        if (!first_failure_) first_failure_ = error;
        failures_ << name + QStringLiteral(": ") + DescribeException(error) + undo_failure;
        monitor_.endTable(TableOutcome::Failed, DescribeException(error) + undo_failure);
      }
    }
    if (w_.keep_keys) createForeignKeys();
    if (!views.isEmpty()) sendViews(views);
    closeConnections();
    if (failures_.isEmpty()) {
      if (!notes_.isEmpty())
        env_.dialogs().message(QStringLiteral("Sent: ") + sent_.join(QStringLiteral(", ")) + QStringLiteral("\r\nNotes:\r\n") +
                                   notes_.join(QStringLiteral("\r\n")),
                               kTitle, rows_refused_ ? MessageIcon::Warning : MessageIcon::Information);
      return;
    }
    if (failures_.size() == 1 && sent_.isEmpty()) std::rethrow_exception(first_failure_);
    QString summary = QStringLiteral("Not sent:\r\n") + failures_.join(QStringLiteral("\r\n"));
    if (!sent_.isEmpty()) summary += QStringLiteral("\r\nSent: ") + sent_.join(QStringLiteral(", "));
    if (!notes_.isEmpty()) summary += QStringLiteral("\r\nNotes:\r\n") + notes_.join(QStringLiteral("\r\n"));
    throw data::DataError(Utf8(summary));
  }

  // After a failure: undo the current table's work on the server.
  QString rollBack() {
    if (!staging_failure_.isEmpty()) return std::exchange(staging_failure_, QString());
    if (!in_transaction_) return QString();
    in_transaction_ = false;
    if (!identity_insert_on_.isEmpty()) {
      // The setting outlives the rollback and would refuse the next table's.
      try {
        ExecuteSql(*sql_, IdentityInsertStatement(identity_insert_on_, false));
      } catch (...) {
      }
      identity_insert_on_.clear();
    }
    try {
      sql_->rollbackTransaction();
    } catch (...) {
      return QStringLiteral("\r\nThe changes could not be undone: ") + DescribeException(std::current_exception());
    }
    return QString();
  }

 private:
  // The overwrite question, when List2 already lists the name. nullopt: skip.
  std::optional<bool> overwriteAnswer(const QString& name) {
    if (!ListContains(w_.list2, name)) return false;
    const bool yes = env_.dialogs().askYesNo(QStringLiteral("Would you like to overwrite ") + name + QLatin1Char('?'),
                                             QStringLiteral("Overwrite?"), MessageIcon::None);
    if (!yes) return std::nullopt;
    return true;
  }

  // The fields of an Access table, for naming a view's columns; none when
  // the name is not a table the engine can read.
  QStringList fieldNames(const QString& table) {
    QStringList out;
    try {
      auto rs = access_->openRecordset(Utf8(QStringLiteral("SELECT TOP 1 * FROM ") + QuoteName(table)),
                                       data::kCursorStatic, data::kLockReadOnly);
      for (int k = 0; k < rs->fieldCount(); ++k) out << FromUtf8(rs->field(k).name);
      rs->close();
    } catch (const std::exception&) {
      out.clear();
    }
    return out;
  }

  QString queryText(const QString& name) {
    return FromUtf8(env_.accessQueryText(Utf8(w_.logins.accessSource().path), Utf8(name))).trimmed();
  }

  // The selected queries as views translated into T-SQL: every text is
  // read and translated first, and the views are created so that each one
  // follows the views it reads. One that cannot be translated or ordered
  // is not sent; the end of the click names it with the reason.
  void sendViews(const QStringList& names) {
    QuerySource file;
    file.text = [this](const QString& query) { return queryText(query); };
    file.fields = [this](const QString& table) { return fieldNames(table); };
    const ViewPlan plan = PlanViews(names, file, *w_.list1, *w_.list2);
    for (const RefusedView& refused : plan.refused) {
      if (!first_failure_)
        first_failure_ = refused.error ? refused.error : std::make_exception_ptr(data::DataError(Utf8(refused.reason)));
      failures_ << refused.name + QStringLiteral(": ") + refused.reason;
      monitor_.beginTable(refused.name, kKindView);
      monitor_.endTable(TableOutcome::Failed, refused.reason);
    }
    for (const PlannedView& view : plan.views) {
      env_.events().processPendingEvents();
      if (monitor_.cancelRequested()) {
        monitor_.notStarted(view.name, kKindView);
        continue;
      }
      try {
        sendView(view.name, view.select);
        for (const QString& note : view.notes) notes_ << view.name + QStringLiteral(": ") + note;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString undo_failure = rollBack();
        if (!first_failure_) first_failure_ = error;
        failures_ << view.name + QStringLiteral(": ") + DescribeException(error) + undo_failure;
        monitor_.endTable(TableOutcome::Failed, DescribeException(error) + undo_failure);
      }
    }
  }

  void sendQuery(const QString& name) {
    monitor_.beginTable(name, kKindView);
    const std::optional<bool> overwrite = overwriteAnswer(name);
    if (!overwrite) return monitor_.endTable(TableOutcome::NotOverwritten);
    // The text is read before anything is dropped, so a query that cannot
    // be read leaves the existing view alone.
    createView(name, queryText(name), *overwrite);
  }

  void sendView(const QString& name, const QString& select) {
    monitor_.beginTable(name, kKindView);
    const std::optional<bool> overwrite = overwriteAnswer(name);
    if (!overwrite) return monitor_.endTable(TableOutcome::NotOverwritten);
    createView(name, select, *overwrite);
  }

  void createView(const QString& name, const QString& text, bool overwrite) {
    begin();
    if (overwrite) sql_->execute(Utf8(DropViewStatement(name)));
    sql_->execute(Utf8(CreateViewStatement(name, text)));
    commit();
    if (overwrite) ListRemove(w_.list2, name);
    AppendEntry(w_.list2, name, kKindView);
    sent_ << name;
    monitor_.endTable(TableOutcome::Sent);
  }

  // False when the customization dialog was cancelled.
  bool sendTable(const QString& name) {
    monitor_.beginTable(name, kKindTable);
    const std::optional<bool> overwrite = overwriteAnswer(name);
    if (!overwrite) {
      monitor_.endTable(TableOutcome::NotOverwritten);
      return true;
    }

    auto source = access_->openRecordset(Utf8(SelectAllStatement(name)), data::kCursorStatic, data::kLockOptimistic);
    QStringList field_names;
    for (int k = 0; k < source->fieldCount(); ++k) field_names << FromUtf8(source->field(k).name);
    const QString key = KeyColumnName(field_names);
    const QString opening = SqlServerCreateOpening(name, key);
    QString statement = opening;
    QStringList old_names, new_names;
    const std::optional<data::TableSchema> schema = w_.keep_keys ? readSchema(name) : std::nullopt;

    if (w_.check15) {
      const CustomizationHandOver form3 = RunCustomization(w_.customize, QStringLiteral("MSSQL"), name, statement);
      if (CustomizationCancelled) {
        monitor_.endTable(TableOutcome::Cancelled, QStringLiteral("the customization dialog was cancelled"));
        return false;
      }
      statement = form3.mSQL;
      old_names = form3.mOldFieldNames;
      new_names = form3.mNewFieldNames;
    }
    const bool customized = statement != opening;
    const int64_t row_count = source->recordCount();
    const SqlServerKeyPlan keys =
        schema ? PlanSqlServerKeys(*schema, name, customized, row_count, DeclaredTypes(statement, opening))
               : SqlServerKeyPlan{};
    // What the staged load creates: the same, but with required text
    // columns made required only once the rows are in.
    QString staged_statement = statement;
    QList<SqlServerKeyPlan::Deferred> deferred;
    if (!customized)
      std::tie(statement, staged_statement) =
          defaultColumnList(*source, field_names, key, statement, old_names, new_names, keys, deferred);
    // Customized types are checked against the rows before anything is
    // changed; the user may stop there.
    if (w_.check15 && !ConfirmPreflight(env_, CheckDeclaredTable(env_, w_.logins, true, ObjectEntry{name, kKindTable, QString()},
                                                                 statement, opening))) {
      monitor_.endTable(TableOutcome::Cancelled, QStringLiteral("stopped after the pre-flight check"));
      return false;
    }

    // Target column names in the order of the source fields: a numeric name
    // stands under its generated name until the copy is done.
    std::vector<std::string> columns{Utf8(key)};
    qsizetype next_new = 0;
    for (const QString& f : field_names)
      columns.push_back(Utf8(IsNumericName(f) && next_new < new_names.size() ? new_names[next_new++] : f));

    monitor_.tableDefinition(statement, key);
    TableKeys table_keys;
    if (schema) {
      table_keys.schema = &*schema;
      table_keys.plan = &keys;
      table_keys.row_count = row_count;
      table_keys.identity_field = keys.identity_column.isEmpty() ? -1 : int(field_names.indexOf(keys.identity_column));
      table_keys.deferred = deferred;
    }
    const StagedTable staged{name, key, staged_statement, columns, field_names, *overwrite, old_names, new_names};
    int64_t rows = 0;
    if (!loadByBulkCopy(*source, staged, table_keys, true, rows)) {
      try {
        begin();
        std::vector<data::ReferencingKey> released;
        if (*overwrite) released = dropTable(name, table_keys);
        ExecuteSql(*sql_, statement);
        if (table_keys.identity_field >= 0) {
          ExecuteSql(*sql_, IdentityInsertStatement(name, true));
          identity_insert_on_ = name;
        }
        const std::optional<int64_t> largest =
            copyRows(*source, OpenSink(*sql_, name, key, columns, newRejectFile(name, field_names)),
                     table_keys.identity_field, &rows);
        if (table_keys.identity_field >= 0) {
          ExecuteSql(*sql_, IdentityInsertStatement(name, false));
          identity_insert_on_.clear();
        }
        WhileResponsive(env_, [&] {
          for (const QString& s : PostCopyStatements(name, key, old_names, new_names)) ExecuteSql(*sql_, s);
          addKeys(name, table_keys, largest);
        });
        commitUnlessCancelled();
        for (data::ReferencingKey& k : released) released_.push_back({name, std::move(k)});
      } catch (const data::DataError& e) {
        if (e.number() != data::kTransactionRolledBack) throw;
        // A conversion error made the server roll back the table's whole
        // transaction: the table begins again through a staging table,
        // where a refused row costs only its own statement.
        rollBack();
        source = access_->openRecordset(Utf8(SelectAllStatement(name)), data::kCursorStatic, data::kLockOptimistic);
        if (!loadByBulkCopy(*source, staged, table_keys, false, rows)) throw;
      }
    }
    reportRefused(name, rows);

    if (*overwrite) ListRemove(w_.list2, name);
    if (w_.progress) w_.progress(0);
    source->close();
    AppendEntry(w_.list2, name, kKindTable);
    sent_ << name;
    if (schema) sent_schemas_.push_back(*schema);
    notes_ << keys.notes;
    monitor_.endTable(TableOutcome::Sent);
    return true;
  }

  // The table's keys as Access keeps them; none (and a note) when the
  // engine cannot read them, so the table still goes with its rows.
  std::optional<data::TableSchema> readSchema(const QString& table) {
    try {
      return access_->tableSchema(Utf8(table));
    } catch (const data::DataError& e) {
      notes_ << table + QStringLiteral(": keys and indexes not read: ") + FromUtf8(e.what());
    }
    return std::nullopt;
  }

  // Drops the table an overwrite replaces, inside the table's transaction.
  // The server's foreign keys of other tables that refer to it would refuse
  // the drop (3726), so with keys on they are dropped first and returned, to
  // be created again once the new table stands (createForeignKeys).
  std::vector<data::ReferencingKey> dropTable(const QString& table, const TableKeys& table_keys) {
    std::vector<data::ReferencingKey> referencing;
    if (table_keys.schema) {
      try {
        referencing = sql_->tableSchema(Utf8(table)).referenced_by;
      } catch (const data::DataError&) {
        // not a table the server knows: the drop says what it is
      }
      for (const data::ReferencingKey& k : referencing)
        ExecuteSql(*sql_, DropConstraintStatement(FromUtf8(k.table), FromUtf8(k.key.name)));
    }
    sql_->execute(Utf8(DropTableStatement(table)));
    return referencing;
  }

  // The primary key and indexes, after the rows are in and the row-number
  // column is gone, inside the table's transaction: an index the rows
  // cannot satisfy (a duplicate under SQL Server's comparison) fails the
  // table with the server's text naming the index and the value.
  void addKeys(const QString& table, const TableKeys& table_keys, std::optional<int64_t> largest) {
    if (!table_keys.schema) return;
    const SqlServerKeyPlan& keys = *table_keys.plan;
    for (const QString& s : keys.after_copy) {
      try {
        ExecuteSql(*sql_, s);
      } catch (const data::DataError& e) {
        const QString rows = rowsSharingAKey(table, UniqueKeyColumns(*table_keys.schema, s));
        if (rows.isEmpty()) throw;
        throw data::DataError(e.what() + Utf8(rows), e.number(), e.state());
      }
    }
    if (keys.identity_column.isEmpty()) return;
    if (const data::ColumnSchema* column = table_keys.schema->column(Utf8(keys.identity_column)))
      if (auto reseed = ReseedStatement(table, *column, table_keys.row_count, largest)) ExecuteSql(*sql_, *reseed);
  }

  // After a unique key failed: the keys more than one row holds under
  // SQL Server's comparison, with how many rows hold each ("\r\nRows that
  // share a key: (a) 2 rows"); empty when there is nothing to add.
  QString rowsSharingAKey(const QString& table, const QStringList& columns) {
    if (columns.isEmpty()) return QString();
    QStringList shared;
    try {
      auto rs = sql_->openRecordset(Utf8(DuplicateKeysQuery(table, columns)));
      for (; !rs->eof(); rs->moveNext()) {
        QStringList key;
        for (int k = 0; k < columns.size(); ++k) key << ValueText(rs->field(k).value).value_or(QStringLiteral("Null"));
        shared << QStringLiteral("(") + key.join(QStringLiteral(", ")) + QStringLiteral(") ") +
                      ValueText(rs->field(int(columns.size())).value).value_or(QString()) + QStringLiteral(" rows");
      }
      rs->close();
    } catch (const std::exception&) {
      return QString();  // the server's own text stands alone
    }
    if (shared.isEmpty()) return QString();
    return QStringLiteral("\r\nRows that share a key in ") + table + QStringLiteral(": ") + shared.join(QStringLiteral(", "));
  }

  // The relationships between tables of this click become foreign keys
  // once every table's rows are in. One that cannot be created (a table
  // not sent, rows that break it, a cascade SQL Server refuses) is named in
  // the summary; the tables stay as sent.
  void createForeignKeys() {
    // Keys of tables not sent now that referred to a table overwritten now;
    // a table sent now gets its own relationships from Access instead.
    for (const auto& [overwritten, k] : released_) {
      if (sent_.contains(FromUtf8(k.table), Qt::CaseInsensitive)) continue;
      try {
        ExecuteSql(*sql_, ForeignKeyStatement(FromUtf8(k.table), k.key));
      } catch (const std::exception& e) {
        notes_ << QStringLiteral("foreign key ") + FromUtf8(k.key.name) + QStringLiteral(" of ") + FromUtf8(k.table) +
                      QStringLiteral(", dropped to overwrite ") + overwritten +
                      QStringLiteral(", could not be created again: ") + QString::fromUtf8(e.what());
      }
    }
    for (const data::TableSchema& schema : sent_schemas_) {
      const QString table = FromUtf8(schema.table);
      for (const data::ForeignKeySchema& fk : schema.foreign_keys) {
        env_.events().processPendingEvents();
        const QString referenced = FromUtf8(fk.referenced_table);
        const QString what = QStringLiteral("relationship ") + FromUtf8(fk.name) + QStringLiteral(" (") + table +
                             QStringLiteral(" to ") + referenced + QStringLiteral(") not created: ");
        if (!fk.enforced) {
          notes_ << what + QStringLiteral("Access does not enforce it");
        } else if (!sent_.contains(referenced, Qt::CaseInsensitive) || !sent_.contains(table, Qt::CaseInsensitive)) {
          notes_ << what + referenced + QStringLiteral(" was not sent with it");
        } else {
          try {
            ExecuteSql(*sql_, ForeignKeyStatement(table, fk));
          } catch (const std::exception& e) {
            notes_ << what + QString::fromUtf8(e.what());
          }
        }
      }
    }
  }

  // `deferred`: for the staged load (see SqlServerKeyPlan::declareStaged).
  // The generated names are only added to `old_names` and `new_names` once.
  // The column list the type maps give, as the table is declared and as
  // the staged load creates it: there a required text column is made
  // required only once the rows are in (listed in `deferred`).
  std::pair<QString, QString> defaultColumnList(const data::Recordset& source, const QStringList& field_names,
                                                const QString& key, const QString& opening, QStringList& old_names,
                                                QStringList& new_names, const SqlServerKeyPlan& keys,
                                                QList<SqlServerKeyPlan::Deferred>& deferred) {
    QString statement = opening, staged = opening;
    QStringList generated_old, generated_new;
    for (int k = 0; k < source.fieldCount(); ++k) {
      env_.events().processPendingEvents();
      const data::Field& field = source.field(k);
      const QString& fname = field_names[k];
      QString column = fname;
      if (IsNumericName(fname)) {
        column = NewFieldName(field_names, QStringList(new_names) << generated_new << key);
        generated_old << fname;
        generated_new << column;
      }
      const QString piece = SqlServerColumnPiece(AdoTypeName(field.type), ShapeOf(field));
      statement += QuoteName(column) + keys.declare(fname, piece);
      const qsizetype before = deferred.size();
      staged += QuoteName(column) + keys.declareStaged(fname, piece, &deferred);
      if (deferred.size() > before) deferred.last().column = column;
    }
    old_names << generated_old;
    new_names << generated_new;
    return {CloseColumnList(statement, QStringLiteral(")")), CloseColumnList(staged, QStringLiteral(")"))};
  }

  struct StagedTable {
    QString name, key, statement;  // the statement the staging table is created by
    std::vector<std::string> columns;
    QStringList field_names;
    bool overwrite;
    QStringList old_names, new_names;
  };

  // The staged load, by bulk copy or (`bulk_copy` false) by the INSERT
  // path: false when that path is not on offer (nothing was done). A
  // failure drops the staging table and leaves the rest as it was.
  // The keys are made on the table under its own name in the final
  // transaction: constraint names are schema-wide, so the staging table
  // could not take the PK_ name the table it replaces still holds.
  bool loadByBulkCopy(data::Recordset& source, const StagedTable& t, const TableKeys& table_keys, bool bulk_copy,
                      int64_t& rows) {
    const QString& name = t.name;
    if (bulk_copy && !sql_->offersBulkCopy()) return false;
    const QString staging = StagingTableName(name);
    const std::optional<QString> create = StagingStatement(t.statement, name, staging);
    if (!create) return false;
    ExecuteSql(*sql_, *create);  // committed at once: the bulk-copy login must see it
    try {
      std::unique_ptr<data::BulkInserter> bulk = OpenStagingLoad(*sql_, staging, t.columns, bulk_copy);
      if (!bulk) {
        sql_->execute(Utf8(DropTableStatement(staging)));
        return false;  // not for this table: the transaction's path takes it
      }
      newRejectFile(name, t.field_names).watch(*bulk, staging, name);
      // The INSERT path keeps the AutoNumber values as the transaction's
      // path does (bulk copy keeps them on its own login).
      const bool identity_insert = !bulk_copy && table_keys.identity_field >= 0;
      if (identity_insert) ExecuteSql(*sql_, IdentityInsertStatement(staging, true));
      const std::optional<int64_t> largest =
          copyRows(source, std::make_unique<BulkSink>(std::move(bulk)), table_keys.identity_field, &rows);
      if (identity_insert) ExecuteSql(*sql_, IdentityInsertStatement(staging, false));
      const QString& key = t.key;
      const QStringList& old_names = t.old_names;
      const QStringList& new_names = t.new_names;
      const bool overwrite = t.overwrite;
      std::vector<data::ReferencingKey> released;
      WhileResponsive(env_, [&] {
        begin();
        for (const SqlServerKeyPlan::Deferred& d : table_keys.deferred)
          ExecuteSql(*sql_, RequiredColumnStatement(staging, d));
        for (const QString& s : PostCopyStatements(staging, key, old_names, new_names)) ExecuteSql(*sql_, s);
        if (overwrite) released = dropTable(name, table_keys);
        sql_->execute(Utf8(RenameStagingStatement(staging, name)));
        addKeys(name, table_keys, largest);
      });
      commitUnlessCancelled();
      for (data::ReferencingKey& k : released) released_.push_back({name, std::move(k)});
    } catch (...) {
      staging_failure_ = rollBack();
      if (!bulk_copy && table_keys.identity_field >= 0) {
        try {
          ExecuteSql(*sql_, IdentityInsertStatement(staging, false));  // else the next table's is refused
        } catch (...) {
        }
      }
      try {
        sql_->execute(Utf8(DropTableStatement(staging)));
      } catch (...) {
        staging_failure_ += QStringLiteral("\r\nThe table ") + staging +
                            QStringLiteral(" holding the rows sent so far could not be dropped: ") +
                            DescribeException(std::current_exception());
      }
      throw;
    }
    return true;
  }

  // Returns the largest value of the field `watched` (an AutoNumber), if
  // any row has one.
  // `rows_read`, if given, gets the rows read.
  std::optional<int64_t> copyRows(data::Recordset& source, std::unique_ptr<RowSink> sink, int watched = -1,
                                  int64_t* rows_read = nullptr) {
    const int64_t n = source.recordCount();
    ProgressMeter meter(env_, w_.progress, n, w_.monitor);
    std::optional<int64_t> largest;
    int64_t r = 0;
    for (; !source.eof(); ++r) {
      meter.beforeRow(r);
      if (watched >= 0)
        if (const auto* v = std::get_if<int64_t>(&source.field(watched).value); v && (!largest || *v > *largest))
          largest = *v;
      sink->add(r, source);
      source.moveNext();
    }
    // The end of a bulk load can take the server a while (and a batch that
    // fails there is sent again by INSERT): the window stays live meanwhile.
    WhileResponsive(env_, [&] { sink->finish(); });
    if (rows_read) *rows_read = r;
    return largest;
  }

  // A new reject file for the table (one left by an attempt before it is
  // removed): the source's field names head its values.
  RejectFile& newRejectFile(const QString& table, const QStringList& field_names) {
    discardRejects();
    rejects_ = std::make_unique<RejectFile>(RefusedRowsPath(w_.logins.accessSource().path, table), field_names);
    return *rejects_;
  }
  void discardRejects() {
    if (rejects_) rejects_->discard();
    rejects_.reset();
  }

  // Once the table stands: its refused rows, once, in the notes at the end.
  void reportRefused(const QString& table, int64_t rows) {
    if (!rejects_) return;
    monitor_.rowsRefused(rejects_->count(), rejects_->path(), rejects_->checksums());
    if (rejects_->count() > 0) {
      notes_ << RefusedRowsMessage(table, rejects_->count(), rows, rejects_->path());
      rows_refused_ = true;
    }
    rejects_.reset();
  }

  // A table's last step. A cancel that came while its last statements ran
  // still undoes the table (the caller rolls back); otherwise it is kept.
  void commitUnlessCancelled() {
    if (monitor_.cancelRequested()) throw TransferCancelled();
    WhileResponsive(env_, [&] { commit(); });
  }

  void begin() {
    sql_->beginTransaction();
    in_transaction_ = true;
  }
  void commit() {
    in_transaction_ = false;
    sql_->commitTransaction();
  }

  void closeConnections() {
    if (access_ && access_->state() != data::kStateClosed) access_->close();
    if (sql_ && sql_->state() != data::kStateClosed) sql_->close();
  }

  const WindowParts& w_;
  Env& env_;
  TransferMonitor& monitor_;
  std::unique_ptr<data::Connection> sql_, access_;
  bool in_transaction_ = false;
  QString identity_insert_on_;  // the table whose IDENTITY_INSERT is ON, if any
  std::unique_ptr<RejectFile> rejects_;  // the current table's refused rows
  bool rows_refused_ = false;
  QString staging_failure_;     // what undoing a failed staged load could not undo
  QStringList sent_, failures_, notes_;
  std::vector<data::TableSchema> sent_schemas_;  // what the tables sent had, for their relationships
  std::vector<std::pair<QString, data::ReferencingKey>> released_;  // overwritten table, a key that referred to it
  std::exception_ptr first_failure_;
};

}  // namespace

void SendTablesToSqlServer(const WindowParts& parts) {
  Env& env = parts.env;
  if (!parts.list1 || parts.list1->currentRow() == -1) {
    env.dialogs().message(QStringLiteral("Please select a table"), kTitle, MessageIcon::None);
    return;
  }
  env.events().setBusy(parts.window, true);
  env.events().processPendingEvents();
  Transfer transfer(parts);
  try {
    transfer.run();
    env.events().setBusy(parts.window, false);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    const QString undo_failure = transfer.rollBack();
    env.events().setBusy(parts.window, false);
    if (parts.progress) parts.progress(0);
    env.dialogs().message(DescribeException(error) + undo_failure, kTitle, MessageIcon::Warning);
  }
}

}  // namespace ferrolink
