// SQL Server to Access transfer (see sqlserver_to_access.h).
//
// Rows are read from SQL Server as a stream and appended through the Access
// engine's bulk path as typed values; a connection without one gets one
// INSERT statement per row. Both store the same values: Null and the empty
// text as NULL, Booleans as Booleans, everything else as its own type. The
// INSERT text of a failing row is what the error report shows either way.
#include "transfer/sqlserver_to_access.h"

#include "shell/kit/object_kinds.h"
#include "shell/kit/error_report.h"
#include "shell/kit/access_names.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/main_helpers.h"
#include "transfer/datatype.h"
#include "transfer/key_statements.h"
#include "transfer/preflight.h"
#include "transfer/progress.h"
#include "transfer/reject_file.h"
#include "shell/kit/sql_text.h"
#include "transfer/temp_names.h"
#include "transfer/transfer_support.h"

namespace ferrolink {
namespace {

const QString kTitle = QStringLiteral("Ferrolink");

class Transfer {
 public:
  explicit Transfer(const WindowParts& parts)
      : w_(parts), env_(parts.env), monitor_(MonitorOf(parts)), trap_(parts.env, QStringLiteral("Form2.PushButton4_Click")) {
    trap_.setSqlSource([this] { return statementText(); });
  }

  void run() {
    trap_.step(100, [&] {
      sql_ = env_.newConnection();
      access_ = env_.newConnection();
    });
    if (trap_.test(102, [&] { return !w_.list2 || w_.list2->currentRow() == -1; })) {
      trap_.step(104, [&] {
        env_.dialogs().message(QStringLiteral("Please select a table to send."), kTitle, MessageIcon::None);
      });
      return;
    }
    trap_.step(106, [&] {
      env_.events().setBusy(w_.window, true);
      env_.events().processPendingEvents();
    });
    trap_.step(108, [&] {
      live(sql_).setCursorLocation(data::kCursorClient);
      live(sql_).open(SqlServerConnectionText(w_.logins));
    });
    trap_.step(110, [&] {
      live(access_).setCursorLocation(data::kCursorServer);
      live(access_).setMode(data::kModeReadWrite);
      live(access_).open(AccessConnectionText(w_.logins));
    });
    const int count = w_.list2 ? w_.list2->count() : 0;
    for (int i = count - 1; i >= 0; --i) {
      if (!trap_.test(112, [&] { return i < w_.list2->count() && w_.list2->isSelected(i); })) continue;
      // After a cancel the entries not yet begun are only listed.
      if (monitor_.cancelRequested()) {
        monitor_.notStarted(w_.list2->text(i), kKindTable);
        continue;
      }
      if (!sendTable(w_.list2->at(i))) return;
    }
    if (w_.keep_keys) createRelationships();
    trap_.step(144, [&] {
      env_.events().setBusy(w_.window, false);
      closeConnections();
    });
    if (!notes_.isEmpty())
      env_.dialogs().message(QStringLiteral("Sent: ") + sent_.join(QStringLiteral(", ")) + QStringLiteral("\r\nNotes:\r\n") +
                                 notes_.join(QStringLiteral("\r\n")),
                             kTitle, MessageIcon::Information);
  }

 private:
  static data::Connection& live(const std::unique_ptr<data::Connection>& c) {
    if (!c) throw data::DataError("Object variable or With block variable not set", 91);
    return *c;
  }
  data::Recordset& source() {
    if (!source_) throw data::DataError("Operation is not allowed when the object is closed.", 3704);
    return *source_;
  }

  // The statement last built: the CREATE, or the INSERT of the current row.
  QString statementText() const {
    if (row_pending_) return AccessInsertStatement(table_, row_);
    return statement_;
  }

