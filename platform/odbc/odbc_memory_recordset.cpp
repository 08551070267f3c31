// ODBC back end: record set over rows in memory (see the header).
#include "platform/odbc/odbc_memory_recordset.h"

namespace ferrolink::data::odbc {

MemoryRecordset::MemoryRecordset(std::vector<Field> fields, std::vector<std::vector<Value>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {
  load();
}

void MemoryRecordset::load() {
  for (size_t i = 0; i < fields_.size(); ++i)
    fields_[i].value = position_ < rows_.size() && i < rows_[position_].size() ? rows_[position_][i] : Value{Null{}};
}

void MemoryRecordset::moveNext() {
  if (eof())
    throw DataError("Either BOF or EOF is True, or the current record has been deleted. Requested operation "
                    "requires a current record.", 3021);
  ++position_;
  load();
}

const Field& MemoryRecordset::field(int i) const {
  if (i < 0 || i >= fieldCount())
    throw DataError("Item cannot be found in the collection corresponding to the requested name or ordinal.", 3265);
  return fields_[static_cast<size_t>(i)];
}

}  // namespace ferrolink::data::odbc
