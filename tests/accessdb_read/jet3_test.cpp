// Jet3 (Access 97): no sample file exists, so a small database is built
// byte by byte from the format's layout — 2 KB pages, a header in code page
// 1251, a catalog TDEF at page 2, 1-byte row counters — and read back.
#include <gtest/gtest.h>

#include <cstring>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/header.h"
#include "accessdb/catalog.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

constexpr size_t kPage = 2048;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
void Add16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Add32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }

// A Jet3 row: column count, fixed bytes, variable fields, then (backwards)
// the end offset, the field offsets, their count and the null mask.
Bytes Row(uint8_t columns, const Bytes& fixed, const std::vector<Bytes>& vars, uint8_t mask) {
  Bytes r = {columns};
  r.insert(r.end(), fixed.begin(), fixed.end());
  std::vector<uint8_t> offs;
  for (const auto& v : vars) {
    offs.push_back(uint8_t(r.size()));
    r.insert(r.end(), v.begin(), v.end());
  }
  offs.push_back(uint8_t(r.size()));
  for (size_t i = offs.size(); i-- > 0;) r.push_back(offs[i]);
  r.push_back(uint8_t(vars.size()));
  r.push_back(mask);
  return r;
}

Bytes DataPage(uint32_t owner, const std::vector<Bytes>& rows) {
  Bytes p(kPage, 0);
  p[0] = 0x01;
  p[1] = 0x01;
  Put32(p, 4, owner);
  Put16(p, 8, uint16_t(rows.size()));
  size_t end = kPage;
  for (size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].size();
    std::memcpy(&p[end], rows[i].data(), rows[i].size());
    Put16(p, 10 + 2 * i, uint16_t(end));
  }
  return p;
}

struct Col {
  uint8_t type;
  uint16_t number, var_index, fixed_offset, length;
  uint8_t flags;
  const char* name;
};

Bytes Tdef(const std::vector<Col>& cols, uint32_t owned_dp, uint32_t rows) {
  Bytes p(43, 0);
  p[0] = 0x02;
  p[1] = 0x01;
  p[2] = 'V';
  p[3] = 'C';
  Put32(p, 12, rows);
  p[20] = 0x4E;
  uint16_t vars = 0;
  for (const auto& c : cols) vars += (c.flags & 0x01) ? 0 : 1;
  Put16(p, 21, uint16_t(cols.size()));
  Put16(p, 23, vars);
  Put16(p, 25, uint16_t(cols.size()));
  Put32(p, 35, owned_dp);
  for (const auto& c : cols) {
    Bytes e(18, 0);
    e[0] = c.type;
    Put16(e, 1, c.number);
    Put16(e, 3, c.var_index);
    Put16(e, 5, c.number);
    Put16(e, 9, 0x409);
    e[13] = c.flags;
    Put16(e, 14, c.fixed_offset);
    Put16(e, 16, c.length);
    p.insert(p.end(), e.begin(), e.end());
  }
  for (const auto& c : cols) {
    p.push_back(uint8_t(std::strlen(c.name)));
    p.insert(p.end(), c.name, c.name + std::strlen(c.name));
  }
  Add16(p, 0xFFFF);
  Put32(p, 8, uint32_t(p.size()));
  p.resize(kPage, 0);
  return p;
}

Bytes UsageMapRow(uint32_t page) {
  Bytes r = {0x00};
  Add32(r, 0);  // map starts at page 0
  Bytes bits(16, 0);
  bits[page / 8] |= uint8_t(1 << (page % 8));
  r.insert(r.end(), bits.begin(), bits.end());
  return r;
}