  // False when the customization dialog was cancelled (the click ends).
  // The Access table takes the object's own name; an object outside dbo is
  // read with its schema ("SELECT * FROM [sales].[Orders]").
  bool sendTable(const ObjectEntry entry) {
    const QString name = entry.name;
    table_ = name;
    monitor_.beginTable(name, kKindTable);
    const int reports_before = trap_.reportCount();
    bool overwrite = false;
    if (trap_.test(114, [&] { return ListContains(w_.list1, name); })) {
      bool yes = false;
      trap_.step(116, [&] {
        yes = env_.dialogs().askYesNo(QStringLiteral("Would you like to overwrite ") + name + QLatin1Char('?'),
                                      QStringLiteral("Overwrite?"), MessageIcon::None);
      });
      if (!yes) {
        monitor_.endTable(TableOutcome::NotOverwritten);
        return true;
      }
      overwrite = true;
    }
    // Read before the rows are opened: the connection serves one result at a time.
    schema_ = w_.keep_keys ? readSchema(name) : std::nullopt;
    source_.reset();
    trap_.step(118, [&] {
      const QString select = entry.inDefaultSchema()
                                 ? SelectAllStatement(name)
                                 : QStringLiteral("SELECT * FROM ") + SqlServerObjectName(entry);
      // The server may take long before the first row: the window stays live.
      WhileResponsive(env_, [&] { source_ = live(sql_).openRecordset(Utf8(select)); });
    });
    // Without its rows there is nothing to create the table from.
    if (!source_) {
      monitor_.endTable(TableOutcome::Failed, QStringLiteral("its rows could not be read"));
      return true;
    }

    const QString opening = AccessCreateOpening(name);
    trap_.step(120, [&] { statement_ = opening; });
    QStringList new_names;
    if (trap_.test(122, [&] { return w_.check16; })) {
      CustomizationCancelled = true;
      QStringList dialog_new_names;
      trap_.step(124, [&] {
        const CustomizationHandOver form3 =
            RunCustomization(w_.customize, QStringLiteral("ACCESS"), name, statement_,
                             entry.inDefaultSchema() ? QString() : entry.schema);
        dialog_sql_ = form3.mSQL;
        dialog_new_names = form3.mNewFieldNames;
      });
      if (trap_.test(126, [&] { return CustomizationCancelled; })) {
        trap_.step(126, [&] {
          closeConnections();
          env_.events().setBusy(w_.window, false);
        });
        monitor_.endTable(TableOutcome::Cancelled, QStringLiteral("the customization dialog was cancelled"));
        return false;
      }
      trap_.step(128, [&] {
        statement_ = dialog_sql_;
        new_names = dialog_new_names;
      });
    }
    customized_ = statement_ != opening;
    keys_ = schema_ ? PlanAccessKeys(*schema_, name, customized_) : AccessKeyPlan{};
    if (statement_ == opening) trap_.step(130, [&] { defaultFieldList(); });
    // Customized types are checked against the rows before anything is
    // changed; the user may stop there.
    if (w_.check16 && !ConfirmPreflight(env_, CheckDeclaredTable(env_, w_.logins, false, entry, statement_, opening))) {
      closeConnections();
      env_.events().setBusy(w_.window, false);
      monitor_.endTable(TableOutcome::Cancelled, QStringLiteral("stopped after the pre-flight check"));
      return false;
    }

    // An overwrite builds the new table under a name of its own and puts it
    // in the old one's place only once it is whole, in one atomic step: a
    // failure or a kill on the way leaves the old table as it was.
    const QString target = overwrite ? AccessStagingName(name) : name;
    if (overwrite) {
      trap_.step(134, [&] {
        statement_ = AccessCreateOpening(target) + statement_.mid(opening.size());
        dropLeftover(target);
      });
    }
    bool created = false;
    monitor_.tableDefinition(statement_);
    trap_.step(138, [&] {
      ExecuteSql(live(access_), statement_);
      created = true;
    });
    // A table that could not be created gets no rows: whatever already
    // stands under that name is not the user's to fill.
    if (!created) {
      trap_.step(142, [&] {
        if (w_.progress) w_.progress(0);
        source().close();
      });
      monitor_.endTable(TableOutcome::Failed, QStringLiteral("the table could not be created"));
      return true;
    }
    bool whole = false;
    try {
      whole = copyRows(name, target, new_names);
      // A cancel that came while the last portion was stored still
      // removes the table: only tables finished before it stay.
      if (monitor_.cancelRequested()) throw TransferCancelled();
    } catch (const TransferCancelled&) {
      cancelTable(target);
      return true;  // the entries left are listed as not started
    }
    // The keys go on the table being built, so that it takes its name with them.
    if (schema_ && whole) addKeys(target, name);
    if (overwrite) {
      bool replaced = false;
      if (whole)
        trap_.step(134, [&] {
          live(access_).replaceTable(Utf8(target), Utf8(name));
          replaced = true;
        });
      if (!replaced) {
        // The old table stays; the half-built one goes.
        trap_.step(142, [&] {
          if (w_.progress) w_.progress(0);
          source().close();
          live(access_).execute(Utf8(DropTableStatement(target)));
        });
        monitor_.endTable(TableOutcome::Failed, QStringLiteral("the table was not replaced; the old one stays"));
        return true;
      }
      trap_.step(136, [&] { ListRemove(w_.list1, name); });
    }
    trap_.step(142, [&] {
      if (w_.progress) w_.progress(0);
      source().close();
      AppendEntry(w_.list1, name, kKindTable);
    });
    sent_ << name;
    if (schema_) sent_schemas_.push_back(*schema_);
    monitor_.endTable(trap_.reportCount() == reports_before ? TableOutcome::Sent : TableOutcome::Failed,
                      trap_.reportCount() == reports_before ? QString() : QStringLiteral("errors were reported"));
    return true;
  }

