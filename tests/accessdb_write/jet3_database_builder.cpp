// Test helper: a new Access 97 database (see jet3_database_builder.h).
#include "jet3_database_builder.h"

#include <cstring>
#include <utility>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "accessdb/file/pager.h"
#include "accessdb/format/header.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/index/index_page.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/value.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_writer.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::testing {
namespace {

// Jet 3's page size: every page built here is exactly this long, and page n starts at byte n *
// kPage of the file, which the page-plan check in BuildAccess97Database relies on.
constexpr size_t kPage = 2048;
using Bytes = std::vector<uint8_t>;

// Put16 and Put32 overwrite bytes of a buffer already sized to hold them, low byte first; the Add
// helpers below append instead, for records whose length is only known once they are complete.
void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
void Add8(Bytes& b, uint8_t v) { b.push_back(v); }
void Add16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Add32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
// Packs a row pointer as the page number shifted left 8 bits with the row number in the low byte,
// so the page must fit in 24 bits; page 7, row 2 gives 0x702.
uint32_t RowPointerBytes(uint32_t page, uint8_t row) { return (page << 8) | row; }

// Object ids and flags as Access gives them to the objects of a new file.
constexpr int32_t kRoot = 0x0F000000;
// Ids of the three top-level containers, each a child of kRoot; the tests read them back as
// decimals, kTables being 251658241.
constexpr int32_t kTables = 0x0F000001, kDatabases = 0x0F000002, kRelationships = 0x0F000003;
constexpr int32_t kMSysDb = 0x10000000;
// Written to the Flags column of the built-in catalog rows; the five further containers added in
// BuildAccess97Database get 0 instead.
constexpr uint32_t kSystemFlag = 0x80000000u;
// The ACM value every access-right row built here receives.
constexpr int32_t kFullAccess = 1048575;
// Security ids written as raw bytes: kAdmin as the Owner of every catalog row, and all three as
// SIDs in MSysACEs.
const Bytes kAdmin = {0xA6, 0x33}, kAdmins = {0xA7, 0x33}, kUsers = {0xA7, 0x36};
constexpr double kCreated = 35796.5;  // 1998-01-01 12:00, Access 97's day

// Builds page 0: signature and format fields, the code page and database key, then the password,
// and last the header mask.
Bytes HeaderPage(uint16_t code_page, uint32_t database_key, const std::string& password) {
  Bytes h(kPage, 0);
  h[0] = 0x00;
  h[1] = 0x01;
  std::memcpy(&h[4], "Standard Jet DB", 15);
  h[header::kVersionOffset] = 0x00;  // Jet 3
  Put16(h, header::kSortOrderJet3, 0x409);
  Put16(h, header::kCodePage, code_page);
  Put32(h, header::kDatabaseKey, database_key);  // 0: pages stored as they are
  // Checked before the copy below, so a longer password throws instead of spilling past its
  // 20-byte field.
  if (password.size() > 20) throw std::invalid_argument("an Access 97 password has at most 20 characters");
  std::memcpy(&h[header::kPassword], password.data(), password.size());  // ASCII in these tests
  // Runs last, so every byte of the masked range, whatever was written into it above, is stored
  // XORed with the mask; reading applies the same XOR, as ReadPage0 in the tests does.
  for (size_t i = 0; i < header::kMaskedLengthJet3; ++i) h[header::kMaskedOffset + i] ^= HeaderMask()[i];
  return h;
}

// A data page holding `rows` (stored from the end of the page backwards).
Bytes DataPage(uint32_t owner, const std::vector<Bytes>& rows) {
  // Rows are placed from the page end downwards in the order given, and entry i of the offset
  // table at byte 10 records where row i starts; the caller must keep all rows plus 2 bytes each
  // within the 2034 bytes after the 14-byte header.
  Bytes p(kPage, 0);
  p[0] = 0x01;
  p[1] = 0x01;
  Put32(p, 4, owner);
  Put16(p, 8, uint16_t(rows.size()));
  size_t end = kPage, used = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].size();
    std::memcpy(&p[end], rows[i].data(), rows[i].size());
    Put16(p, 10 + 2 * i, uint16_t(end));
    used += rows[i].size() + 2;
  }
  // Free space is what remains after the 14-byte header, the rows and their 2-byte offsets; page
  // 1's single 2032-byte global row uses 2034 bytes, leaving 0.
  Put16(p, 2, uint16_t(kPage - 14 - used));
  return p;
}