Bytes Fixed(int32_t id, int32_t parent, int16_t type, uint32_t flags) {
  Bytes f;
  Add32(f, uint32_t(id));
  Add32(f, uint32_t(parent));
  Add16(f, uint16_t(type));
  Add32(f, flags);
  return f;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

std::string BuildJet3File() {
  Bytes file;
  // Page 0: header with code page 1251.
  Bytes h(kPage, 0);
  h[0] = 0x00; h[1] = 0x01;
  std::memcpy(&h[4], "Standard Jet DB", 15);
  h[header::kVersionOffset] = 0;
  Put16(h, header::kSortOrderJet3, 0x409);
  Put16(h, header::kCodePage, 1251);
  for (size_t i = 0; i < header::kMaskedLengthJet3; ++i) h[header::kMaskedOffset + i] ^= HeaderMask()[i];
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), kPage, 0);  // page 1: global usage map, unused here
  // Page 2: MSysObjects.
  const std::vector<Col> cat = {{0x04, 0, 0, 0, 4, 0x01 | 0x02, "Id"},
                                {0x04, 1, 0, 4, 4, 0x01 | 0x02, "ParentId"},
                                {0x0A, 2, 0, 0, 64, 0x02, "Name"},
                                {0x03, 3, 0, 8, 2, 0x01 | 0x02, "Type"},
                                {0x04, 4, 0, 10, 4, 0x01 | 0x02, "Flags"}};
  Bytes t = Tdef(cat, (3u << 8) | 0, 2);
  file.insert(file.end(), t.begin(), t.end());
  // Page 3: usage maps (row 0: catalog -> page 4, row 1: Goods -> page 6).
  Bytes um = DataPage(0, {UsageMapRow(4), UsageMapRow(6)});
  file.insert(file.end(), um.begin(), um.end());
  // Page 4: catalog rows.
  Bytes catalog = DataPage(2, {Row(5, Fixed(2, 0, 1, 0x80000000u), {Text("MSysObjects")}, 0x1F),
                               Row(5, Fixed(5, 0, 1, 0), {Text("Goods")}, 0x1F)});
  file.insert(file.end(), catalog.begin(), catalog.end());
  // Page 5: Goods (Id Long, Title Text, Notes Memo, Done Yes/No).
  const std::vector<Col> goods = {{0x04, 0, 0, 0, 4, 0x01 | 0x02, "Id"},
                                  {0x0A, 1, 0, 0, 50, 0x02, "Title"},
                                  {0x0C, 2, 1, 0, 0, 0x02, "Notes"},
                                  {0x01, 3, 0, 0, 0, 0x01 | 0x02, "Done"}};
  Bytes gt = Tdef(goods, (3u << 8) | 1, 2);
  file.insert(file.end(), gt.begin(), gt.end());
  // Page 6: two rows; the first has Cyrillic text in code page 1251 and an
  // inline memo, the second a Null title and Done = No.
  Bytes id7;
  Add32(id7, 7);
  Bytes memo;
  Add32(memo, 0x80000000u | 9);
  Add32(memo, 0);
  Add32(memo, 0);
  const Bytes memo_text = Text("memo text");
  memo.insert(memo.end(), memo_text.begin(), memo_text.end());
  const Bytes privet = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2};
  Bytes id8;
  Add32(id8, 8);
  Bytes data = DataPage(5, {Row(4, id7, {privet, memo}, 0x0F), Row(4, id8, {Bytes{}, Bytes{}}, 0x01)});
  file.insert(file.end(), data.begin(), data.end());
  const std::string path = TempPath("jet3.mdb");
  WriteFile(path, file);
  return path;
}

Bytes Filled(size_t n, char c) { return Bytes(n, uint8_t(c)); }

