// Every sample file made by Access opens, and every user table reads the
// same as mdbtools' mdb-export (values normalised, rows compared as a
// multiset: mdb-export lists a moved (overflow) row where its data now
// lives, the engine where the row was filed — see OverflowRowsKeepTheirPlace).
#include <gtest/gtest.h>

#include <algorithm>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/column_types.h"
#include "accessdb/catalog.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

std::vector<std::vector<std::string>> EngineRows(Database& db, const std::string& table) {
  auto def = db.table(table);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  for (const auto& c : def->columns) header.push_back(c.name);
  rows.push_back(header);
  auto cur = db.scan(def, /*resolve_complex=*/false);
  while (cur->next()) {
    std::vector<std::string> r;
    for (const auto& v : cur->row()) r.push_back(FormatValue(v));
    rows.push_back(r);
  }
  return rows;
}

bool SameRow(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameCell(a[i], b[i])) return false;
  return true;
}

}  // namespace

TEST(AccessdbReadSamples, EveryFileOpensAndEveryTableMatchesMdbExport) {
  const auto files = AllSampleFiles();
  ASSERT_GE(files.size(), 20u);
  int tables = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    std::unique_ptr<Database> db;
    ASSERT_NO_THROW(db = Database::open(file));
    for (const auto& entry : SchemaTables(*db)) {
      if (entry.type != "TABLE") continue;
      SCOPED_TRACE(entry.name);
      ++tables;
      auto ours = EngineRows(*db, entry.name);
      int status = 0;
      const std::string csv = RunCommand("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " +
                                             ShellQuote(file) + " " + ShellQuote(entry.name) + " 2>/dev/null",
                                         &status);
      ASSERT_EQ(status, 0);
      auto theirs = ParseCsv(csv);
      ASSERT_EQ(ours.size(), theirs.size());
      ASSERT_TRUE(SameRow(ours[0], theirs[0]));
      // Multiset comparison: each of our rows must match a distinct row of theirs.
      std::vector<bool> used(theirs.size(), false);
      for (size_t i = 1; i < ours.size(); ++i) {
        bool found = false;
        for (size_t k = 1; k < theirs.size() && !found; ++k) {
          if (!used[k] && SameRow(ours[i], theirs[k])) used[k] = found = true;
        }
        EXPECT_TRUE(found) << "row " << i << " has no equal in mdb-export's output";
      }
    }
  }
  EXPECT_GE(tables, 30);
}

TEST(AccessdbReadSamples, OverflowRowsKeepTheirPlace) {
  auto db = Database::open(SharedData("V2000/overflowTestV2000.mdb"));
  auto cur = db->scan(db->table("Table1"));
  std::vector<std::string> firsts;
  while (cur->next()) {
    const auto& row = cur->row();
    // Each row names itself in one of its cells ("row3col3" ...).
    for (const auto& v : row)
      if (v.kind == ValueKind::Text && v.text.rfind("row", 0) == 0) { firsts.push_back(v.text.substr(0, 4)); break; }
  }
  EXPECT_EQ(firsts, (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
}

TEST(AccessdbReadSamples, RowCountWalksPagesAndMatchesTheScan) {
  auto db = Database::open(SharedData("V2000/delTestV2000.mdb"));
  auto def = db->table("Table");
  auto cur = db->scan(def);
  uint64_t n = 0;
  while (cur->next()) ++n;
  EXPECT_EQ(db->countRows(*def), n);
}

TEST(AccessdbReadSamples, CatalogListsTablesBeforeViewsInProviderOrder) {
  auto db = Database::open(SharedData("V2007/queryTestV2007.accdb"));
  auto rows = SchemaTables(*db);
  ASSERT_FALSE(rows.empty());
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].type, rows[i].type);
  bool has_system = false;
  for (const auto& r : rows) has_system |= (r.type == "SYSTEM TABLE" && r.name == "MSysObjects");
  EXPECT_TRUE(has_system);
}

TEST(AccessdbReadSamples, SelectQueriesWithoutParametersAreViewsOthersAreNotListed) {
  for (const char* f : {"V2000/queryTestV2000.mdb", "V2007/queryTestV2007.accdb", "V2010/queryTestV2010.accdb"}) {
    SCOPED_TRACE(f);
    auto db = Database::open(SharedData(f));
    int views = 0;
    for (const auto& e : db->catalog()) {
      if (!e.isQuery()) continue;
      const std::string type = SchemaTableType(*db, e);
      if (e.queryKind() == query_kind::kSelect && !db->queryHasParameters(e.id)) {
        EXPECT_EQ(type, "VIEW") << e.name;
        ++views;
      } else {
        EXPECT_EQ(type, "") << e.name;
      }
    }
    EXPECT_GE(views, 1);
  }
}

TEST(AccessdbReadSamples, MissingTableUsesAccessWording) {
  auto db = Database::open(SharedData("V2000/testV2000.mdb"));
  try {
    db->table("NoSuchTable");
    FAIL();
  } catch (const AccessError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The Microsoft Jet database engine cannot find the input table or query 'NoSuchTable'. Make sure it "
              "exists and that its name is spelled correctly.");
  }
}

TEST(AccessdbReadSamples, HeaderFormatOfEachVersion) {
  EXPECT_EQ(Database::open(SharedData("templates/empty2000.mdb"))->format().version, JetVersion::Jet4);
  EXPECT_EQ(Database::open(SharedData("templates/empty2007.accdb"))->format().version, JetVersion::Ace12);
  EXPECT_EQ(Database::open(SharedData("templates/empty2010.accdb"))->format().version, JetVersion::Ace14);
  EXPECT_EQ(Database::open(SharedData("templates/empty2016.accdb"))->format().version, JetVersion::Ace16);
  auto db = Database::open(SharedData("templates/empty2019.accdb"));
  EXPECT_EQ(db->format().version, JetVersion::Ace17);
  EXPECT_EQ(db->format().page_size, 4096u);
}

TEST(AccessdbReadSamples, ColumnTypesMapToTheProviderAdoCodes) {
  auto db = Database::open(SharedData("V2000/testV2000.mdb"));
  bool seen_text = false;
  for (const auto& r : SchemaTables(*db)) {
    if (r.type != "TABLE") continue;
    for (const auto& c : db->table(r.name)->columns) {
      const int16_t ado = AdoTypeOf(c);
      switch (c.type) {
        case ColumnType::Text: EXPECT_EQ(ado, 202); seen_text = true; break;
        case ColumnType::Memo: EXPECT_EQ(ado, 203); break;
        case ColumnType::Long: EXPECT_EQ(ado, 3); break;
        case ColumnType::DateTime: EXPECT_EQ(ado, 7); break;
        case ColumnType::Boolean: EXPECT_EQ(ado, 11); break;
        case ColumnType::Byte: EXPECT_EQ(ado, 17); break;
        default: break;
      }
    }
  }
  EXPECT_TRUE(seen_text);
}