// An inline usage map (type 0) starting at page 0 with `pages` marked.
Bytes UsageMapRow(std::initializer_list<uint32_t> pages) {
  // A 133-byte row: the map type byte, the 4-byte first page (0) and a 128-byte bitmap covering
  // pages 0 to 1023.
  Bytes r = {0x00};
  Add32(r, 0);
  Bytes bits(128, 0);
  // Page p sets bit p % 8 of byte p / 8; page 17 sets bit 1 of byte 2.
  for (uint32_t p : pages) bits[p / 8] |= uint8_t(1u << (p % 8));
  r.insert(r.end(), bits.begin(), bits.end());
  return r;
}

// A column of a built-in table: its type code, its declared length (0 for the long types and for
// type 0x01) and its name.
struct SystemColumn {
  uint8_t type;
  uint16_t length;
  const char* name;
};

struct SystemIndex {
  const char* name;
  std::vector<uint16_t> columns;  // column numbers, all ascending
  uint8_t flags;                  // 0x01 unique, 0x02 ignore nulls, 0x08 required (0x80 as Access sets it)
  uint8_t logical_type;           // 0x01 primary key
  uint32_t real_index;            // the real index behind this logical one
};

// A built-in table: its name, the page its definition is written to (also its object id in
// MSysObjects), its columns in column-number order and its indexes.
struct SystemTable {
  const char* name;
  uint32_t tdef_page;
  std::vector<SystemColumn> columns;
  std::vector<SystemIndex> indexes;  // logical order; real index i is the one whose real_index is i
};

// The four variable-length types are stored in a row's variable part and get a variable-column
// index in the definition; the two long types among them also get a pair of usage maps each.
bool IsVariableType(uint8_t t) { return t == 0x09 || t == 0x0A || t == 0x0B || t == 0x0C; }
bool IsLongType(uint8_t t) { return t == 0x0B || t == 0x0C; }

// The system tables of a new file, as Access keeps them (column order,
// indexes and their flags as a new Access database has them), each at the
// page that is also its object id.
const std::vector<SystemTable>& SystemTables() {
  // Built once on first call; entry order matters, since BuildAccess97Database writes the
  // definitions one after another from page 2, so entry i must carry tdef_page 2 + i.
  static const std::vector<SystemTable> t = {
      {"MSysObjects", 2,
       {{0x04, 4, "Id"}, {0x04, 4, "ParentId"}, {0x0A, 255, "Name"}, {0x03, 2, "Type"},
        {0x08, 8, "DateCreate"}, {0x08, 8, "DateUpdate"}, {0x09, 255, "Owner"}, {0x04, 4, "Flags"},
        {0x0C, 0, "Database"}, {0x0C, 0, "Connect"}, {0x0A, 255, "ForeignName"}, {0x09, 255, "RmtInfoShort"},
        {0x0B, 0, "RmtInfoLong"}, {0x0B, 0, "Lv"}, {0x0B, 0, "LvProp"}, {0x0B, 0, "LvModule"},
        {0x0B, 0, "LvExtra"}},
       {{"Id", {0}, 0x81, 0x01, 1}, {"ParentIdName", {1, 2}, 0x81, 0x00, 0}}},
      {"MSysACEs", 3,
       {{0x04, 4, "ObjectId"}, {0x09, 255, "SID"}, {0x04, 4, "ACM"}, {0x01, 0, "FInheritable"}},
       {{"ObjectId", {0}, 0x88, 0x00, 0}}},
      {"MSysQueries", 4,
       {{0x04, 4, "ObjectId"}, {0x02, 1, "Attribute"}, {0x09, 255, "Order"}, {0x0A, 255, "Name1"},
        {0x0A, 255, "Name2"}, {0x0C, 0, "Expression"}, {0x03, 2, "Flag"}, {0x04, 4, "LvExtra"}},
       {{"ObjectIdAttribute", {0, 1, 2}, 0x81, 0x01, 0}}},
      {"MSysRelationships", 5,
       {{0x0A, 255, "szRelationship"}, {0x04, 4, "grbit"}, {0x04, 4, "ccolumn"}, {0x04, 4, "icolumn"},
        {0x0A, 255, "szObject"}, {0x0A, 255, "szColumn"}, {0x0A, 255, "szReferencedObject"},
        {0x0A, 255, "szReferencedColumn"}},
       {{"szObject", {4}, 0x82, 0x00, 1}, {"szReferencedObject", {6}, 0x82, 0x00, 2},
        {"szRelationship", {0}, 0x82, 0x00, 0}}},
  };
  return t;
}