// Rows past 256 bytes, written out by hand from the format: after the
// variable data come the end-of-data offset, the column offsets (last column
// first), the jump table (last block first; 0xFF where no offset reaches the
// block), the variable-column count and the null mask. And rows of a table
// without variable columns: count, fixed part, null mask, nothing else.
std::string BuildJet3FileWithWideRows() {
  Bytes file;
  Bytes h(kPage, 0);
  h[1] = 0x01;
  std::memcpy(&h[4], "Standard Jet DB", 15);
  Put16(h, header::kSortOrderJet3, 0x409);
  Put16(h, header::kCodePage, 1252);
  for (size_t i = 0; i < header::kMaskedLengthJet3; ++i) h[header::kMaskedOffset + i] ^= HeaderMask()[i];
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), kPage, 0);
  const std::vector<Col> cat = {{0x04, 0, 0, 0, 4, 0x01 | 0x02, "Id"},
                                {0x04, 1, 0, 4, 4, 0x01 | 0x02, "ParentId"},
                                {0x0A, 2, 0, 0, 64, 0x02, "Name"},
                                {0x03, 3, 0, 8, 2, 0x01 | 0x02, "Type"},
                                {0x04, 4, 0, 10, 4, 0x01 | 0x02, "Flags"}};
  Bytes t = Tdef(cat, (3u << 8) | 0, 3);
  file.insert(file.end(), t.begin(), t.end());                                         // page 2
  Bytes um = DataPage(0, {UsageMapRow(4), UsageMapRow(6), UsageMapRow(8)});
  file.insert(file.end(), um.begin(), um.end());                                       // page 3
  Bytes catalog = DataPage(2, {Row(5, Fixed(2, 0, 1, 0x80000000u), {Text("MSysObjects")}, 0x1F),
                               Row(5, Fixed(5, 0, 1, 0), {Text("Wide")}, 0x1F),
                               Row(5, Fixed(7, 0, 1, 0), {Text("Numbers")}, 0x1F)});
  file.insert(file.end(), catalog.begin(), catalog.end());                             // page 4
  const std::vector<Col> wide = {{0x04, 0, 0, 0, 4, 0x01 | 0x02, "k"},
                                 {0x0A, 1, 0, 0, 255, 0x02, "a"},
                                 {0x0A, 2, 1, 0, 255, 0x02, "b"},
                                 {0x0A, 3, 2, 0, 255, 0x02, "c"}};
  Bytes wt = Tdef(wide, (3u << 8) | 1, 2);
  file.insert(file.end(), wt.begin(), wt.end());                                       // page 5
  // Row 1: a 200, b 100, c 50 bytes: a at 5, b at 205, c at 305, end 355;
  // 362 bytes in all, one jump entry: entry 2 (c) is the first past 256.
  Bytes r1 = {4, 1, 0, 0, 0};
  for (const Bytes& v : {Filled(200, 'a'), Filled(100, 'b'), Filled(50, 'c')}) r1.insert(r1.end(), v.begin(), v.end());
  for (uint8_t b : {0x63, 0x31, 0xCD, 0x05, 0x02, 0x03, 0x0F}) r1.push_back(b);
  // Row 2: a 250, b 253, c empty: a at 5, b at 255, c and the end at 508;
  // 516 bytes, so two jump entries, the one for the block at 512 a dummy.
  Bytes r2 = {4, 2, 0, 0, 0};
  for (const Bytes& v : {Filled(250, 'a'), Filled(253, 'b')}) r2.insert(r2.end(), v.begin(), v.end());
  for (uint8_t b : {0xFC, 0xFC, 0xFF, 0x05, 0xFF, 0x02, 0x03, 0x0F}) r2.push_back(b);
  Bytes wd = DataPage(5, {r1, r2});
  file.insert(file.end(), wd.begin(), wd.end());                                       // page 6
  const std::vector<Col> numbers = {{0x04, 0, 0, 0, 4, 0x01 | 0x02, "n"},
                                    {0x07, 1, 0, 4, 8, 0x01 | 0x02, "d"},
                                    {0x01, 2, 0, 0, 0, 0x01, "y"}};
  Bytes nt = Tdef(numbers, (3u << 8) | 2, 2);
  file.insert(file.end(), nt.begin(), nt.end());                                       // page 7
  Bytes n1 = {3, 7, 0, 0, 0}, n2 = {3, 0, 0, 0, 0};
  double d = 2.5;
  n1.resize(13);
  std::memcpy(&n1[5], &d, 8);
  n1.push_back(0x07);  // n, d and y (Yes)
  n2.resize(13);
  n2.push_back(0x00);  // all null, y No
  Bytes nd = DataPage(7, {n1, n2});
  file.insert(file.end(), nd.begin(), nd.end());                                       // page 8
  const std::string path = TempPath("jet3-wide.mdb");
  WriteFile(path, file);
  return path;
}

}  // namespace

