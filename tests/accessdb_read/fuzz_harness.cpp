// The fuzz harness's reads, statements and mutations (see fuzz_harness.h).
#include "tests/accessdb_read/fuzz_harness.h"

#include <fstream>
#include <memory>

#include "accessdb/catalog.h"
#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "accessdb/index/index_check.h"
#include "accessdb/literal.h"
#include "accessdb/write/storage_check.h"

namespace accessdb_fuzz {
namespace {

using accessdb::AccessError;

// Damaged row counts can promise millions of rows; a bounded read still
// visits every kind of page the table has.
constexpr int kMaxRowsRead = 5000;

std::unique_ptr<accessdb::Database> OpenForWrite(const std::string& path) {
  accessdb::OpenOptions o;
  o.read_write = true;  // commits without syncing: the fuzz run is about bytes, not power cuts
  return accessdb::Database::open(path, o);
}

// A value for each column the way `import` makes one from CSV text: a
// number where the column takes one, text otherwise, Null when neither fits.
std::vector<accessdb::Value> ImportRow(const accessdb::TableDef& def, bool jet3, int n) {
  std::vector<accessdb::Value> row(def.columns.size());
  for (size_t i = 0; i < def.columns.size(); ++i) {
    for (const accessdb::sql::Literal& lit :
         {accessdb::sql::Literal{accessdb::sql::Literal::Kind::Number, std::to_string(n + 1)},
          accessdb::sql::Literal{accessdb::sql::Literal::Kind::Text, "fuzz " + std::to_string(n)}}) {
      try {
        accessdb::sql::ConvertLiteral(lit, def.columns[i], jet3, row[i]);
        break;
      } catch (const AccessError&) {
        row[i].setNull();
      }
    }
  }
  return row;
}

template <typename Fn>
void Statement(Outcome& o, Fn&& fn) {
  try {
    fn();
    ++o.statements_done;
  } catch (const AccessError&) {
    ++o.statements_refused;
  } catch (const std::exception& e) {
    if (o.unexpected.empty()) o.unexpected = e.what();
  }
}

}  // namespace

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> CheckProblems(const std::string& path) {
  std::vector<std::string> problems;
  try {
    auto db = accessdb::Database::open(path);
    for (const auto& e : db->catalog()) {
      if (!e.isTable()) continue;
      auto cur = db->scan(db->tableAtPage(e.tdefPage(), e.name), false);
      while (cur->next()) {
      }
    }
    problems = accessdb::write::CheckStorage(*db).problems;
    accessdb::IndexCheckResult indexes = accessdb::CheckAllIndexes(*db);
    problems.insert(problems.end(), indexes.problems.begin(), indexes.problems.end());
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
  return problems;
}

Outcome Exercise(const std::string& path, bool check_each) {
  Outcome o;
  std::vector<std::string> tables;
  bool jet3 = false;
  bool sound = false;
  try {
    auto db = accessdb::Database::open(path);
    o.opened = true;
    jet3 = db->version() == accessdb::JetVersion::Jet3;
    accessdb::SchemaTables(*db);
    for (const auto& e : db->catalog()) {
      if (!e.isTable()) continue;
      if (!e.isSystem()) tables.push_back(e.name);
      auto def = db->tableAtPage(e.tdefPage(), e.name);
      auto cur = db->scan(def);
      for (int n = 0; n < kMaxRowsRead && cur->next(); ++n) {
      }
    }
  } catch (const AccessError&) {
  } catch (const std::exception& e) {
    o.unexpected = e.what();
  }
  if (!o.opened) return o;
  try {
    sound = CheckProblems(path).empty();
  } catch (const std::exception& e) {
    if (o.unexpected.empty()) o.unexpected = e.what();
  }

  const std::string table = tables.empty() ? "Table1" : tables.front();
  // After each statement when replaying: the first one that breaks a sound
  // file is named.
  auto checked = [&](const char* what) {
    if (!check_each || !sound || !o.damaged.empty()) return;
    const std::vector<std::string> after = CheckProblems(path);
    if (!after.empty()) o.damaged = std::string(what) + ": " + after.front();
  };
  Statement(o, [&] {
    auto db = OpenForWrite(path);
    accessdb::sql::Executor(*db).execute("SELECT a1.* INTO [Fuzz Copy] FROM [" + table + "] AS a1;");
  });
  checked("SELECT INTO");
  Statement(o, [&] {
    auto db = OpenForWrite(path);
    accessdb::sql::Executor ex(*db);
    accessdb::sql::Executor::BulkAppend bulk(ex, table);
    for (int n = 0; n < 40; ++n) {
      auto row = ImportRow(bulk.table(), jet3, n);
      try {
        bulk.add(row);
      } catch (const AccessError&) {
        if (!bulk.open()) throw;  // a row refused alone leaves the batch going
      }
    }
    bulk.commit();
  });
  checked("import");
  Statement(o, [&] {
    auto db = OpenForWrite(path);
    accessdb::sql::Executor ex(*db);
    ex.execute("CREATE TABLE [Fuzz New]([a] INT,[b] TEXT(20),[c] MEMO);");
    ex.execute("INSERT INTO [Fuzz New] VALUES('1', 'x', '" + std::string(3000, 'm') + "')");
  });
  checked("CREATE + INSERT");
  Statement(o, [&] {
    auto db = OpenForWrite(path);
    accessdb::sql::Executor(*db).rename(table, "Fuzz Renamed");
  });
  checked("rename");
  Statement(o, [&] {
    auto db = OpenForWrite(path);
    accessdb::sql::Executor ex(*db);
    ex.execute("DROP TABLE [Fuzz Copy]");
    ex.execute("DROP TABLE [Fuzz Renamed]");
  });
  checked("DROP");

  // A file the check called sound stays sound through every statement.
  if (sound && o.damaged.empty()) {
    const std::vector<std::string> after = CheckProblems(path);
    if (!after.empty()) o.damaged = after.front();
  }
  return o;
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng) {
  if (bytes.size() < 3 * 2048) return;
  const size_t page_size = bytes[0x14] == 0 ? 2048 : 4096;
  const size_t pages = bytes.size() / page_size;
  auto pageOfType = [&](uint8_t type) -> size_t {
    for (int tries = 0; tries < 64; ++tries) {
      const size_t pg = 1 + rng() % (pages - 1);
      if (bytes[pg * page_size] == type) return pg;
    }
    return 0;
  };
  auto put16 = [&](size_t at, uint16_t v) {
    if (at + 1 >= bytes.size()) return;
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
  };
  switch (rng() % 6) {
    case 0:  // scattered byte changes in the pages after the header
      for (int k = 0; k < 32; ++k) bytes[page_size + rng() % (bytes.size() - page_size)] = uint8_t(rng());
      break;
    case 1: {  // one page of noise
      const size_t pg = 1 + rng() % (pages - 1);
      for (size_t i = 0; i < page_size; ++i) bytes[pg * page_size + i] = uint8_t(rng());
      break;
    }
    case 2:  // 16-bit fields (slots, offsets, counts) at extremes
      for (int k = 0; k < 8; ++k) put16(page_size + rng() % (bytes.size() - page_size - 1), rng() % 2 ? 0xFFFF : 0x0FFF);
      break;
    case 3: {  // a row slot of a data page pointing anywhere
      if (size_t pg = pageOfType(0x01)) {
        const size_t slots = page_size == 2048 ? 10 : 14, count_at = page_size == 2048 ? 8 : 12;
        const size_t rows = bytes[pg * page_size + count_at] | (bytes[pg * page_size + count_at + 1] << 8);
        const size_t row = rows ? rng() % rows : 0;
        put16(pg * page_size + slots + 2 * row, uint16_t(rng()));
      }
      break;
    }
    case 4: {  // a table definition's column entries (numbers, offsets, types)
      if (size_t pg = pageOfType(0x02)) {
        const size_t at = pg * page_size + (page_size == 2048 ? 43 : 63) + rng() % 200;
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k) * 7 % 50] = uint8_t(rng());
      }
      break;
    }
    default: {  // a definition chain continued on another table's page
      const size_t from = pageOfType(0x02), to = pageOfType(0x02);
      if (from && to && from != to) {
        const uint32_t target = uint32_t(to);
        for (int k = 0; k < 4; ++k) bytes[from * page_size + 4 + size_t(k)] = uint8_t(target >> (8 * k));
      }
    }
  }
}

}  // namespace accessdb_fuzz