// Where the first pages' pieces go: usage-map rows (15 of Jet 3's 133-byte
// inline maps fill a 2 KB page) from page 6 on, then one empty root page per
// real index.
struct PagePlan {
  // Counts rows handed out across all map pages, in the order SystemTdef asks for them.
  uint32_t next_map_row = 0;
  // Set by the caller to the first page after the map pages before any definition is built; each
  // real index takes the next one.
  uint32_t next_root = 0;
  // Rows grouped by map page, 15 to a page, appended to the file in this order from page 6.
  std::vector<std::vector<Bytes>> map_rows;  // per usage-map page
  // Kept in the order roots were assigned, which is also the order BuildAccess97Database appends
  // their pages.
  std::vector<std::pair<uint32_t, uint32_t>> roots;  // root page, owning TDEF

  static constexpr uint32_t kFirstMapPage = 6;
  static constexpr uint32_t kRowsPerMapPage = 15;

  // Hands out the next inline-map row: row n lands on page 6 + n / 15 as row n % 15, so row 17
  // gives page 7, row 2, returned as 0x702. Rows arrive in order, so a new page vector is only
  // needed when n reaches a multiple of 15.
  uint32_t addMap(std::initializer_list<uint32_t> pages) {
    uint32_t row = next_map_row++;
    if (row / kRowsPerMapPage >= map_rows.size()) map_rows.emplace_back();
    map_rows[row / kRowsPerMapPage].push_back(UsageMapRow(pages));
    return RowPointerBytes(kFirstMapPage + row / kRowsPerMapPage, uint8_t(row % kRowsPerMapPage));
  }
};

// Must count exactly the addMap calls SystemTdef makes: two per table, one per index and two per
// long-value column. For the tables here that is 18 + 3 + 5 + 5 = 31 rows, filling three map pages
// (6 to 8).
uint32_t CountMapRows() {
  uint32_t n = 0;
  for (const auto& t : SystemTables()) {
    n += 2 + uint32_t(t.indexes.size());
    for (const auto& c : t.columns) n += IsLongType(c.type) ? 2 : 0;
  }
  return n;
}

