// Complex columns (see complex_columns.h).
#include "accessdb/table/complex_columns.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "accessdb/name_compare.h"

namespace accessdb {

namespace {

// True when `name` begins with `prefix`, letter case aside, as Access
// compares names (in every script, not only ASCII).
bool StartsWithAccessName(const std::string& name, std::string_view prefix) {
  const std::string folded = FoldAccessName(name), start = FoldAccessName(prefix);
  return folded.compare(0, start.size(), start) == 0;
}

int IndexOf(const TableDef& t, const ColumnDef* c) {
  return c ? int(c - t.columns.data()) : -1;
}

}  // namespace

std::shared_ptr<const ComplexText> ReadComplexTexts(Database& db, const ColumnDef& column) {
  auto texts = std::make_shared<ComplexText>();
  const CatalogEntry* cc = db.findObject("MSysComplexColumns");
  if (!cc || !cc->isTable()) return texts;
  auto ccdef = db.tableAtPage(cc->tdefPage(), cc->name);
  const int id_col = IndexOf(*ccdef, ccdef->findColumn("ComplexID"));
  const int flat_col = IndexOf(*ccdef, ccdef->findColumn("FlatTableID"));
  if (id_col < 0 || flat_col < 0) return texts;
  int32_t flat_id = 0;
  {
    auto cur = db.scan(ccdef, false);
    while (cur->next()) {
      const auto& row = cur->row();
      if (row[id_col].kind == ValueKind::Int && row[id_col].integer == int64_t(column.complex_id) &&
          row[flat_col].kind == ValueKind::Int) {
        flat_id = int32_t(row[flat_col].integer);
        break;
      }
    }
  }
  if (flat_id == 0) return texts;
  const CatalogEntry* flat = nullptr;
  for (const auto& e : db.catalog())
    if (e.id == flat_id && e.isTable()) flat = &e;
  if (!flat) return texts;
  auto fdef = db.tableAtPage(flat->tdefPage(), flat->name);
  // The value column: FileName for attachments, Value for multi-value
  // fields; a version history keeps each version in a Memo column named
  // after the memo it tracks, beside the Date/Time of the change. The key
  // column: the Long that is neither an AutoNumber nor a value column.
  int value_col = IndexOf(*fdef, fdef->findColumn("FileName"));
  if (value_col < 0) value_col = IndexOf(*fdef, fdef->findColumn("Value"));
  int date_col = -1;
  if (value_col < 0) {
    for (size_t i = 0; i < fdef->columns.size(); ++i) {
      const ColumnType type = fdef->columns[i].type;
      if (type == ColumnType::Memo && value_col < 0) value_col = int(i);
      if (type == ColumnType::DateTime && date_col < 0) date_col = int(i);
    }
  }
  int key_col = -1;
  for (size_t i = 0; i < fdef->columns.size(); ++i) {
    const ColumnDef& c = fdef->columns[i];
    if (c.type == ColumnType::Long && !c.isAutoNumber() && int(i) != value_col &&
        !StartsWithAccessName(c.name, "File")) {
      key_col = int(i);
      break;
    }
  }
  if (value_col < 0 || key_col < 0) return texts;
  // Versions read newest first, each with the time of its change.
  struct Version {
    double changed;
    std::string text;
  };
  std::map<int32_t, std::vector<Version>> versions;
  auto cur = db.scan(fdef, false);
  while (cur->next()) {
    const auto& row = cur->row();
    if (row[key_col].kind != ValueKind::Int || row[value_col].isNull()) continue;
    const int32_t key = int32_t(row[key_col].integer);
    if (date_col >= 0) {
      const Value& when = row[date_col];
      const bool dated = when.kind == ValueKind::Date;
      versions[key].push_back({dated ? when.real : -1e300,
                               (dated ? "[" + FormatValue(when) + "] " : std::string()) + FormatValue(row[value_col])});
      continue;
    }
    std::string& t = (*texts)[key];
    if (!t.empty()) t += "; ";
    t += FormatValue(row[value_col]);
  }
  for (auto& [key, list] : versions) {
    std::stable_sort(list.begin(), list.end(), [](const Version& a, const Version& b) { return a.changed > b.changed; });
    std::string& t = (*texts)[key];
    for (const Version& v : list) {
      if (!t.empty()) t += "; ";
      t += v.text;
    }
  }
  return texts;
}

}  // namespace accessdb
