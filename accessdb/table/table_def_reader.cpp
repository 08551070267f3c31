// Table definitions (see table_def_reader.h).
#include "accessdb/table/table_def_reader.h"

#include <algorithm>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/format/header.h"
#include "accessdb/format/text_codec.h"
#include "accessdb/page/data_page.h"
#include "accessdb/table/table_def_check.h"

namespace accessdb {

namespace {

// Bounds-checked cursor over the TDEF buffer.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& b, const std::string& path) : b_(b), path_(path) {}
  void need(size_t n) const {
    if (pos_ > b_.size() || n > b_.size() - pos_) ThrowCorrupt(path_, "table definition too short");
  }
  uint8_t u8() { need(1); return b_[pos_++]; }
  uint16_t u16() { need(2); uint16_t v = Le16(&b_[pos_]); pos_ += 2; return v; }
  uint32_t u32() { need(4); uint32_t v = Le32(&b_[pos_]); pos_ += 4; return v; }
  void skip(size_t n) { need(n); pos_ += n; }
  const uint8_t* take(size_t n) { need(n); const uint8_t* p = &b_[pos_]; pos_ += n; return p; }
  size_t pos() const { return pos_; }
  void seek(size_t p) { pos_ = p; need(0); }

 private:
  const std::vector<uint8_t>& b_;
  const std::string& path_;
  size_t pos_ = 0;
};

std::string ReadName(Reader& r, const FormatInfo& f) {
  if (f.isJet3()) {
    uint8_t n = r.u8();
    const uint8_t* p = r.take(n);
    return DecodeCodePageText(p, n, f.code_page);
  }
  uint16_t n = r.u16();
  const uint8_t* p = r.take(n);
  std::string s;
  AppendJet4Text(p, n, s);
  return s;
}

}  // namespace

std::vector<uint8_t> ReadTableDefBytes(Pager& pager, const FormatInfo& f, uint32_t tdef_page) {
  std::vector<uint8_t> buf;
  uint32_t pg = tdef_page;
  // 255 columns and 32 indexes fit in a few pages; a longer chain is a loop.
  const uint32_t max_pages = 128;
  uint32_t visited = 0;
  while (pg != 0) {
    if (pg >= pager.pageCount() || ++visited > max_pages) ThrowCorrupt(pager.path(), "tdef chain");
    const uint8_t* p = pager.page(pg);
    if (p[0] != page_type::kTableDef) ThrowCorrupt(pager.path(), "not a table definition");
    if (buf.empty()) buf.insert(buf.end(), p, p + f.page_size);
    else buf.insert(buf.end(), p + 8, p + f.page_size);
    pg = Le32(p + 4);
  }
  return buf;
}