// One system table's definition (Jet 3 layout): header, real-index counts,
// 18-byte column entries (type, number, variable index, number, 2 unknown
// bytes, sort order, code page, flags, fixed offset, length), names, real
// indexes (10 column slots, usage map, root page, flags), logical indexes
// and their names, then the two usage maps of each long-value column.
Bytes SystemTdef(const SystemTable& t, uint16_t code_page, PagePlan& plan) {
  // The definition grows in one buffer; its length field is patched at the end, and every addMap
  // call and root assignment happens in the order CountMapRows and the page layout assume.
  const auto& cols = t.columns;
  uint16_t vars = 0;
  for (const auto& c : cols) vars += IsVariableType(c.type) ? 1 : 0;
  Bytes b = {0x02, 0x01, 'V', 'C'};
  Add32(b, 0);                        // next page
  Add32(b, 0);                        // length, below
  Add32(b, 0);                        // rows
  Add32(b, 0);                        // AutoNumber
  Add8(b, 0x53);                      // system table
  Add16(b, uint16_t(cols.size()));
  Add16(b, vars);
  Add16(b, uint16_t(cols.size()));
  Add32(b, uint32_t(t.indexes.size()));  // logical indexes
  Add32(b, uint32_t(t.indexes.size()));  // real indexes (one each here)
  // A table's two maps are requested before its index and long-value maps, matching the row order
  // CountMapRows relies on.
  Add32(b, plan.addMap({}));          // owned pages
  Add32(b, plan.addMap({}));          // pages with free space
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    Add32(b, 0);
    Add32(b, 0);                      // entries
  }
  // Running positions: fixed is the byte offset in the fixed part, var the number of variable
  // columns seen so far.
  uint16_t fixed = 0, var = 0;
  for (size_t i = 0; i < cols.size(); ++i) {
    const auto& c = cols[i];
    const bool variable = IsVariableType(c.type);
    Add8(b, c.type);
    Add16(b, uint16_t(i));
    // Position among the variable columns only: in MSysObjects Name is 0, Owner 1 and Database 2.
    Add16(b, variable ? var : 0);
    Add16(b, uint16_t(i));
    Add16(b, 0);
    const bool text = c.type == 0x0A || c.type == 0x0C;
    Add16(b, text ? 0x409 : 0);
    Add16(b, text ? code_page : 0);
    // Fixed columns get bit 0x01 and all but type 0x01 get 0x02: Id gives 0x03, Name 0x02 and
    // MSysACEs' FInheritable 0x01.
    Add8(b, uint8_t((c.type == 0x01 ? 0 : 0x02) | (variable ? 0 : 0x01)));
    // Type 0x01 columns take no room in the fixed part and have length 0, so MSysObjects' fixed
    // columns land at Id 0, ParentId 4, Type 8, DateCreate 10, DateUpdate 18 and Flags 26.
    Add16(b, variable || c.type == 0x01 ? 0 : fixed);
    Add16(b, c.length);
    if (variable) ++var;
    else fixed = uint16_t(fixed + c.length);
  }
  // Names are written with a one-byte length and no terminator.
  for (const auto& c : cols) {
    Add8(b, uint8_t(std::strlen(c.name)));
    b.insert(b.end(), c.name, c.name + std::strlen(c.name));
  }
  // Real indexes are written in real-index order, found by searching the logical list; in
  // MSysRelationships real index 0 is szRelationship, the last logical entry.
  for (uint32_t real = 0; real < t.indexes.size(); ++real) {
    const SystemIndex* x = nullptr;
    for (const auto& candidate : t.indexes)
      if (candidate.real_index == real) x = &candidate;
    size_t n = 0;
    // Each real index has ten column slots; unused ones hold 0xFFFF with flag 0.
    for (uint16_t c : x->columns) {
      Add16(b, c);
      Add8(b, 0x01);  // ascending
      ++n;
    }
    for (; n < 10; ++n) {
      Add16(b, 0xFFFF);
      Add8(b, 0x00);
    }
    // Root pages go out consecutively across all tables in the order written here: MSysObjects'
    // two take 9 and 10, MSysACEs 11, MSysQueries 12 and MSysRelationships 13 to 15.
    const uint32_t root = plan.next_root++;
    plan.roots.push_back({root, t.tdef_page});
    // The index's own usage map marks just its root page.
    Add32(b, plan.addMap({root}));  // the index's usage map
    Add32(b, root);
    Add8(b, x->flags);
  }
  // Logical entries in logical order, each pointing at its real index.
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    Add32(b, uint32_t(i));
    Add32(b, t.indexes[i].real_index);
    Add8(b, 0);
    Add32(b, 0xFFFFFFFFu);  // not a foreign key
    Add32(b, 0);
    Add8(b, 0);
    Add8(b, 0);
    Add8(b, t.indexes[i].logical_type);
  }
  for (const auto& x : t.indexes) {
    Add8(b, uint8_t(std::strlen(x.name)));
    b.insert(b.end(), x.name, x.name + std::strlen(x.name));
  }
  // Each long-value column adds its column number and two more usage maps.
  for (size_t i = 0; i < cols.size(); ++i) {
    if (!IsLongType(cols[i].type)) continue;
    Add16(b, uint16_t(i));
    Add32(b, plan.addMap({}));
    Add32(b, plan.addMap({}));
  }
  Add16(b, 0xFFFF);
  // Patches the length at byte 8 now that the whole definition, the closing 0xFFFF included, is
  // known.
  Put32(b, 8, uint32_t(b.size()));
  // Each definition must fit one page: the next-page field stays 0 and the file gets exactly one
  // page per table.
  if (b.size() > kPage) throw std::logic_error(std::string(t.name) + ": definition does not fit");
  b.resize(kPage, 0);
  return b;
}

