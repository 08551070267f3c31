// Layer: tables and pages, checking side (see storage_check.h).
#include "accessdb/write/storage_check.h"

#include <algorithm>
#include <map>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/page/usage_map.h"
#include "accessdb/page/usage_map_extent.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/write/layout.h"

namespace accessdb::write {
namespace {

// Pages marked free by the global map (page 1, row 0), within its window.
std::vector<bool> GlobalFree(Database& db) {
  Pager& pager = db.pager();
  std::vector<bool> free(pager.pageCount(), false);
  try {
    std::vector<uint32_t> pages = ReadUsageMap(pager, db.format(), RowPointer{1, 0});
    for (uint32_t p : pages)
      if (p < free.size()) free[p] = true;
  } catch (const std::exception&) {
  }
  return free;
}

// The usage-map pages (type 0x05) a reference map keeps its bits on; none
// for an inline map or an unreadable one (reported where its pages are read).
std::vector<uint32_t> MapPagesOf(Pager& pager, const FormatInfo& f, RowPointer map) {
  std::vector<uint32_t> pages;
  if (map.isNull()) return pages;
  try {
    const std::vector<uint8_t> row = ReadRowBytes(pager, f, map);
    if (row.empty() || row[0] != 0x01) return pages;
    for (size_t i = 1; i + 4 <= row.size(); i += 4)
      if (uint32_t p = Le32(&row[i])) pages.push_back(p);
  } catch (const std::exception&) {
  }
  return pages;
}

}  // namespace

StorageCheckResult CheckStorage(Database& db) {
  StorageCheckResult r;
  Pager& pager = db.pager();
  const FormatInfo& f = db.format();
  std::vector<bool> global_free = GlobalFree(db);
  std::map<uint32_t, std::string> claimed;  // page -> "table 'X'"

  auto claim = [&](uint32_t page, const std::string& who) {
    auto [it, fresh] = claimed.emplace(page, who);
    if (!fresh && it->second != who)
      r.problems.push_back("page " + std::to_string(page) + " is claimed by " + it->second + " and by " + who);
    if (page < global_free.size() && global_free[page])
      r.problems.push_back("page " + std::to_string(page) + " of " + who + " is marked free");
  };

  // The free-space map's own pages, when it is a reference map.
  for (uint32_t p : MapPagesOf(pager, f, RowPointer{1, 0})) claim(p, "the free-space map");

  for (const CatalogEntry& e : db.catalog()) {
    if (!e.isTable()) continue;
    const std::string who = "table '" + e.name + "'";
    std::shared_ptr<const TableDef> def;
    try {
      def = db.tableAtPage(e.tdefPage(), e.name);
    } catch (const std::exception& ex) {
      r.problems.push_back(who + ": no readable definition at page " + std::to_string(e.tdefPage()) + " (" +
                           ex.what() + ")");
      continue;
    }
    ++r.tables_checked;
    // Every page of the definition chain: a chain continued on another
    // table's page is claimed twice.
    for (uint32_t p : TableDefChain(pager, f, def->tdef_page)) claim(p, who);
    auto checkMap = [&](RowPointer map, const char* what, auto&& belongs) {
      if (map.isNull()) return std::vector<uint32_t>{};
      for (uint32_t p : MapPagesOf(pager, f, map)) claim(p, who + "'s " + what + " usage map");
      std::vector<uint32_t> pages;
      uint32_t beyond = 0;
      try {
        pages = ReadUsageMap(pager, f, map, &beyond);
      } catch (const std::exception& ex) {
        r.problems.push_back(who + ": unreadable " + what + " usage map (" + ex.what() + ")");
        return pages;
      }
      if (beyond)
        r.problems.push_back(who + ": its " + what + " usage map marks page " + std::to_string(beyond) +
                             ", beyond the end of the file");
      for (uint32_t p : pages) {
        ++r.pages_checked;
        const uint8_t* bytes = pager.page(p);
        if (!belongs(bytes))
          r.problems.push_back(who + ": page " + std::to_string(p) + " in its " + what +
                               " usage map does not belong to it");
      }
      return pages;
    };
    auto isData = [&](const uint8_t* p) { return p[0] == page_type::kData && Le32(p + 4) == def->tdef_page; };
    auto isLval = [&](const uint8_t* p) {
      return p[0] == page_type::kData && std::equal(p + 4, p + 8, kLvalOwner);
    };
    auto isIndex = [&](const uint8_t* p) {
      return (p[0] == page_type::kIndexNode || p[0] == page_type::kIndexLeaf) && Le32(p + 4) == def->tdef_page;
    };
    for (uint32_t p : checkMap(def->owned_pages, "owned-pages", isData)) claim(p, who);
    std::vector<uint32_t> owned = ReadUsageMap(pager, f, def->owned_pages);
    for (uint32_t p : checkMap(def->free_pages, "free-space", isData))
      if (!std::binary_search(owned.begin(), owned.end(), p))
        r.problems.push_back(who + ": page " + std::to_string(p) + " has free space but is not owned");
    for (const auto& c : def->column_usage_maps) {
      for (uint32_t p : checkMap(c.owned_pages, "long-value", isLval)) claim(p, who);
    }
    for (const auto& ix : def->real_indexes) {
      for (uint32_t p : checkMap(ix.usage_map, "index", isIndex)) claim(p, who);
    }
    try {
      uint64_t live = db.countRows(*def);
      if (live != def->row_count)
        (e.isSystem() || e.name.rfind("MSys", 0) == 0 ? r.notes : r.problems).push_back(who + ": stores a row count of " + std::to_string(def->row_count) + " but holds " +
                             std::to_string(live) + " rows");
    } catch (const std::exception& ex) {
      r.problems.push_back(who + ": rows unreadable (" + ex.what() + ")");
    }
  }
  return r;
}

}  // namespace accessdb::write
