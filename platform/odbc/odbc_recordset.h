// ODBC back end, the record set: rows of one SELECT, read from the driver
// one at a time (never the whole result in memory), and, for a keyset or
// optimistic record set, AddNew/Update as a parameterized INSERT into the
// table of its SELECT.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_access.h"
#include "platform/odbc/odbc_link.h"
#include "platform/odbc/odbc_type_map.h"

namespace ferrolink::data::odbc {

class OdbcRecordset final : public Recordset, public LinkUser {
 public:
  // Runs `sql` on a free session of `link`. With `count_first` the exact
  // row count is taken before the rows are read (ADO's static and
  // client-side record sets know their count when they open).
  OdbcRecordset(std::shared_ptr<OdbcLink> link, const std::string& sql, int cursor_type, int lock_type,
                bool count_first);
  ~OdbcRecordset() override;

  bool eof() const override { return eof_; }
  void moveNext() override;
  int64_t recordCount() override;
  int fieldCount() const override { return static_cast<int>(fields_.size()); }
  const Field& field(int i) const override;

  void addNew() override;
  void setValue(int i, const Value& v) override;
  void update() override;

  int state() const override { return open_ ? kStateOpen : kStateClosed; }
  void close() override;

  void detachFromLink() override;

 private:
  void describeColumns();
  void fetchRow();
  void finishReading();  // all rows read or abandoned: frees the session
  void requireOpen() const;
  int64_t countRows();

  std::shared_ptr<OdbcLink> link_;
  std::string sql_;
  int lock_type_;
  Session* session_ = nullptr;              // while rows are pending
  std::unique_ptr<StmtHandle> stmt_;
  std::vector<Field> fields_;
  std::vector<ColumnDescription> columns_;
  std::vector<AdoColumnType> types_;
  std::optional<int64_t> count_;
  bool open_ = false;
  bool eof_ = true;
  // AddNew: the row being built and which fields were given a value.
  bool adding_ = false;
  std::vector<bool> assigned_;
};

}  // namespace ferrolink::data::odbc
