// Large-table generator for the read benchmark (see big_table_writer.h).
// It lays rows out as Jet4 stores them; the engine's writer is not used so
// that the benchmark measures reading only and does not depend on it.
#include "big_table_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/bytes.h"
#include "accessdb/format/header.h"
#include "accessdb/page/data_page.h"
#include "accessdb/record/row_layout.h"

namespace accessdb_bench {

using namespace accessdb;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// One generated row in Jet4 layout.
std::vector<uint8_t> MakeRow(const TableDef& t, uint64_t n) {
  size_t fixed = 0;
  uint16_t max_number = 0, var_count = 0;
  for (const auto& c : t.columns) {
    if (c.isFixed()) fixed = std::max<size_t>(fixed, c.fixed_offset + FixedSize(c));
    else var_count = std::max<uint16_t>(var_count, uint16_t(c.var_index + 1));
    max_number = std::max<uint16_t>(max_number, uint16_t(c.number + 1));
  }
  std::vector<std::vector<uint8_t>> var(var_count);
  std::vector<uint8_t> row(2 + fixed, 0);
  std::vector<uint8_t> mask((max_number + 7) / 8, 0);
  for (const auto& c : t.columns) {
    bool present = true;
    uint8_t* f = c.isFixed() ? &row[2 + c.fixed_offset] : nullptr;
    switch (c.type) {
      case ColumnType::Byte: f[0] = uint8_t(n); break;
      case ColumnType::Integer: { int16_t v = int16_t(n % 30000); std::memcpy(f, &v, 2); break; }
      case ColumnType::Long: { int32_t v = int32_t(n); std::memcpy(f, &v, 4); break; }
      case ColumnType::Double: { double v = double(n) / 7.0; std::memcpy(f, &v, 8); break; }
      case ColumnType::DateTime: { double v = 36526.0 + double(n % 9000) + 0.25; std::memcpy(f, &v, 8); break; }
      case ColumnType::Currency: { int64_t v = int64_t(n) * 12345; std::memcpy(f, &v, 8); break; }
      case ColumnType::Boolean: present = (n % 2) == 0; break;
      case ColumnType::Text: {
        // Compressed Unicode text, as Access writes short Latin-1 values.
        std::string s = "row " + std::to_string(n) + (c.var_index % 2 ? " second text column" : " text");
        auto& v = var[c.var_index];
        v = {0xFF, 0xFE};
        v.insert(v.end(), s.begin(), s.end());
        break;
      }
      default: present = false;
    }
    if (present) mask[c.number / 8] |= uint8_t(1 << (c.number % 8));
  }
  Put16(row, 0, max_number);
  std::vector<uint16_t> offsets;
  for (auto& v : var) {
    offsets.push_back(uint16_t(row.size()));
    row.insert(row.end(), v.begin(), v.end());
  }
  offsets.push_back(uint16_t(row.size()));  // end of the variable data
  for (size_t i = offsets.size(); i-- > 0;) {
    row.push_back(uint8_t(offsets[i]));
    row.push_back(uint8_t(offsets[i] >> 8));
  }
  row.push_back(uint8_t(var_count));
  row.push_back(uint8_t(var_count >> 8));
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

}  // namespace

uint64_t WriteBigTable(const std::string& sample, const std::string& target, uint64_t rows) {
  std::ifstream in(sample, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  auto db = Database::open(sample);
  const FormatInfo f = db->format();
  if (f.isJet3() || f.database_key != 0) throw std::runtime_error("the sample must be a plain Jet4 file");
  auto t = db->table("Table1");
  const uint32_t ps = f.page_size;

  std::vector<uint32_t> data_pages;
  std::vector<uint8_t> page;
  std::vector<std::vector<uint8_t>> on_page;
  auto flush = [&] {
    if (on_page.empty()) return;
    page.assign(ps, 0);
    page[0] = page_type::kData;
    page[1] = 0x01;
    Put32(page, 4, t->tdef_page);
    Put16(page, 12, uint16_t(on_page.size()));
    uint32_t end = ps;
    for (size_t i = 0; i < on_page.size(); ++i) {
      end -= uint32_t(on_page[i].size());
      std::memcpy(&page[end], on_page[i].data(), on_page[i].size());
      Put16(page, 14 + 2 * i, uint16_t(end));
    }
    Put16(page, 2, uint16_t(end - (14 + 2 * on_page.size())));
    data_pages.push_back(uint32_t(file.size() / ps));
    file.insert(file.end(), page.begin(), page.end());
    on_page.clear();
  };
  size_t used = 14;
  for (uint64_t n = 0; n < rows; ++n) {
    auto row = MakeRow(*t, n);
    if (used + row.size() + 2 > ps || on_page.size() >= 255) {
      flush();
      used = 14;
    }
    used += row.size() + 2;
    on_page.push_back(std::move(row));
  }
  flush();

  // A reference usage map: one 0x05 page per (page_size - 4) * 8 pages.
  const uint64_t per_map = uint64_t(ps - 4) * 8;
  const uint64_t total_pages = file.size() / ps;
  std::vector<uint32_t> map_pages;
  for (uint64_t first = 0; first < total_pages; first += per_map) {
    page.assign(ps, 0);
    page[0] = page_type::kUsageMap;
    page[1] = 0x01;
    for (uint32_t p : data_pages)
      if (p >= first && p < first + per_map) page[4 + (p - first) / 8] |= uint8_t(1 << ((p - first) % 8));
    map_pages.push_back(uint32_t(file.size() / ps));
    file.insert(file.end(), page.begin(), page.end());
  }
  // Rewrite the table's usage-map row in place.
  const RowPointer um = t->owned_pages;
  const uint8_t* p = &file[uint64_t(um.page) * ps];
  DataPage dp(p, f);
  RowBounds b;
  if (!dp.bounds(um.row, &b)) throw std::runtime_error("usage map row not found");
  const size_t row_at = uint64_t(um.page) * ps + b.start;
  const size_t row_len = b.end - b.start;
  if (1 + 4 * map_pages.size() > row_len) throw std::runtime_error("usage map row too small");
  std::memset(&file[row_at], 0, row_len);
  file[row_at] = 0x01;
  for (size_t i = 0; i < map_pages.size(); ++i) Put32(file, row_at + 1 + 4 * i, map_pages[i]);
  Put32(file, uint64_t(t->tdef_page) * ps + 16, uint32_t(rows));

  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) throw std::runtime_error("cannot write " + target);
  return uint64_t(data_pages.size()) * ps;
}

}  // namespace accessdb_bench
