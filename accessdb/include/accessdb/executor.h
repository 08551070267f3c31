// The engine's statements, part of its public surface (defined in the SQL
// layer, sql/executor.cpp). Runs the statements the
// program sends to an Access file (CREATE TABLE, DROP TABLE, INSERT INTO,
// SELECT ... INTO, SELECT [TOP n] *, CREATE INDEX, DROP INDEX, ALTER TABLE
// ... ADD CONSTRAINT, CREATE VIEW, DROP VIEW) and the engine operations around them
// (renaming a table or query in place, the bulk append of the transfers).
//
// Every statement is atomic: it runs inside one Pager statement and either
// commits whole or leaves the file exactly as it was, with Access's own
// error text. The SQL layer never touches page bytes; it calls the write
// layer (accessdb/write) and the index layer, which go through the Pager.
//
//   auto db = Database::open(path, {password, /*read_write=*/true});
//   sql::Executor sql(*db);
//   sql.execute("CREATE TABLE `T`([a] INT,[b] TEXT);");
//   sql.execute("INSERT INTO [T] VALUES('1', 'x')");
//
// An Executor remembers table definitions between statements (that is what
// makes single-row INSERTs fast); keep one per open Database and make every
// change to that file through it. A statement that changes the schema
// refreshes the Database's own catalog too, so reads through the Database
// see the change at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/value.h"

namespace accessdb::sql {

// The statements, as the parser hands them over (sql/statement.h).
struct SelectAll;
struct Insert;
struct CreateTable;
struct DropTable;
struct SelectInto;
struct CreateIndex;
struct DropIndex;
struct AlterTableConstraint;
struct ForeignKeyConstraint;
struct CreateView;
struct DropView;

struct ExecuteResult {
  bool returns_rows = false;             // SELECT [TOP n] * FROM ...
  std::shared_ptr<const TableDef> table; // its table (read it with Database::scan)
  std::optional<int64_t> top;
  int64_t records_affected = 0;
  bool schema_changed = false;           // CREATE, DROP, SELECT INTO, rename
};

class Executor {
 public:
  explicit Executor(Database& db);
  ~Executor();

  ExecuteResult execute(const std::string& statement);

  // Appends rows (one Value per column, in table order, already of the
  // columns' kinds, Null for an AutoNumber to be numbered) to `table` as one
  // atomic statement: all rows or none. Required columns and text lengths
  // are checked as for INSERT.
  void appendRows(const std::string& table, std::vector<std::vector<Value>>& rows);

  // Streams rows into a table as one atomic statement: add() each row, then
  // commit(); destroying it uncommitted (or a failing add()) leaves the file
  // as it was. Rows are checked as appendRows() checks them. While it is
  // open, the Executor runs no other statement.
  class BulkAppend {
   public:
    BulkAppend(Executor& executor, const std::string& table);
    ~BulkAppend();
    const TableDef& table() const { return *def_; }
    // Adds one row. A row the checks refuse (Null in a required field, text
    // too long or outside an Access 97 file's code page) is refused alone;
    // any other failure rolls the whole batch back and closes it.
    void add(std::vector<Value>& row);
    // The checks add() makes, alone, throwing what add() would. It reads
    // only the table's definition and the file's format, so a caller may
    // check rows on another thread while add() runs, and then hand them to
    // addChecked().
    void check(const std::vector<Value>& row) const;
    // add() of a row that check() has passed.
    void addChecked(std::vector<Value>& row);
    void commit();
    // False once a failure has rolled the batch back.
    bool open() const { return state_ != nullptr; }
    uint64_t rows() const { return rows_; }

   private:
    struct State;
    Executor& executor_;
    std::shared_ptr<const TableDef> def_;
    std::unique_ptr<State> state_;
    uint64_t rows_ = 0;
  };

  // Gives a table or stored query a new name in place, keeping its
  // definition (keys, indexes, AutoNumber, Required), rows, id and the
  // relationships that name it. Fails with "Table '<new>' already exists."
  // when another object has that name.
  void rename(const std::string& old_name, const std::string& new_name);

  // In one atomic step: drops the table `target` (when there is one) and
  // gives the table `source` its name, so that a reader, a failure or a
  // kill finds either the old `target` or the new one, never neither. The
  // relationships with referential integrity that use `target` are made
  // again on the new table in the same step; one the new rows break (or
  // whose columns it lacks) refuses the replace with Access's text. The
  // drop is otherwise refused as DROP TABLE refuses it (a relationship
  // without integrity, a system table), and then nothing changes. A `target` that is
  // a query is refused with "Table '<target>' already exists.". The name
  // keeps the letter case of the dropped table.
  void replaceTable(const std::string& source, const std::string& target);

  // True when a table (not a query) of this name exists, ignoring case.
  bool tableExists(const std::string& name);

  // The current definition of a table, read afresh after changes.
  std::shared_ptr<const TableDef> tableDef(const std::string& name);

  Database& database() { return db_; }

 private:
  struct Statement;
  // One per statement kind; execute() parses and dispatches.
  ExecuteResult run(const SelectAll& select);
  ExecuteResult run(const Insert& insert);
  ExecuteResult run(const CreateTable& create);
  ExecuteResult run(const DropTable& drop);
  ExecuteResult run(const SelectInto& copy);
  // Keys, indexes and relationships (sql/index_statements.cpp).
  ExecuteResult run(const CreateIndex& create);
  ExecuteResult run(const DropIndex& drop);
  ExecuteResult run(const AlterTableConstraint& alter);
  // Stores a relationship from `table` inside the statement `st`.
  void addForeignKey(Statement& st, const std::string& table, const ForeignKeyConstraint& fk);
  void dropObject(Statement& st, const std::string& name);
  ExecuteResult run(const CreateView& view);
  ExecuteResult run(const DropView& drop);
  // After a change of the schema: the cached definitions here and the
  // Database's catalog are read afresh. Returns the statement's result
  // saying so.
  ExecuteResult schemaChanged();
  void forget();
  void checkRow(const TableDef& def, const std::vector<Value>& row) const;

  Database& db_;
  std::map<std::string, std::shared_ptr<const TableDef>> tables_;  // folded name (FoldAccessName) -> definition
  std::map<std::string, std::vector<std::string>> defaults_;        // folded name -> each column's DefaultValue
};

// One statement on a Database, without keeping an Executor.
ExecuteResult Execute(Database& db, const std::string& statement);

// Checks a table or field name as Access does; throws "'<name>' is not a
// valid name. ..." for names Access refuses.
void CheckObjectName(const std::string& name);

}  // namespace accessdb::sql
