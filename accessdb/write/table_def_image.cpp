// Layer: tables, write side (see table_def_image.h).
#include "accessdb/write/table_def_image.h"

#include <algorithm>
#include <cstring>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/format/text_codec.h"
#include "accessdb/name_compare.h"
#include "accessdb/page/data_page.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/row_encoder.h"

namespace accessdb::write {
namespace {

// Block sizes that Layout does not carry.
struct IndexBlockSizes {
  size_t real_block;     // real index definition
  size_t logical_block;  // logical index entry
  size_t name_length;    // bytes of a name's length prefix
};
IndexBlockSizes SizesOf(const FormatInfo& f) { return f.isJet3() ? IndexBlockSizes{39, 20, 1} : IndexBlockSizes{52, 28, 2}; }

constexpr uint32_t kRealIndexMagic = 1923;  // leads every Jet 4 real index block

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, const std::string& path) : b_(b), path_(path) {}
  const uint8_t* take(size_t n) {
    if (pos_ > b_.size() || n > b_.size() - pos_) ThrowCorrupt(path_, "table definition too short");
    const uint8_t* p = b_.data() + pos_;
    pos_ += n;
    return p;
  }
  size_t pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& b_;
  const std::string& path_;
  size_t pos_ = 0;
};

std::string TakeName(Cursor& c, const FormatInfo& f) {
  if (f.isJet3()) {
    size_t n = *c.take(1);
    return DecodeCodePageText(c.take(n), n, f.code_page);
  }
  const uint8_t* len = c.take(2);
  size_t n = Le16(len);
  std::string s;
  AppendJet4Text(c.take(n), n, s);
  return s;
}


void PutPointer(uint8_t* p, RowPointer at) { Put32(p, at.dataPointer()); }

}  // namespace

TableDefImage::TableDefImage(PageAllocator& alloc, uint32_t tdef_page) : tdef_page_(tdef_page) {
  const FormatInfo& f = alloc.format();
  const Layout L = Layout::of(f);
  const IndexBlockSizes S = SizesOf(f);
  const std::string& path = alloc.pager().path();
  const std::vector<uint8_t> buf = ReadTableDefBytes(alloc.pager(), f, tdef_page);
  if (buf.size() < L.tdef_header_size) ThrowCorrupt(path, "table definition too short");
  const size_t h = L.tdef_header_size;
  const uint16_t column_count = Le16(&buf[h - 18]);
  const uint32_t logical_count = Le32(&buf[h - 16]), real_count = Le32(&buf[h - 12]);
  if (logical_count > 1000 || real_count > 1000) ThrowCorrupt(path, "tdef counts");

  Cursor c(buf, path);
  const uint8_t* head = c.take(h);
  header_.assign(head, head + h);
  real.resize(real_count);
  for (auto& r : real) {
    const uint8_t* p = c.take(L.real_index_block);
    r.kept_count.assign(p, p + L.real_index_block);
    r.entry_count = Le32(p + 4);
  }
  const size_t columns_at = c.pos();
  c.take(size_t(column_count) * L.column_block);
  for (uint16_t i = 0; i < column_count; ++i) TakeName(c, f);
  columns_.assign(buf.begin() + long(columns_at), buf.begin() + long(c.pos()));

  for (auto& r : real) {
    const uint8_t* p = c.take(S.real_block);
    r.kept_block.assign(p, p + S.real_block);
    const uint8_t* col = f.isJet3() ? p : p + 4;
    for (int k = 0; k < 10; ++k, col += 3)
      if (Le16(col) != 0xFFFF) r.columns.push_back({Le16(col), (col[2] & 0x01) != 0});
    const uint8_t* rest = f.isJet3() ? p + 30 : p + 34;
    r.usage_map = RowPointer::fromDataPointer(Le32(rest));
    r.first_page = Le32(rest + 4);
    r.flags = f.isJet3() ? rest[8] : rest[12];
  }
  logical.resize(logical_count);
  for (auto& l : logical) {
    const uint8_t* p = c.take(S.logical_block);
    l.kept_block.assign(p, p + S.logical_block);
    const uint8_t* q = f.isJet3() ? p : p + 4;
    l.number = Le32(q);
    l.real_index = Le32(q + 4);
    l.rel_table_type = q[8];
    l.rel_index = int32_t(Le32(q + 9));
    l.rel_table_page = Le32(q + 13);
    l.cascade_updates = q[17];
    l.cascade_deletes = q[18];
    l.type = q[19];
    if (l.real_index >= real_count) ThrowCorrupt(path, "logical index");
  }
  for (auto& l : logical) l.name = TakeName(c, f);

  // The long-value usage maps run to the stored length; an older file whose
  // length does not say so ends them at the 0xFFFF terminator.
  const size_t stored_length = Le32(&buf[8]);
  size_t end = c.pos();
  if (stored_length >= end && stored_length <= buf.size()) {
    end = stored_length;
  } else {
    while (end + 2 <= buf.size() && Le16(&buf[end]) != 0xFFFF && end + 10 <= buf.size()) end += 10;
    end = std::min(buf.size(), end + 2);
  }
  trailer_.assign(buf.begin() + long(c.pos()), buf.begin() + long(end));
}

