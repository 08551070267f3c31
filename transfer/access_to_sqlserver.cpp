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

#include <utility>

#include "shell/kit/object_kinds.h"
#include "shell/kit/error_report.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/main_helpers.h"
#include "transfer/datatype.h"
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
    if (statement == opening) {
      statement = defaultColumnList(*source, field_names, key, statement, old_names, new_names);
    }

    // Target column names in the order of the source fields: a numeric name
    // stands under its generated name until the copy is done.
    std::vector<std::string> columns{Utf8(key)};
    qsizetype next_new = 0;
    for (const QString& f : field_names)
      columns.push_back(Utf8(IsNumericName(f) && next_new < new_names.size() ? new_names[next_new++] : f));

    monitor_.tableDefinition(statement, key);
    const StagedTable staged{name, key, statement, columns, field_names, *overwrite, old_names, new_names};
    int64_t rows = 0;
    if (!loadStaged(*source, staged, true, rows)) {
      try {
        begin();
        if (*overwrite) sql_->execute(Utf8(DropTableStatement(name)));
        ExecuteSql(*sql_, statement);
        rows = copyRows(*source, OpenSink(*sql_, name, key, columns, newRejectFile(name, field_names)));
        for (const QString& s : PostCopyStatements(name, key, old_names, new_names)) ExecuteSql(*sql_, s);
        commit();
      } catch (const data::DataError& e) {
        if (e.number() != data::kTransactionRolledBack) throw;
        // A conversion error made the server roll back the table's whole
        // transaction: the table begins again through a staging table,
        // where a refused row costs only its own statement.
        rollBack();
        source = access_->openRecordset(Utf8(SelectAllStatement(name)), data::kCursorStatic, data::kLockOptimistic);
        if (!loadStaged(*source, staged, false, rows)) throw;
      }
    }
    reportRefused(name, rows);

    if (*overwrite) ListRemove(w_.list2, name);
    if (w_.progress) w_.progress(0);
    source->close();
    AppendEntry(w_.list2, name, kKindTable);
    sent_ << name;
    monitor_.endTable(TableOutcome::Sent);
    return true;
  }

  QString defaultColumnList(const data::Recordset& source, const QStringList& field_names, const QString& key,
                            QString statement, QStringList& old_names, QStringList& new_names) {
    for (int k = 0; k < source.fieldCount(); ++k) {
      env_.events().processPendingEvents();
      const data::Field& field = source.field(k);
      const QString& fname = field_names[k];
      QString column;
      if (IsNumericName(fname)) {
        const QString replacement = NewFieldName(field_names, QStringList(new_names) << key);
        column = QuoteName(replacement);
        old_names << fname;
        new_names << replacement;
      } else {
        column = QuoteName(fname);
      }
      statement += column + SqlServerColumnPiece(AdoTypeName(field.type), ShapeOf(field));
    }
    return CloseColumnList(statement, QStringLiteral(")"));
  }

  struct StagedTable {
    QString name, key, statement;
    std::vector<std::string> columns;
    QStringList field_names;
    bool overwrite;
    QStringList old_names, new_names;
  };

  // The staged load, by bulk copy or by the INSERT path: false when that
  // path is not on offer (nothing was done). A failure drops the staging
  // table and leaves the rest as it was.
  bool loadStaged(data::Recordset& source, const StagedTable& t, bool bulk_copy, int64_t& rows) {
    if (bulk_copy && !sql_->offersBulkCopy()) return false;
    const QString staging = StagingTableName(t.name);
    const std::optional<QString> create = StagingStatement(t.statement, t.name, staging);
    if (!create) return false;
    ExecuteSql(*sql_, *create);  // committed at once: the bulk-copy login must see it
    try {
      std::unique_ptr<data::BulkInserter> bulk = OpenStagingLoad(*sql_, staging, t.columns, bulk_copy);
      if (!bulk) {
        sql_->execute(Utf8(DropTableStatement(staging)));
        return false;  // not for this table: the transaction's path takes it
      }
      newRejectFile(t.name, t.field_names).watch(*bulk);
      rows = copyRows(source, std::make_unique<BulkSink>(std::move(bulk)));
      begin();
      for (const QString& s : PostCopyStatements(staging, t.key, t.old_names, t.new_names)) ExecuteSql(*sql_, s);
      if (t.overwrite) sql_->execute(Utf8(DropTableStatement(t.name)));
      sql_->execute(Utf8(RenameStagingStatement(staging, t.name)));
      commit();
    } catch (...) {
      staging_failure_ = rollBack();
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

  // Returns the rows read.
  int64_t copyRows(data::Recordset& source, std::unique_ptr<RowSink> sink) {
    const int64_t n = source.recordCount();
    ProgressMeter meter(env_, w_.progress, n, w_.monitor);
    int64_t r = 0;
    for (; !source.eof(); ++r) {
      meter.beforeRow(r);
      sink->add(r, source);
      source.moveNext();
    }
    sink->finish();
    return r;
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
  QString staging_failure_;  // what undoing a failed staged load could not undo
  std::unique_ptr<RejectFile> rejects_;  // the current table's refused rows
  bool rows_refused_ = false;
  QStringList sent_, failures_, notes_;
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