TEST(AccessdbReadJet3, RowsWithJumpTablesAndRowsWithoutVariableColumns) {
  const std::string path = BuildJet3FileWithWideRows();
  auto db = Database::open(path);
  auto cur = db->scan(db->table("Wide"));
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(cur->row()[0].integer, 1);
  EXPECT_EQ(cur->row()[1].text, std::string(200, 'a'));
  EXPECT_EQ(cur->row()[2].text, std::string(100, 'b'));
  EXPECT_EQ(cur->row()[3].text, std::string(50, 'c'));
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(cur->row()[1].text, std::string(250, 'a'));
  EXPECT_EQ(cur->row()[2].text, std::string(253, 'b'));
  EXPECT_TRUE(cur->row()[3].kind == ValueKind::Text && cur->row()[3].text.empty());
  EXPECT_FALSE(cur->next());

  auto num = db->scan(db->table("Numbers"));
  ASSERT_TRUE(num->next());
  EXPECT_EQ(num->row()[0].integer, 7);
  EXPECT_EQ(num->row()[1].real, 2.5);
  EXPECT_TRUE(num->row()[2].boolean);
  ASSERT_TRUE(num->next());
  EXPECT_TRUE(num->row()[0].isNull());
  EXPECT_TRUE(num->row()[1].isNull());
  EXPECT_FALSE(num->row()[2].boolean);
  EXPECT_FALSE(num->next());
}

TEST(AccessdbReadJet3, SyntheticAccess97DatabaseReads) {
  const std::string path = BuildJet3File();
  auto db = Database::open(path);
  EXPECT_EQ(db->format().version, JetVersion::Jet3);
  EXPECT_EQ(db->format().page_size, 2048u);
  EXPECT_EQ(db->format().code_page, 1251);
  auto rows = SchemaTables(*db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, "SYSTEM TABLE");
  EXPECT_EQ(rows[1].name, "Goods");
  EXPECT_EQ(rows[1].type, "TABLE");

  auto goods = db->table("goods");
  ASSERT_EQ(goods->columns.size(), 4u);
  EXPECT_EQ(goods->columns[1].name, "Title");
  auto cur = db->scan(goods);
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(cur->row()[0].integer, 7);
  EXPECT_EQ(cur->row()[1].text, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // "Привет"
  EXPECT_EQ(cur->row()[2].text, "memo text");
  EXPECT_TRUE(cur->row()[3].boolean);
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(cur->row()[0].integer, 8);
  EXPECT_TRUE(cur->row()[1].isNull());
  EXPECT_TRUE(cur->row()[2].isNull());
  EXPECT_FALSE(cur->row()[3].boolean);
  EXPECT_FALSE(cur->next());
  EXPECT_EQ(db->countRows(*goods), 2u);
}

TEST(AccessdbReadJet3, PasswordOfAJet3FileIsPlainCodePageText) {
  const std::string path = BuildJet3File();
  auto bytes = ReadFile(path);
  const char* pwd = "abc";
  for (size_t i = 0; i < 3; ++i)
    bytes[header::kPassword + i] = uint8_t(pwd[i] ^ HeaderMask()[header::kPassword - header::kMaskedOffset + i]);
  WriteFile(path, bytes);
  EXPECT_THROW(Database::open(path, {"abd"}), AccessError);
  EXPECT_NO_THROW(Database::open(path, {"abc"}));
}

// Text in a code page the engine has no single-byte table for would come
// out wrong; such a file is refused instead of being read as 1252.
TEST(AccessdbReadJet3, CodePageTheEngineCannotReadIsRefused) {
  for (uint16_t code_page : {uint16_t(932), uint16_t(9999)}) {
    const std::string path = BuildJet3File();
    auto bytes = ReadFile(path);
    const uint8_t* mask = &HeaderMask()[header::kCodePage - header::kMaskedOffset];
    bytes[header::kCodePage] = uint8_t((code_page & 0xFF) ^ mask[0]);
    bytes[header::kCodePage + 1] = uint8_t((code_page >> 8) ^ mask[1]);
    WriteFile(path, bytes);
    try {
      Database::open(path);
      ADD_FAILURE() << code_page;
    } catch (const AccessError& e) {
      EXPECT_NE(std::string(e.what()).find("code page " + std::to_string(code_page)), std::string::npos) << e.what();
    }
  }
}