  std::optional<data::TableSchema> readSchema(const QString& table) {
    try {
      return live(sql_).tableSchema(Utf8(table));
    } catch (const data::DataError& e) {
      notes_ << table + QStringLiteral(": keys and indexes not read: ") + FromUtf8(e.what());
    }
    return std::nullopt;
  }

  // The primary key and indexes once the rows are in. One the engine
  // refuses leaves the table as it is and is named in the summary with the
  // engine's text.
  void addKeys(const QString& target, const QString& table) {
    notes_ << keys_.notes;
    for (const QString& statement : PlanAccessKeys(*schema_, target, customized_).after_copy) {
      try {
        ExecuteSql(live(access_), statement);
      } catch (const std::exception& e) {
        notes_ << table + QStringLiteral(": not kept: ") + statement + QStringLiteral(": ") + QString::fromUtf8(e.what());
      }
    }
    if (keys_.identity_column.isEmpty()) return;
    // Access goes on after the largest value; SQL Server may have been further.
    const data::ColumnSchema* server = schema_->column(Utf8(keys_.identity_column));
    try {
      const data::TableSchema access = live(access_).tableSchema(Utf8(target));
      const data::ColumnSchema* column = access.column(Utf8(keys_.identity_column));
      if (server && server->identity && server->identity->next && column && column->identity &&
          column->identity->next && *column->identity->next != *server->identity->next)
        notes_ << table + QStringLiteral(": the next AutoNumber of ") + keys_.identity_column +
                      QStringLiteral(" is %1 (SQL Server's next IDENTITY was %2)")
                          .arg(*column->identity->next)
                          .arg(*server->identity->next);
    } catch (const std::exception&) {
    }
  }

  // The foreign keys between tables of this click become relationships
  // once every table's rows are in; the others are named in the summary.
  void createRelationships() {
    for (const data::TableSchema& schema : sent_schemas_) {
      const QString table = FromUtf8(schema.table);
      for (const data::ForeignKeySchema& fk : schema.foreign_keys) {
        const QString referenced = FromUtf8(fk.referenced_table);
        const QString what = QStringLiteral("foreign key ") + FromUtf8(fk.name) + QStringLiteral(" (") + table +
                             QStringLiteral(" to ") + referenced + QStringLiteral(") ");
        if (!fk.enforced) {
          notes_ << what + QStringLiteral("not created: it is disabled on SQL Server");
          continue;
        }
        if (!sent_.contains(referenced, Qt::CaseInsensitive)) {
          notes_ << what + QStringLiteral("not created: ") + referenced + QStringLiteral(" was not sent with it");
          continue;
        }
        QStringList dropped;
        const QString statement = AccessForeignKeyStatement(table, fk, &dropped);
        try {
          ExecuteSql(live(access_), statement);
          if (!dropped.isEmpty())
            notes_ << what + QStringLiteral("created without ") + dropped.join(QStringLiteral(" and ")) +
                          QStringLiteral(" (Access has no such rule)");
        } catch (const std::exception& e) {
          notes_ << what + QStringLiteral("not created: ") + QString::fromUtf8(e.what());
        }
      }
    }
  }