// RC4 over one page with the key (database key XOR page number), written
// out here rather than borrowed from the engine.
void EncodePage(uint8_t* page, uint32_t number, uint32_t database_key) {
  uint32_t k = database_key ^ number;
  const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
  uint8_t st[256];
  for (int i = 0; i < 256; ++i) st[i] = uint8_t(i);
  // Key schedule: the 4-byte key repeats over the 256 state bytes.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + st[i] + key[i % 4]) & 0xFF;
    std::swap(st[i], st[j]);
  }
  // The keystream is XORed over all 2048 bytes of the page.
  for (size_t n = 0, i = 0, j = 0; n < kPage; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + st[i]) & 0xFF;
    std::swap(st[i], st[j]);
    page[n] ^= st[(st[i] + st[j]) & 0xFF];
  }
}

// A leaf page with no entries, owned by the table defined at tdef_page; the format carries only
// the version and page size.
Bytes EmptyIndexRoot(uint32_t number, uint32_t tdef_page) {
  FormatInfo f;
  f.version = JetVersion::Jet3;
  f.page_size = kPage;
  IndexPage page;
  page.number = number;
  page.leaf = true;
  page.tdef_page = tdef_page;
  Bytes out(kPage, 0);
  EncodeIndexPage(page, IndexPageLayout::forFormat(f), out.data());
  return out;
}

}  // namespace