std::vector<uint8_t> TableDefImage::encode(const FormatInfo& f) const {
  const Layout L = Layout::of(f);
  const IndexBlockSizes S = SizesOf(f);
  std::vector<uint8_t> b = header_;
  const size_t h = L.tdef_header_size;
  Put32(&b[h - 16], uint32_t(logical.size()));
  Put32(&b[h - 12], uint32_t(real.size()));
  for (const auto& r : real) {
    std::vector<uint8_t> count = r.kept_count;
    count.resize(L.real_index_block, 0);
    Put32(&count[4], r.entry_count);
    b.insert(b.end(), count.begin(), count.end());
  }
  b.insert(b.end(), columns_.begin(), columns_.end());
  for (const auto& r : real) {
    std::vector<uint8_t> block = r.kept_block;
    block.resize(S.real_block, 0);
    if (r.kept_block.empty() && !f.isJet3()) Put32(&block[0], kRealIndexMagic);
    uint8_t* col = f.isJet3() ? &block[0] : &block[4];
    for (size_t k = 0; k < 10; ++k, col += 3) {
      if (k < r.columns.size()) {
        Put16(col, r.columns[k].column_number);
        col[2] = r.columns[k].ascending ? 0x01 : 0x00;
      } else {
        Put16(col, 0xFFFF);
        col[2] = 0;
      }
    }
    uint8_t* rest = f.isJet3() ? &block[30] : &block[34];
    PutPointer(rest, r.usage_map);
    Put32(rest + 4, r.first_page);
    (f.isJet3() ? rest[8] : rest[12]) = r.flags;
    b.insert(b.end(), block.begin(), block.end());
  }
  std::vector<const LogicalIndexBlock*> ordered;
  for (const auto& l : logical) ordered.push_back(&l);
  std::stable_sort(ordered.begin(), ordered.end(), [](const LogicalIndexBlock* a, const LogicalIndexBlock* x) {
    return AccessNameLess(a->name, x->name);
  });
  for (const LogicalIndexBlock* l : ordered) {
    std::vector<uint8_t> block = l->kept_block;
    block.resize(S.logical_block, 0);
    if (l->kept_block.empty() && !f.isJet3()) Put32(&block[0], uint32_t(kTableMagic));
    uint8_t* q = f.isJet3() ? &block[0] : &block[4];
    Put32(q, l->number);
    Put32(q + 4, l->real_index);
    q[8] = l->rel_table_type;
    Put32(q + 9, uint32_t(l->rel_index));
    Put32(q + 13, l->rel_table_page);
    q[17] = l->cascade_updates;
    q[18] = l->cascade_deletes;
    q[19] = l->type;
    b.insert(b.end(), block.begin(), block.end());
  }
  for (const LogicalIndexBlock* l : ordered) AppendTableDefName(b, f, l->name);
  b.insert(b.end(), trailer_.begin(), trailer_.end());
  Put32(&b[8], uint32_t(b.size()));
  return b;
}