  // Drops a table left under the building name `staging` by an overwrite
  // that was killed before it was done (the old table stayed whole then).
  void dropLeftover(const QString& staging) {
    auto rs = live(access_).openSchemaTables();
    const int name = rs->fieldIndex("TABLE_NAME"), type = rs->fieldIndex("TABLE_TYPE");
    bool leftover = false;
    for (; !rs->eof(); rs->moveNext()) {
      const auto* n = std::get_if<std::string>(&rs->field(name).value);
      const auto* t = std::get_if<std::string>(&rs->field(type).value);
      leftover |= n && t && *t == "TABLE" && SameAccessName(FromUtf8(*n), staging);
    }
    rs->close();
    if (leftover) live(access_).execute(Utf8(DropTableStatement(staging)));
  }

  // Stopped by the user in the middle of the copy: the table being built
  // goes (rows stored so far included); the tables sent before stay.
  void cancelTable(const QString& name) {
    QString undo_failure;
    try {
      live(access_).execute(Utf8(DropTableStatement(name)));
    } catch (...) {
      undo_failure = QStringLiteral("; it could not be removed: ") + DescribeException(std::current_exception());
    }
    if (w_.progress) w_.progress(0);
    source_.reset();
    monitor_.endTable(TableOutcome::Cancelled,
                      (undo_failure.isEmpty() ? QStringLiteral("cancelled; the table being built was removed")
                                              : QStringLiteral("cancelled")) + undo_failure);
  }

  AccessTarget accessTarget() const {
    return AccessTargetOfFile(Utf8(w_.logins.accessSource().path));
  }

  void defaultFieldList() {
    data::Recordset& rs = source();
    for (int k = 0; k < rs.fieldCount(); ++k) {
      env_.events().processPendingEvents();
      const data::Field& field = rs.field(k);
      const QString fname = FromUtf8(field.name);
      const QString piece = keys_.declare(fname, AccessColumnPiece(AdoTypeName(field.type), ShapeOf(field), accessTarget()));
      statement_ += QuoteName(fname) + piece;
      if (fname.compare(keys_.identity_column, Qt::CaseInsensitive) == 0 && !piece.contains(QLatin1String("COUNTER")))
        notes_ << table_ + QStringLiteral(": IDENTITY of ") + fname +
                      QStringLiteral(" not carried: Access's AutoNumber holds Long Integers only (values kept)");
    }
    statement_ = CloseColumnList(statement_, QStringLiteral(");"));
  }

  // Rows go to the engine's bulk append in portions of kRowsPerAppend, each
  // stored atomically, so memory stays flat however long the table is and
  // a failure costs at most the portion in flight.
  static constexpr int64_t kRowsPerAppend = 20000;

