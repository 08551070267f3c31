// Table and column properties (see column_properties.h).
#include "accessdb/table/column_properties.h"

#include <cctype>
#include <cstring>

#include "accessdb/format/bytes.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/text_codec.h"

namespace accessdb {

namespace {

std::string Upper(std::string s) {
  for (auto& ch : s) ch = char(std::toupper((unsigned char)ch));
  return s;
}

// Bounds-checked reading of one chunk.
struct Cursor {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  bool has(size_t n) const { return at <= size && n <= size - at; }
};

bool ReadName(Cursor& c, const FormatInfo& f, std::string* name) {
  if (!c.has(2)) return false;
  const uint16_t n = Le16(c.p + c.at);
  c.at += 2;
  if (!c.has(n)) return false;
  name->clear();
  if (f.isJet3()) AppendCodePageText(c.p + c.at, n, f.code_page, *name);
  else AppendUcs2Text(c.p + c.at, n, *name);
  c.at += n;
  return true;
}

bool KnownType(uint8_t t) {
  return (t >= uint8_t(ColumnType::Boolean) && t <= uint8_t(ColumnType::Memo)) || t == uint8_t(ColumnType::Guid) ||
         t == uint8_t(ColumnType::Numeric) || t == uint8_t(ColumnType::BigInt) ||
         t == uint8_t(ColumnType::ExtDateTime);
}

}  // namespace

bool ParseObjectProperties(const uint8_t* data, size_t size, const FormatInfo& format, ObjectProperties* out) {
  if (size < 4 || (std::memcmp(data, "MR2\0", 4) != 0 && std::memcmp(data, "KKD\0", 4) != 0)) return false;
  std::vector<std::string> names;
  size_t at = 4;
  while (at < size) {
    if (size - at < 6) return false;
    const uint32_t length = Le32(data + at);
    const uint16_t kind = Le16(data + at + 4);
    if (length < 6 || length > size - at) return false;
    Cursor c{data + at + 6, length - 6};
    at += length;
    if (kind == 0x80) {
      names.clear();
      std::string name;
      while (c.at < c.size) {
        if (!ReadName(c, format, &name)) return false;
        names.push_back(Upper(name));
      }
      continue;
    }
    if (kind != 0x00 && kind != 0x01) continue;  // a kind not known here is skipped whole
    std::string owner;
    if (c.has(4)) {
      const uint32_t part = Le32(c.p);
      if (part < 4 || !c.has(part)) return false;
      Cursor name_part{c.p + 4, part - 4};
      if (part > 6 && !ReadName(name_part, format, &owner)) return false;
      c.at = part;
    }
    PropertyMap& map = kind == 0x00 ? out->table : out->columns[Upper(owner)];
    while (c.at < c.size) {
      if (!c.has(8)) return false;
      const uint8_t* v = c.p + c.at;
      const uint16_t value_length = Le16(v);
      const uint16_t name_index = Le16(v + 4);
      const uint16_t data_size = Le16(v + 6);
      if (value_length < 8 || !c.has(value_length) || data_size > value_length - 8) return false;
      if (name_index < names.size()) {
        StoredProperty& p = map[names[name_index]];
        p.type = v[3];
        p.bytes.assign(v + 8, v + 8 + data_size);
      }
      c.at += value_length;
    }
  }
  return true;
}

void ApplyResultTypes(TableDef& table, const ObjectProperties& properties) {
  for (ColumnDef& c : table.columns) {
    if (!c.isCalculated()) continue;
    auto column = properties.columns.find(Upper(c.name));
    if (column == properties.columns.end()) continue;
    auto result = column->second.find("RESULTTYPE");
    if (result == column->second.end() || result->second.bytes.empty()) continue;
    const uint8_t type = result->second.bytes[0];
    if (!KnownType(type)) continue;
    // The row stores a long value or not by the stored type; a result type
    // that would read it the other way is not taken.
    const bool long_result = type == uint8_t(ColumnType::Memo) || type == uint8_t(ColumnType::Ole);
    if (long_result != c.isLongValue()) continue;
    c.type = ColumnType(type);
    if (c.type == ColumnType::Numeric) c.precision = 28;
  }
}

std::vector<std::string> ColumnDefaultValues(const TableDef& table, const ObjectProperties& properties,
                                             const FormatInfo& format) {
  std::vector<std::string> out(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i) {
    auto column = properties.columns.find(Upper(table.columns[i].name));
    if (column == properties.columns.end()) continue;
    auto value = column->second.find("DEFAULTVALUE");
    if (value == column->second.end()) continue;
    const StoredProperty& p = value->second;
    if (p.type != uint8_t(ColumnType::Text) && p.type != uint8_t(ColumnType::Memo)) continue;
    if (format.isJet3()) AppendCodePageText(p.bytes.data(), p.bytes.size(), format.code_page, out[i]);
    else AppendUcs2Text(p.bytes.data(), p.bytes.size(), out[i]);
  }
  return out;
}

std::vector<std::string> ReadColumnDefaults(Database& db, const TableDef& table) {
  auto objects = db.tableAtPage(2, "MSysObjects");
  const ColumnDef* id = objects->findColumn("Id");
  const ColumnDef* type = objects->findColumn("Type");
  const ColumnDef* props = objects->findColumn("LvProp");
  if (!id || !type || !props) return std::vector<std::string>(table.columns.size());
  const size_t id_at = size_t(id - objects->columns.data()), type_at = size_t(type - objects->columns.data());
  const size_t props_at = size_t(props - objects->columns.data());
  auto cursor = db.scan(objects, false);
  while (cursor->next()) {
    const std::vector<Value>& row = cursor->row();
    if (row[type_at].kind != ValueKind::Int || row[type_at].integer != object_type::kTable) continue;
    if (row[id_at].kind != ValueKind::Int || (uint32_t(row[id_at].integer) & 0x00FFFFFFu) != table.tdef_page) continue;
    ObjectProperties parsed;
    if (row[props_at].kind == ValueKind::Bytes)
      ParseObjectProperties(row[props_at].bytes.data(), row[props_at].bytes.size(), db.format(), &parsed);
    return ColumnDefaultValues(table, parsed, db.format());
  }
  return std::vector<std::string>(table.columns.size());
}

}  // namespace accessdb