void TableDefImage::write(PageAllocator& alloc) {
  // Real indexes in the order of the numbers of their logical indexes (not
  // foreign keys), as Access numbers them: Access finds them by number
  // whatever the order, and readers that pair the two lists by position
  // (mdbtools) then see each index with its own columns.
  std::vector<const LogicalIndexBlock*> by_number;
  for (const auto& l : logical) by_number.push_back(&l);
  std::stable_sort(by_number.begin(), by_number.end(), [](const LogicalIndexBlock* a, const LogicalIndexBlock* b) {
    return a->number < b->number;
  });
  std::vector<uint32_t> order;
  std::vector<bool> placed(real.size(), false);
  for (const LogicalIndexBlock* l : by_number)
    if (l->type != 2 && l->real_index < real.size() && !placed[l->real_index]) {
      placed[l->real_index] = true;
      order.push_back(l->real_index);
    }
  for (uint32_t r = 0; r < real.size(); ++r)
    if (!placed[r]) order.push_back(r);
  std::vector<uint32_t> new_number(real.size());
  std::vector<RealIndexBlock> reordered;
  for (uint32_t i = 0; i < order.size(); ++i) {
    new_number[order[i]] = i;
    reordered.push_back(std::move(real[order[i]]));
  }
  real = std::move(reordered);
  for (auto& l : logical) l.real_index = new_number[l.real_index];

  const FormatInfo& f = alloc.format();
  const Layout L = Layout::of(f);
  const std::vector<uint8_t> b = encode(f);
  Pager& pager = alloc.pager();
  std::vector<uint32_t> chain = TableDefChain(pager, f, tdef_page_);
  if (chain.empty() || chain[0] != tdef_page_) chain.insert(chain.begin(), tdef_page_);

  size_t at = 0;
  size_t used = 0;
  while (at < b.size() || used == 0) {
    if (used == chain.size()) chain.push_back(alloc.newPage());
    const uint32_t page = chain[used];
    const bool first = used == 0;
    uint8_t* p = pager.pageForWrite(page);
    const size_t body = first ? L.page_size : L.page_size - 8;
    const size_t n = std::min(body, b.size() - at);
    std::memset(first ? p + 8 : p, 0, first ? L.page_size - 8 : L.page_size);
    if (first) {
      std::memcpy(p + 8, b.data() + 8, n - 8);
    } else {
      p[0] = page_type::kTableDef;
      p[1] = 0x01;
      std::memcpy(p + 8, b.data() + at, n);
    }
    if (f.isJet3()) {
      p[2] = 'V';
      p[3] = 'C';
    } else {
      Put16(p + 2, uint16_t(L.page_size - n - 8));
    }
    at += n;
    ++used;
    Put32(p + 4, 0);
    if (used > 1) Put32(pager.pageForWrite(chain[used - 2]) + 4, page);
  }
  for (size_t i = used; i < chain.size(); ++i) alloc.freePage(chain[i]);
}

void AppendTableDefName(std::vector<uint8_t>& b, const FormatInfo& f, const std::string& name) {
  std::vector<uint8_t> bytes;
  if (f.isJet3()) {
    if (!EncodeCodePageText(name, f.code_page, bytes) || bytes.empty() || bytes.size() > 64)
      throw AccessError("'" + name + "' is not a valid name. Make sure that it does not include invalid "
                        "characters or punctuation and that it is not too long.", -1055);
    b.push_back(uint8_t(bytes.size()));
  } else {
    EncodeUcs2(name, bytes);
    b.push_back(uint8_t(bytes.size()));
    b.push_back(uint8_t(bytes.size() >> 8));
  }
  b.insert(b.end(), bytes.begin(), bytes.end());
}

}  // namespace accessdb::write