  // Copies the rows into `target` (the table `name`, or the table built to
  // overwrite it). False when a failure cost rows beyond those refused on
  // their own (which the reject file holds): the table is not whole.
  bool copyRows(const QString& name, const QString& target, const QStringList& new_names) {
    int64_t n = 0;
    std::vector<std::string> columns;
    std::unique_ptr<data::BulkInserter> bulk;
    bool statements = false;
    trap_.step(140, [&] {
      n = source().recordCount();
      qsizetype next_new = 0;
      for (int k = 0; k < source().fieldCount(); ++k) {
        const QString f = FromUtf8(source().field(k).name);
        columns.push_back(Utf8(IsNumericName(f) && next_new < new_names.size() ? new_names[next_new++] : f));
      }
      try {
        bulk = live(access_).bulkInsert(Utf8(target), columns);
      } catch (const data::DataError& e) {
        if (e.number() != 3251) throw;
        statements = true;  // no bulk path: one INSERT per row
      }
    });
    if (!bulk && !statements) return false;  // reported above
    bool whole = true;
    // Stores the portion in flight; a failure surfacing now belongs to the
    // last rows sent.
    auto store = [&] {
      row_pending_ = true;
      bool stored = false;
      trap_.step(140, [&] {
        WhileResponsive(env_, [&] { bulk->finish(); });
        stored = true;
      });
      whole &= stored;
      row_pending_ = false;
      bulk.reset();
    };
    QStringList column_names;
    for (const std::string& c : columns) column_names << FromUtf8(c);
    RejectFile rejects(RefusedRowsPath(w_.logins.accessSource().path, name), column_names);
    ProgressMeter meter(env_, w_.progress, n, w_.monitor);
    int64_t r = 0, in_portion = 0;
    while (trap_.loopTest(140, [&] { return !source().eof(); })) {
      meter.beforeRow(r++);
      if (!statements && !bulk) {
        trap_.step(140, [&] { bulk = live(access_).bulkInsert(Utf8(target), columns); });
        if (!bulk) {
          whole = false;
          break;  // reported; the rows left cannot be stored
        }
      }
      bool row_kept = false;
      trap_.step(140, [&] {
        const data::Recordset& rs = source();
        row_.resize(static_cast<size_t>(rs.fieldCount()));
        for (int k = 0; k < rs.fieldCount(); ++k) {
          const data::Value& v = rs.field(k).value;
          const auto* text = std::get_if<std::string>(&v);
          row_[static_cast<size_t>(k)] = text && text->empty() ? data::Value{data::Null{}} : v;
        }
        row_pending_ = true;
        try {
          if (bulk) {
            bulk->addRow(row_);
          } else {
            statement_ = AccessInsertStatement(target, row_);
            ExecuteSql(live(access_), statement_);
          }
        } catch (const data::DataError& e) {
          // A row refused on its own goes to the table's reject file with
          // the engine's text; a failure that cost the whole portion is
          // reported as it is.
          if (bulk && !bulk->usable()) throw;
          rejects.add(r, row_, QString::fromUtf8(e.what()));
        }
        row_pending_ = false;
        row_kept = true;
      });
      row_pending_ = false;
      whole &= row_kept;  // a row neither stored nor in the reject file is lost
      if (bulk && !bulk->usable()) {
        // The engine rolled the portion back (reported above): stop here
        // rather than report every row left.
        bulk.reset();
        whole = false;
        break;
      }
      if (bulk && ++in_portion == kRowsPerAppend) {
        store();
        in_portion = 0;
      }
      bool moved = false;
      trap_.step(140, [&] {
        source().moveNext();
        moved = true;
      });
      if (!moved) {
        whole = false;
        break;  // a reader that cannot move on would repeat its row for ever
      }
    }
    if (bulk) store();
    monitor_.rowsRefused(rejects.count(), rejects.path(), rejects.checksums());
    if (rejects.count() > 0)
      trap_.step(140, [&] {
        env_.dialogs().message(RefusedRowsMessage(name, rejects.count(), r, rejects.path()), kTitle,
                               MessageIcon::Warning);
      });
    return whole;
  }

  void closeConnections() {
    if (access_ && access_->state() != data::kStateClosed) access_->close();
    if (sql_ && sql_->state() != data::kStateClosed) sql_->close();
  }

  const WindowParts& w_;
  Env& env_;
  TransferMonitor& monitor_;
  ErrorTrap trap_;
  std::unique_ptr<data::Connection> sql_, access_;
  std::unique_ptr<data::Recordset> source_;
  QString table_, statement_, dialog_sql_;
  std::optional<data::TableSchema> schema_;  // the current table's keys on SQL Server
  AccessKeyPlan keys_;
  bool customized_ = false;
  QStringList sent_, notes_;
  std::vector<data::TableSchema> sent_schemas_;
  std::vector<data::Value> row_;
  bool row_pending_ = false;
};

}  // namespace

void SendTablesToAccess(const WindowParts& parts) {
  Transfer transfer(parts);
  transfer.run();
}

}  // namespace ferrolink