void BuildAccess97Database(const std::string& path, uint16_t code_page, uint32_t database_key,
                           const std::string& password) {
  {
    // The inner block closes the output stream, flushing the file, before the pager reopens it
    // below.
    PagePlan plan;
    // Ceiling division: 31 rows need three pages, so the first root page is 9.
    const uint32_t map_pages = (CountMapRows() + PagePlan::kRowsPerMapPage - 1) / PagePlan::kRowsPerMapPage;
    plan.next_root = PagePlan::kFirstMapPage + map_pages;
    std::vector<Bytes> tdefs;
    // Definitions are built in table order, so map rows and root pages are handed out in the same
    // order the pages are appended below.
    for (const auto& t : SystemTables()) tdefs.push_back(SystemTdef(t, code_page, plan));

    Bytes file = HeaderPage(code_page, database_key, password);
    Bytes global(kPage - 14 - 2, 0);  // start page 0, no page marked free
    Bytes p1 = DataPage(0, {global});
    file.insert(file.end(), p1.begin(), p1.end());
    // Page 2 + i holds definition i, matching each table's tdef_page.
    for (const Bytes& t : tdefs) file.insert(file.end(), t.begin(), t.end());
    for (const auto& rows : plan.map_rows) {
      Bytes p = DataPage(0, rows);
      file.insert(file.end(), p.begin(), p.end());
    }
    for (const auto& [root, owner] : plan.roots) {
      // Each root page must land at the page number its definition and usage map already name; a
      // disagreement between CountMapRows and SystemTdef shows up here.
      if (file.size() != size_t(root) * kPage) throw std::logic_error("page plan out of step");
      Bytes r = EmptyIndexRoot(root, owner);
      file.insert(file.end(), r.begin(), r.end());
    }
    // Page 0 stays plain; each later page is encoded with its own page number in the key.
    if (database_key != 0)
      for (uint32_t n = 1; n * kPage < file.size(); ++n) EncodePage(&file[n * kPage], n, database_key);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A failed open and a failed write both leave the stream failed, so one check covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
  }

  // The rows go in through the write layer, which keeps every index.
  auto pager = Pager::open(path, OpenMode::ReadWrite);
  // Reads the header just written, so the password must match the one given to HeaderPage.
  const FormatInfo format = OpenFormat(*pager, password);
  write::PageAllocator alloc(*pager, format);
  IndexMaintainer indexes(format, *pager, alloc);
  // Everything up to commit forms one journal statement.
  pager->begin();
  auto objects = ReadTableDef(*pager, format, 2, "MSysObjects");
  {
    write::TableWriter writer(alloc, objects, &indexes);
    // Sets only the first eight columns; the rest stay null. Every row is owned by kAdmin and
    // dated kCreated.
    auto add = [&](int32_t id, int32_t parent, const char* name, int16_t type, uint32_t flags) {
      std::vector<Value> row(objects->columns.size());
      row[0].setInt(id);
      row[1].setInt(parent);
      row[2].setText() = name;
      row[3].setInt(type);
      row[4].setDate(kCreated);
      row[5].setDate(kCreated);
      row[6].setBytes() = kAdmin;
      row[7].setInt(int32_t(flags));
      writer.insert(row);
    };
    add(kTables, kRoot, "Tables", object_type::kContainer, kSystemFlag);
    add(kDatabases, kRoot, "Databases", object_type::kContainer, kSystemFlag);
    add(kRelationships, kRoot, "Relationships", object_type::kContainer, kSystemFlag);
    add(kMSysDb, kDatabases, "MSysDb", object_type::kDatabase, kSystemFlag);
    for (const auto& t : SystemTables())
      add(int32_t(t.tdef_page), kTables, t.name, object_type::kTable, kSystemFlag);
    // The five remaining containers take consecutive ids counting up from 0x80000000, a negative
    // int32, with Flags 0.
    int32_t next = int32_t(0x80000000u);
    for (const char* container : {"Forms", "Modules", "Reports", "Scripts", "SysRel"})
      add(next++, kRoot, container, object_type::kContainer, 0);
    // Each writer is finished before the next one starts on another table.
    writer.finish();
  }
  {
    auto ace_def = ReadTableDef(*pager, format, 3, "MSysACEs");
    write::TableWriter writer(alloc, ace_def, &indexes);
    auto grant = [&](int32_t object, const Bytes& sid, bool inheritable) {
      std::vector<Value> row(ace_def->columns.size());
      row[0].setInt(object);
      row[1].setBytes() = sid;
      row[2].setInt(kFullAccess);
      row[3].setBool(inheritable);
      writer.insert(row);
    };
    // Tables is the one object whose rights, for all three accounts, are inheritable; the others
    // get Admins only.
    for (const Bytes* sid : {&kAdmin, &kAdmins, &kUsers}) grant(kTables, *sid, true);
    for (int32_t object : {kDatabases, kRelationships, kMSysDb}) grant(object, kAdmins, false);
    for (const auto& t : SystemTables()) grant(int32_t(t.tdef_page), kAdmins, false);
    writer.finish();
  }
  // Index changes are flushed before commit so they land in the same journal statement as the
  // rows.
  indexes.flush();
  pager->commit();
}

