// Indexes the engine builds over filled tables, under each of Access's text
// sort orders (Access 97's General, General - Legacy of Access 2000-2007,
// General of Access 2010 and later): one index per column type, ascending
// and descending, created after the rows are in. Each must pass the index
// check, and its leaf entries, read in order, must list the rows in the
// order an independent comparison of their values gives (nulls first when
// ascending, Yes before No, letters without regard to case, digits before
// letters).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "../accessdb_write/access_file_fixture.h"
#include "../accessdb_write/jet3_database_builder.h"
#include "accessdb/error.h"
#include "accessdb/index/index_tree.h"

namespace accessdb::testing {
namespace {

struct ReadOnlyPages final : IndexPageIO {
  explicit ReadOnlyPages(Pager& p) : pager(p) {}
  const uint8_t* read(uint32_t n) override { return pager.page(n); }
  uint8_t* write(uint32_t) override { throw AccessError("read only"); }
  uint32_t allocate() override { throw AccessError("read only"); }
  void release(uint32_t) override {}
  Pager& pager;
};

// -1, 0, 1 as Access orders the two values of one column ascending.
int CompareValues(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return int(b.isNull()) - int(a.isNull()) == 0 ? 0 : (a.isNull() ? -1 : 1);
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (a.kind) {
    case ValueKind::Bool: return sign(a.boolean ? 0 : 1, b.boolean ? 0 : 1);  // Yes (-1) before No (0)
    case ValueKind::Int:
    case ValueKind::Currency: return sign(a.integer, b.integer);
    case ValueKind::Double:
    case ValueKind::Date: return sign(a.real, b.real);
    case ValueKind::Text: {
      std::string x = a.text, y = b.text;
      for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : y) c = char(std::tolower(static_cast<unsigned char>(c)));
      return sign(x, y);
    }
    default: return 0;  // GUIDs: the check's rebuilt keys judge them
  }
}

struct SortOrderFile {
  std::string name;
  std::string template_file;  // empty: a new Access 97 database
};

class CreatedIndexOrder : public ::testing::TestWithParam<SortOrderFile> {};

TEST_P(CreatedIndexOrder, EveryTypeBothDirectionsChecksAndReadsInValueOrder) {
  ScratchDir dir;
  std::string path = dir.file("order.mdb");
  if (GetParam().template_file.empty()) {
    BuildAccess97Database(path);
  } else {
    std::filesystem::copy_file(SharedFile(GetParam().template_file), path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"t", "TEXT(12)"}, {"n", "LONG"},   {"s", "SHORT"},      {"x", "DOUBLE"}, {"d", "DATETIME"},
      {"c", "CURRENCY"}, {"b", "YESNO"}, {"g", "GUID"},       {"y", "BYTE"}};
  std::string create = "CREATE TABLE [V] (";
  for (size_t i = 0; i < columns.size(); ++i) create += (i ? ", [" : "[") + columns[i].first + "] " + columns[i].second;
  std::vector<std::string> statements = {create + ")"};

  std::mt19937 rng(1234);
  const std::string alphabet = "abcXYZ019";
  for (int r = 0; r < 700; ++r) {
    auto maybe_null = [&](const std::string& v) { return rng() % 9 == 0 ? std::string("NULL") : v; };
    std::string text = "'";
    for (size_t k = 1 + rng() % 6; k > 0; --k) text += alphabet[rng() % alphabet.size()];
    text += "'";
    char guid[64];
    std::snprintf(guid, sizeof guid, "'{%08X-%04X-1234-5678-9ABCDEF01234}'", unsigned(rng()), unsigned(rng() % 65536));
    const long long n = (long long)(rng() % 2000001) - 1000000;
    statements.push_back(
        "INSERT INTO [V] VALUES (" + maybe_null(text) + ", " + maybe_null(std::to_string(n)) + ", " +
        maybe_null(std::to_string(int(rng() % 60001) - 30000)) + ", " +
        maybe_null(std::to_string(double(n) / 7.0 * (rng() % 2 ? 1e-3 : 1e3))) + ", " +
        maybe_null("#" + std::to_string(1901 + rng() % 198) + "-0" + std::to_string(1 + rng() % 9) + "-1" +
                   std::to_string(rng() % 10) + " 0" + std::to_string(rng() % 10) + ":30:00#") +
        ", " + maybe_null(std::to_string(n) + ".25") + ", " + (rng() % 2 ? "TRUE" : "FALSE") + ", " +
        maybe_null(guid) + ", " + maybe_null(std::to_string(rng() % 256)) + ")");
  }
  for (const auto& [column, type] : columns) {
    statements.push_back("CREATE INDEX [" + column + " up] ON [V] ([" + column + "])");
    statements.push_back("CREATE INDEX [" + column + " down] ON [V] ([" + column + "] DESC)");
  }
  statements.push_back("CREATE INDEX [text then number] ON [V] ([t], [n] DESC)");
  {
    auto db = Database::open(path, {"", true});
    ASSERT_EQ(RunStatements(*db, statements), "");
  }

  auto db = Database::open(path);
  EXPECT_EQ(StorageProblems(*db), std::vector<std::string>{});
  auto table = db->table("V");
  std::map<uint32_t, std::vector<Value>> rows;
  for (auto cur = db->scan(table); cur->next();) rows[cur->position().dataPointer()] = cur->row();
  ASSERT_EQ(rows.size(), 700u);

  ReadOnlyPages io(db->pager());
  const IndexPageLayout layout = IndexPageLayout::forFormat(db->format());
  size_t indexes_read = 0;
  for (const LogicalIndexDef& l : table->logical_indexes) {
    const RealIndexDef& real = table->real_indexes[l.real_index];
    IndexTree tree(io, layout, real.first_page, table->tdef_page);
    std::vector<const std::vector<Value>*> in_order;
    tree.forEach([&](const IndexEntry& e) { in_order.push_back(&rows.at(e.row.dataPointer())); });
    ASSERT_EQ(in_order.size(), rows.size()) << l.name;
    for (size_t i = 1; i < in_order.size(); ++i) {
      int order = 0;
      for (const IndexColumn& c : real.columns) {
        size_t at = 0;
        while (table->columns[at].number != c.column_number) ++at;
        order = CompareValues((*in_order[i - 1])[at], (*in_order[i])[at]);
        if (!c.ascending) order = -order;
        if (order != 0) break;
      }
      ASSERT_LE(order, 0) << GetParam().name << ", index " << l.name << ", entries " << i - 1 << " and " << i;
    }
    ++indexes_read;
  }
  EXPECT_EQ(indexes_read, 2 * columns.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(SortOrders, CreatedIndexOrder,
                         ::testing::Values(SortOrderFile{"General97", ""},
                                           SortOrderFile{"GeneralLegacy", "templates/empty2003.mdb"},
                                           SortOrderFile{"General", "templates/empty2010.accdb"}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace accessdb::testing
