// ODBC back end: a read-only record set over rows already in memory. Used
// for schema results (a catalog is small and is read before the connection
// is needed again).
#pragma once

#include <vector>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

class MemoryRecordset final : public Recordset {
 public:
  // `fields` gives names and types; each row holds one value per field.
  MemoryRecordset(std::vector<Field> fields, std::vector<std::vector<Value>> rows);

  bool eof() const override { return closed_ || position_ >= rows_.size(); }
  void moveNext() override;
  int64_t recordCount() override { return static_cast<int64_t>(rows_.size()); }
  int fieldCount() const override { return static_cast<int>(fields_.size()); }
  const Field& field(int i) const override;
  int state() const override { return closed_ ? kStateClosed : kStateOpen; }
  void close() override { closed_ = true; }

 private:
  void load();

  std::vector<Field> fields_;
  std::vector<std::vector<Value>> rows_;
  size_t position_ = 0;
  bool closed_ = false;
};

}  // namespace ferrolink::data::odbc