std::shared_ptr<TableDef> ReadTableDef(Pager& pager, const FormatInfo& f, uint32_t tdef_page,
                                       const std::string& name) {
  const std::vector<uint8_t> buf = ReadTableDefBytes(pager, f, tdef_page);
  const std::string& path = pager.path();
  Reader r(buf, path);
  auto t = std::make_shared<TableDef>();
  t->name = name;
  t->tdef_page = tdef_page;
  const bool jet3 = f.isJet3();
  uint16_t num_cols = 0;
  uint32_t num_idx = 0, num_real_idx = 0;
  if (jet3) {
    r.seek(12); t->row_count = r.u32();
    r.seek(16); t->next_autonumber = r.u32();
    r.seek(20); t->table_type = r.u8();
    t->max_columns = r.u16();
    t->var_column_count = r.u16();
    num_cols = r.u16();
    num_idx = r.u32();
    num_real_idx = r.u32();
  } else {
    r.seek(16); t->row_count = r.u32();
    t->next_autonumber = r.u32();
    if (f.isAce()) { r.seek(28); t->next_complex_autonumber = r.u32(); }
    r.seek(40); t->table_type = r.u8();
    t->max_columns = r.u16();
    t->var_column_count = r.u16();
    num_cols = r.u16();
    num_idx = r.u32();
    num_real_idx = r.u32();
  }
  t->owned_pages = RowPointer::fromDataPointer(r.u32());
  t->free_pages = RowPointer::fromDataPointer(r.u32());
  // Access allows 255 columns and 32 indexes; more means damage.
  if (num_cols > 4096 || num_idx > 1000 || num_real_idx > 1000) ThrowCorrupt(path, "tdef counts");

  t->real_indexes.resize(num_real_idx);
  for (uint32_t i = 0; i < num_real_idx; ++i) {
    r.skip(4);  // 8 bytes per real index in Jet3, 12 in Jet4+
    t->real_indexes[i].number = i;
    t->real_indexes[i].entry_count = r.u32();
    if (!jet3) r.skip(4);
  }

  const size_t col_size = jet3 ? 18 : 25;
  std::vector<ColumnDef> cols(num_cols);
  for (uint16_t i = 0; i < num_cols; ++i) {
    const uint8_t* c = r.take(col_size);
    ColumnDef& d = cols[i];
    d.tdef_index = i;
    d.type = ColumnType(c[0]);
    if (jet3) {
      d.number = Le16(c + 1);
      d.var_index = Le16(c + 3);
      d.sort_order = Le16(c + 9);
      d.code_page = Le16(c + 11);  // for text; the same bytes are precision and scale otherwise
      if ((d.type == ColumnType::Text || d.type == ColumnType::Memo) && !IsReadableCodePage(d.code_page))
        ThrowUnreadableCodePage(path, d.code_page);
      d.precision = c[11];
      d.scale = c[12];
      d.flags = c[13];
      d.fixed_offset = Le16(c + 14);
      d.length = Le16(c + 16);
    } else {
      d.number = Le16(c + 5);
      d.var_index = Le16(c + 7);
      d.precision = c[11];
      d.scale = c[12];
      d.sort_order = Le16(c + 11);
      if (d.type == ColumnType::Complex) d.complex_id = Le32(c + 11);
      d.flags = c[15];
      d.extra_flags = c[16];
      d.fixed_offset = Le16(c + 21);
      d.length = Le16(c + 23);
    }
    if (d.type != ColumnType::Numeric) { d.precision = 0; d.scale = 0; }
  }
  for (uint16_t i = 0; i < num_cols; ++i) cols[i].name = ReadName(r, f);

  for (uint32_t i = 0; i < num_real_idx; ++i) {
    RealIndexDef& x = t->real_indexes[i];
    if (!jet3) r.skip(4);
    for (int k = 0; k < 10; ++k) {
      uint16_t cn = r.u16();
      uint8_t order = r.u8();
      if (cn != 0xFFFF) x.columns.push_back({cn, (order & 0x01) != 0});
    }
    x.usage_map = RowPointer::fromDataPointer(r.u32());
    x.first_page = r.u32();
    if (!jet3) r.skip(4);
    x.flags = r.u8();
    if (!jet3) r.skip(5);
  }
  t->logical_indexes.resize(num_idx);
  for (uint32_t i = 0; i < num_idx; ++i) {
    LogicalIndexDef& x = t->logical_indexes[i];
    if (!jet3) r.skip(4);
    x.number = r.u32();
    x.real_index = r.u32();
    x.rel_table_type = r.u8();
    x.rel_index = int32_t(r.u32());
    x.rel_table_page = r.u32();
    x.cascade_updates = r.u8() != 0;
    x.cascade_deletes = r.u8() != 0;
    x.type = r.u8();
    if (!jet3) r.skip(4);
  }
  for (uint32_t i = 0; i < num_idx; ++i) t->logical_indexes[i].name = ReadName(r, f);
  // Long-value column usage maps, up to a 0xFFFF terminator (absent in some
  // older files: stop quietly at the end of the buffer).
  while (r.pos() + 2 <= buf.size()) {
    uint16_t cn = r.u16();
    if (cn == 0xFFFF) break;
    if (r.pos() + 8 > buf.size()) break;
    ColumnUsageMaps m;
    m.column_number = cn;
    m.owned_pages = RowPointer::fromDataPointer(r.u32());
    m.free_pages = RowPointer::fromDataPointer(r.u32());
    t->column_usage_maps.push_back(m);
  }

  std::stable_sort(cols.begin(), cols.end(),
                   [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  t->columns = std::move(cols);
  CheckTableDef(*t, f, path);
  return t;
}

}  // namespace accessdb
