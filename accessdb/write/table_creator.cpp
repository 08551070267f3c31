// Layer: tables, write side (see table_creator.h).
#include "accessdb/write/table_creator.h"

#include <algorithm>
#include <cstring>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/record/row_layout.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/data_page_writer.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/row_encoder.h"
#include "accessdb/write/table_def_image.h"

namespace accessdb::write {
namespace {

bool IsVariable(ColumnType t) {
  return t == ColumnType::Text || t == ColumnType::Binary || t == ColumnType::Memo || t == ColumnType::Ole;
}
bool IsLong(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::Ole; }

void Append(std::vector<uint8_t>& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
void Append16(std::vector<uint8_t>& b, uint16_t v) { Append(b, {uint8_t(v), uint8_t(v >> 8)}); }
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  Append(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The usage-map rows of a new table: owned pages (reference map, empty),
// pages with free space (inline, empty), then the owned and free maps of
// each long-value column, on as many data pages as they need (a 2 KB page
// holds 15 of Jet 3's 133-byte rows). Returns where each row went.
std::vector<RowPointer> WriteUsageMapRows(PageAllocator& alloc, size_t long_columns) {
  const Layout L = Layout::of(alloc.format());
  const size_t rows = 2 + 2 * long_columns;
  const size_t row_size = L.usageMapRowSize();
  std::vector<RowPointer> where;
  std::vector<uint8_t> row(row_size, 0);
  uint32_t page = 0;
  for (size_t r = 0; r < rows; ++r) {
    if (page == 0 || !RowFits(alloc.pager().page(page), L, row_size)) {
      page = alloc.newPage();
      InitDataPage(alloc.pager().pageForWrite(page), L, uint32_t(0));
    }
    std::fill(row.begin(), row.end(), 0);
    row[0] = r == 0 ? 0x01 : 0x00;
    uint16_t slot = AddRow(alloc.pager().pageForWrite(page), L, row.data(), row.size());
    where.push_back({page, uint8_t(slot)});
  }
  return where;
}

void AppendPointer(std::vector<uint8_t>& b, RowPointer at) {
  Append(b, {at.row, uint8_t(at.page), uint8_t(at.page >> 8), uint8_t(at.page >> 16)});
}

// One 18-byte Jet 3 column entry: type, number, variable-table index,
// number again, two bytes of unknown use (0), sort order and code page
// (text and memo only), flags, fixed offset, length.
void AppendJet3Column(std::vector<uint8_t>& b, const FormatInfo& f, const NewColumn& c, uint16_t number,
                      uint16_t var_index, uint16_t fixed_offset, const TextCollation& collation) {
  b.push_back(uint8_t(c.type));
  Append16(b, number);
  Append16(b, var_index);
  Append16(b, number);
  Append16(b, 0);
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
    Append16(b, collation.sort_order);
    Append16(b, f.code_page);
  } else {
    Append(b, {0, 0, 0, 0});
  }
  uint8_t flags = 0;
  if (!c.required) flags |= column_flag::kNullable;
  if (!IsVariable(c.type)) flags |= column_flag::kFixed;
  if (c.autonumber) flags |= column_flag::kAutoLong;
  b.push_back(flags);
  Append16(b, fixed_offset);
  Append16(b, IsLong(c.type) ? 0 : c.length);
}

}  // namespace

uint32_t WriteTableDefinition(PageAllocator& alloc, const std::vector<NewColumn>& columns,
                              const TextCollation& collation) {
  const FormatInfo& f = alloc.format();
  const Layout L = Layout::of(f);
  if (columns.empty()) throw AccessError("Syntax error in CREATE TABLE statement.", -3290);
  if (columns.size() > 255) throw AccessError("Too many fields defined.", -3190);

  // Variable columns: the short ones first, then the long values, so that a
  // row has the best chance to fit.
  std::vector<uint16_t> var_index(columns.size(), 0), fixed_offset(columns.size(), 0);
  uint16_t next_var = 0, fixed = 0;
  for (size_t i = 0; i < columns.size(); ++i)
    if (IsVariable(columns[i].type) && !IsLong(columns[i].type)) var_index[i] = next_var++;
  for (size_t i = 0; i < columns.size(); ++i)
    if (IsLong(columns[i].type)) var_index[i] = next_var++;
  std::vector<size_t> long_cols;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (IsLong(columns[i].type)) long_cols.push_back(i);
    if (IsVariable(columns[i].type)) continue;
    fixed_offset[i] = fixed;
    ColumnDef probe;
    probe.type = columns[i].type;
    probe.length = columns[i].length;
    fixed = uint16_t(fixed + FixedSize(probe));
  }