// Adds a query in three writes: its catalog row, its six MSysQueries rows and one access-right
// row, all in one journal statement.
void AddAccess97SelectQuery(const std::string& path, const std::string& name, const std::string& table,
                            const std::string& password) {
  auto pager = Pager::open(path, OpenMode::ReadWrite);
  const FormatInfo format = OpenFormat(*pager, password);
  write::PageAllocator alloc(*pager, format);
  IndexMaintainer indexes(format, *pager, alloc);
  pager->begin();
  auto objects = ReadTableDef(*pager, format, 2, "MSysObjects");
  // The catalog rows give the system tables' pages and a free id.
  uint32_t queries_page = 0, aces_page = 0;
  int32_t id = 0x100;
  {
    auto db_rows = [&] {
      std::vector<std::vector<Value>> rows;
      // MSysObjects' data pages come from its owned-pages usage map, and every row is read before
      // any is written.
      auto pages = write::UsageMapPages(alloc, objects->owned_pages, nullptr);
      TableScanCursor cur(*pager, format, objects, pages);
      while (cur.next()) rows.push_back(cur.row());
      return rows;
    }();
    for (const auto& r : db_rows) {
      if (r[2].text == "MSysQueries") queries_page = uint32_t(r[0].integer);
      if (r[2].text == "MSysACEs") aces_page = uint32_t(r[0].integer);
      // The new id is one past the largest id at or above 0x100 and below the container ids; since
      // id only grows, row order does not matter. With 0x100 and 0x101 present, the next query
      // gets 0x102.
      if (r[0].integer >= id && r[0].integer < 0x0F000000) id = int32_t(r[0].integer) + 1;
    }
  }
  {
    write::TableWriter writer(alloc, objects, &indexes);
    std::vector<Value> row(objects->columns.size());
    row[0].setInt(id);
    row[1].setInt(kTables);
    row[2].setText() = name;
    row[3].setInt(object_type::kQuery);
    row[4].setDate(kCreated);
    row[5].setDate(kCreated);
    row[6].setBytes() = kAdmin;
    row[7].setInt(0);  // a select query
    writer.insert(row);
    writer.finish();
  }
  {
    auto def = ReadTableDef(*pager, format, queries_page, "MSysQueries");
    write::TableWriter writer(alloc, def, &indexes);
    // The Order value's last byte counts the rows 0 to 5 in the order they are added.
    uint8_t order = 0;
    // A null name1 or expression, or an empty flag, leaves that column null.
    auto add = [&](int attribute, std::optional<int> flag, const char* name1, const char* expression) {
      std::vector<Value> row(def->columns.size());
      row[0].setInt(id);
      row[1].setInt(attribute);
      row[2].setBytes() = {0, 0, 0, 0, 0, 0, 0, order++};
      if (name1) row[3].setText() = name1;
      if (expression) row[5].setText() = expression;
      if (flag) row[6].setInt(*flag);
      writer.insert(row);
    };
    add(0, std::nullopt, nullptr, nullptr);
    add(1, 1, nullptr, nullptr);         // a select query
    add(3, 0, nullptr, nullptr);         // no DISTINCT, TOP, ...
    // The source table's name is this row's only value, in Name1.
    add(5, std::nullopt, table.c_str(), nullptr);
    add(6, std::nullopt, nullptr, "*");
    add(255, std::nullopt, nullptr, nullptr);
    writer.finish();
  }
  {
    auto def = ReadTableDef(*pager, format, aces_page, "MSysACEs");
    write::TableWriter writer(alloc, def, &indexes);
    std::vector<Value> row(def->columns.size());
    row[0].setInt(id);
    row[1].setBytes() = kAdmin;
    row[2].setInt(kFullAccess);
    row[3].setBool(false);
    writer.insert(row);
    writer.finish();
  }
  indexes.flush();
  pager->commit();
}

}  // namespace accessdb::testing
