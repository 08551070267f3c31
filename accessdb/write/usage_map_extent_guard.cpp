// Layer: pages and usage maps, write side (see usage_map_extent_guard.h).
#include "accessdb/write/usage_map_extent_guard.h"

#include <algorithm>
#include <set>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/page/usage_map_extent.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/catalog_writer.h"

namespace accessdb::write {
namespace {

constexpr uint32_t kCatalogPage = 2;  // MSysObjects' definition

uint32_t MarkedBeyond(Pager& pager, const FormatInfo& format, RowPointer map) {
  if (map.isNull()) return 0;
  uint32_t beyond = 0;
  try {
    ReadUsageMap(pager, format, map, &beyond);
  } catch (const AccessError&) {
    // An unreadable map is refused by whatever statement reads it.
  }
  return beyond;
}

uint32_t MarkedBeyond(Pager& pager, const FormatInfo& format, const TableDef& def) {
  uint32_t first = 0;
  auto keep = [&](uint32_t p) {
    if (p && (first == 0 || p < first)) first = p;
  };
  keep(MarkedBeyond(pager, format, def.owned_pages));
  keep(MarkedBeyond(pager, format, def.free_pages));
  for (const ColumnUsageMaps& c : def.column_usage_maps) {
    keep(MarkedBeyond(pager, format, c.owned_pages));
    keep(MarkedBeyond(pager, format, c.free_pages));
  }
  for (const RealIndexDef& ix : def.real_indexes) keep(MarkedBeyond(pager, format, ix.usage_map));
  return first;
}

}  // namespace

uint32_t FirstPageMarkedBeyondEnd(Pager& pager, const FormatInfo& format) {
  if (pager.pageCount() <= kCatalogPage) return 0;
  auto objects = ReadTableDef(pager, format, kCatalogPage, "MSysObjects");
  CheckCatalogDef(*objects, pager.path());
  uint32_t first = MarkedBeyond(pager, format, *objects);
  const int type_col = ColumnIndex(*objects, "Type"), id_col = ColumnIndex(*objects, "Id");
  std::set<uint32_t> seen = {kCatalogPage};
  TableScanCursor cur(pager, format, objects, ReadUsageMap(pager, format, objects->owned_pages));
  while (cur.next()) {
    const auto& v = cur.row();
    if (v[size_t(type_col)].kind != ValueKind::Int || v[size_t(type_col)].integer != object_type::kTable) continue;
    const uint32_t page = uint32_t(v[size_t(id_col)].integer) & 0x00FFFFFFu;
    if (page == 0 || page >= pager.pageCount() || !seen.insert(page).second) continue;
    try {
      const uint32_t p = MarkedBeyond(pager, format, *ReadTableDef(pager, format, page, ""));
      if (p && (first == 0 || p < first)) first = p;
    } catch (const AccessError&) {
    }
  }
  return first;
}

}  // namespace accessdb::write