  const uint32_t tdef_page = alloc.newPage();
  const std::vector<RowPointer> maps = WriteUsageMapRows(alloc, long_cols.size());
  const bool jet3 = f.isJet3();

  std::vector<uint8_t> b;
  // Jet 3 marks the page 'VC' where later versions keep its free space.
  Append(b, {0x02, 0x01, uint8_t(jet3 ? 'V' : 0x00), uint8_t(jet3 ? 'C' : 0x00)});
  Append32(b, 0);          // next TDEF page
  Append32(b, 0);          // length, filled in below
  if (!jet3) Append32(b, uint32_t(kTableMagic));
  Append32(b, 0);          // rows
  Append32(b, 0);          // last AutoNumber
  if (!jet3) {
    b.push_back(0x01);     // AutoNumber increment, as Access writes it
    b.resize(b.size() + 15, 0);
  }
  b.push_back(0x4E);       // user table
  Append16(b, uint16_t(columns.size()));
  Append16(b, next_var);
  Append16(b, uint16_t(columns.size()));
  Append32(b, 0);          // logical indexes
  Append32(b, 0);          // real indexes
  AppendPointer(b, maps[0]);  // owned pages
  AppendPointer(b, maps[1]);  // pages with free space

  for (size_t i = 0; i < columns.size(); ++i) {
    const NewColumn& c = columns[i];
    const bool variable = IsVariable(c.type);
    if (jet3) {
      AppendJet3Column(b, f, c, uint16_t(i), variable ? var_index[i] : 0, variable ? 0 : fixed_offset[i],
                       collation);
      continue;
    }
    b.push_back(uint8_t(c.type));
    Append32(b, uint32_t(kTableMagic));
    Append16(b, uint16_t(i));                     // column number
    Append16(b, variable ? var_index[i] : 0);
    Append16(b, uint16_t(i));                     // column number again
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
      Append16(b, collation.sort_order);
      b.push_back(0);
      b.push_back(collation.version);
    } else if (c.type == ColumnType::Numeric) {
      Append(b, {c.precision, c.scale, 0, 0});
    } else {
      Append(b, {0, 0, 0, 0});
    }
    uint8_t flags = 0;
    if (!c.required) flags |= column_flag::kNullable;
    if (!variable) flags |= column_flag::kFixed;
    if (c.autonumber) flags |= column_flag::kAutoLong;
    b.push_back(flags);
    b.push_back(c.compressed ? column_extra_flag::kCompressedUnicode : 0);
    Append32(b, 0);
    Append16(b, variable ? 0 : fixed_offset[i]);
    Append16(b, IsLong(c.type) ? 0 : c.length);
  }
  for (const NewColumn& c : columns) AppendTableDefName(b, f, c.name);
  for (size_t k = 0; k < long_cols.size(); ++k) {
    Append16(b, uint16_t(long_cols[k]));
    AppendPointer(b, maps[2 + 2 * k]);
    AppendPointer(b, maps[3 + 2 * k]);
  }
  Append(b, {0xFF, 0xFF});
  Put32(b.data() + 8, uint32_t(b.size()));

  // One page, or a chain whose later pages carry an 8-byte header each.
  Pager& pager = alloc.pager();
  size_t at = 0;
  uint32_t page = tdef_page;
  bool first = true;
  while (true) {
    uint8_t* p = pager.pageForWrite(page);
    size_t body = first ? L.page_size : L.page_size - 8;
    size_t n = std::min(body, b.size() - at);
    if (first) {
      std::memcpy(p, b.data(), n);
    } else {
      p[0] = 0x02;
      p[1] = 0x01;
      std::memcpy(p + 8, b.data() + at, n);
    }
    at += n;
    if (jet3) {
      p[2] = 'V';
      p[3] = 'C';
    } else {
      Put16(p + 2, uint16_t(L.page_size - n - 8));
    }
    if (at >= b.size()) break;
    uint32_t next = alloc.newPage();
    Put32(pager.pageForWrite(page) + 4, next);
    page = next;
    first = false;
  }
  return tdef_page;
}

}  // namespace accessdb::write
