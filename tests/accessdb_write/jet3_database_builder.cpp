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
#include "accessdb/write/table_creator.h"
#include "accessdb/write/table_writer.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::testing {
namespace {

constexpr size_t kPage = 2048;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
void Add8(Bytes& b, uint8_t v) { b.push_back(v); }
void Add16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Add32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
uint32_t RowPointerBytes(uint32_t page, uint8_t row) { return (page << 8) | row; }

// Object ids and flags as Access gives them to the objects of a new file.
constexpr int32_t kRoot = 0x0F000000;
constexpr int32_t kTables = 0x0F000001, kDatabases = 0x0F000002, kRelationships = 0x0F000003;
constexpr int32_t kMSysDb = 0x10000000;
constexpr uint32_t kSystemFlag = 0x80000000u;
constexpr int32_t kFullAccess = 1048575;
const Bytes kAdmin = {0xA6, 0x33}, kAdmins = {0xA7, 0x33}, kUsers = {0xA7, 0x36};
constexpr double kCreated = 35796.5;  // 1998-01-01 12:00, Access 97's day

Bytes HeaderPage(uint16_t code_page, uint32_t database_key, const std::string& password) {
  Bytes h(kPage, 0);
  h[0] = 0x00;
  h[1] = 0x01;
  std::memcpy(&h[4], "Standard Jet DB", 15);
  h[header::kVersionOffset] = 0x00;  // Jet 3
  Put16(h, header::kSortOrderJet3, 0x409);
  Put16(h, header::kCodePage, code_page);
  Put32(h, header::kDatabaseKey, database_key);  // 0: pages stored as they are
  if (password.size() > 20) throw std::invalid_argument("an Access 97 password has at most 20 characters");
  std::memcpy(&h[header::kPassword], password.data(), password.size());  // ASCII in these tests
  for (size_t i = 0; i < header::kMaskedLengthJet3; ++i) h[header::kMaskedOffset + i] ^= HeaderMask()[i];
  return h;
}

// A data page holding `rows` (stored from the end of the page backwards).
Bytes DataPage(uint32_t owner, const std::vector<Bytes>& rows) {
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
  Put16(p, 2, uint16_t(kPage - 14 - used));
  return p;
}

// An inline usage map (type 0) starting at page 0 with `pages` marked.
Bytes UsageMapRow(std::initializer_list<uint32_t> pages) {
  Bytes r = {0x00};
  Add32(r, 0);
  Bytes bits(128, 0);
  for (uint32_t p : pages) bits[p / 8] |= uint8_t(1u << (p % 8));
  r.insert(r.end(), bits.begin(), bits.end());
  return r;
}

struct CatalogColumn {
  uint8_t type;
  uint16_t length;
  const char* name;
};

// MSysObjects as Access keeps it, in column-number order.
const std::vector<CatalogColumn>& CatalogColumns() {
  static const std::vector<CatalogColumn> c = {
      {0x04, 4, "Id"},           {0x04, 4, "ParentId"},     {0x0A, 255, "Name"},     {0x03, 2, "Type"},
      {0x08, 8, "DateCreate"},   {0x08, 8, "DateUpdate"},   {0x09, 255, "Owner"},    {0x04, 4, "Flags"},
      {0x0C, 0, "Database"},     {0x0C, 0, "Connect"},      {0x0A, 255, "ForeignName"},
      {0x09, 255, "RmtInfoShort"}, {0x0B, 0, "RmtInfoLong"}, {0x0B, 0, "Lv"},       {0x0B, 0, "LvProp"},
      {0x0B, 0, "LvModule"},     {0x0B, 0, "LvExtra"}};
  return c;
}

bool IsVariableType(uint8_t t) { return t == 0x09 || t == 0x0A || t == 0x0B || t == 0x0C; }

// MSysObjects' definition (Jet 3 layout): header, real-index counts, 18-byte
// column entries (type, number, variable index, number, 2 unknown bytes,
// sort order, code page, flags, fixed offset, length), names, two real indexes (Id; ParentId + Name), their
// logical entries and names.
Bytes CatalogTdef(uint16_t code_page) {
  const auto& cols = CatalogColumns();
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
  Add32(b, 2);                        // logical indexes
  Add32(b, 2);                        // real indexes
  Add32(b, RowPointerBytes(3, 0));    // owned pages
  Add32(b, RowPointerBytes(3, 1));    // pages with free space
  for (int i = 0; i < 2; ++i) {
    Add32(b, 0);
    Add32(b, 0);                      // entries
  }
  uint16_t fixed = 0, var = 0;
  for (size_t i = 0; i < cols.size(); ++i) {
    const auto& c = cols[i];
    const bool variable = IsVariableType(c.type);
    Add8(b, c.type);
    Add16(b, uint16_t(i));
    Add16(b, variable ? var : 0);
    Add16(b, uint16_t(i));
    Add16(b, 0);
    const bool text = c.type == 0x0A || c.type == 0x0C;
    Add16(b, text ? 0x409 : 0);
    Add16(b, text ? code_page : 0);
    Add8(b, uint8_t(0x02 | (variable ? 0 : 0x01)));
    Add16(b, variable ? 0 : fixed);
    Add16(b, c.length);
    if (variable) ++var;
    else fixed = uint16_t(fixed + c.length);
  }
  for (const auto& c : cols) {
    Add8(b, uint8_t(std::strlen(c.name)));
    b.insert(b.end(), c.name, c.name + std::strlen(c.name));
  }
  auto realIndex = [&](std::initializer_list<uint16_t> columns, uint8_t row, uint32_t root) {
    size_t n = 0;
    for (uint16_t c : columns) {
      Add16(b, c);
      Add8(b, 0x01);  // ascending
      ++n;
    }
    for (; n < 10; ++n) {
      Add16(b, 0xFFFF);
      Add8(b, 0x00);
    }
    Add32(b, RowPointerBytes(3, row));  // index usage map
    Add32(b, root);
    Add8(b, 0x01);                      // unique
  };
  realIndex({0}, 2, 4);
  realIndex({1, 2}, 3, 5);
  auto logicalIndex = [&](uint32_t number, uint8_t type) {
    Add32(b, number);
    Add32(b, number);      // its real index
    Add8(b, 0);
    Add32(b, 0xFFFFFFFFu); // not a foreign key
    Add32(b, 0);
    Add8(b, 0);
    Add8(b, 0);
    Add8(b, type);
  };
  logicalIndex(0, 0x01);  // primary key
  logicalIndex(1, 0x00);
  for (const char* name : {"Id", "ParentIdName"}) {
    Add8(b, uint8_t(std::strlen(name)));
    b.insert(b.end(), name, name + std::strlen(name));
  }
  Add16(b, 0xFFFF);
  Put32(b, 8, uint32_t(b.size()));
  if (b.size() > kPage) throw std::logic_error("catalog definition does not fit");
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
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + st[i] + key[i % 4]) & 0xFF;
    std::swap(st[i], st[j]);
  }
  for (size_t n = 0, i = 0, j = 0; n < kPage; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + st[i]) & 0xFF;
    std::swap(st[i], st[j]);
    page[n] ^= st[(st[i] + st[j]) & 0xFF];
  }
}

Bytes EmptyIndexRoot(uint32_t number) {
  FormatInfo f;
  f.version = JetVersion::Jet3;
  f.page_size = kPage;
  IndexPage page;
  page.number = number;
  page.leaf = true;
  page.tdef_page = 2;
  Bytes out(kPage, 0);
  EncodeIndexPage(page, IndexPageLayout::forFormat(f), out.data());
  return out;
}

write::NewColumn Column(const char* name, ColumnType type, uint16_t length = 0, bool required = false) {
  write::NewColumn c;
  c.name = name;
  c.type = type;
  c.length = length;
  c.required = required;
  return c;
}

void MarkSystem(Pager& pager, uint32_t tdef) { pager.pageForWrite(tdef)[20] = 0x53; }

}  // namespace

void BuildAccess97Database(const std::string& path, uint16_t code_page, uint32_t database_key,
                           const std::string& password) {
  {
    Bytes file = HeaderPage(code_page, database_key, password);
    Bytes global(kPage - 14 - 2, 0);  // start page 0, no page marked free
    Bytes p1 = DataPage(0, {global});
    Bytes p3 = DataPage(0, {UsageMapRow({}), UsageMapRow({}), UsageMapRow({4}), UsageMapRow({5})});
    for (const Bytes* p : {&p1}) file.insert(file.end(), p->begin(), p->end());
    Bytes tdef = CatalogTdef(code_page);
    file.insert(file.end(), tdef.begin(), tdef.end());
    file.insert(file.end(), p3.begin(), p3.end());
    for (uint32_t root : {4u, 5u}) {
      Bytes r = EmptyIndexRoot(root);
      file.insert(file.end(), r.begin(), r.end());
    }
    if (database_key != 0)
      for (uint32_t n = 1; n * kPage < file.size(); ++n) EncodePage(&file[n * kPage], n, database_key);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }

  auto pager = Pager::open(path, OpenMode::ReadWrite);
  const FormatInfo format = OpenFormat(*pager, password);
  write::PageAllocator alloc(*pager, format);
  IndexMaintainer indexes(format, *pager, alloc);
  pager->begin();
  write::TextCollation collation;
  const uint32_t aces = write::WriteTableDefinition(
      alloc,
      {Column("ObjectId", ColumnType::Long, 4), Column("SID", ColumnType::Binary, 255),
       Column("ACM", ColumnType::Long, 4), Column("FInheritable", ColumnType::Boolean, 1, true)},
      collation);
  const uint32_t queries = write::WriteTableDefinition(
      alloc,
      {Column("ObjectId", ColumnType::Long, 4), Column("Attribute", ColumnType::Byte, 1),
       Column("Order", ColumnType::Binary, 255), Column("Name1", ColumnType::Text, 255),
       Column("Name2", ColumnType::Text, 255), Column("Expression", ColumnType::Memo),
       Column("Flag", ColumnType::Integer, 2), Column("LvExtra", ColumnType::Long, 4)},
      collation);
  const uint32_t relationships = write::WriteTableDefinition(
      alloc,
      {Column("szRelationship", ColumnType::Text, 255), Column("grbit", ColumnType::Long, 4),
       Column("ccolumn", ColumnType::Long, 4), Column("icolumn", ColumnType::Long, 4),
       Column("szObject", ColumnType::Text, 255), Column("szColumn", ColumnType::Text, 255),
       Column("szReferencedObject", ColumnType::Text, 255), Column("szReferencedColumn", ColumnType::Text, 255)},
      collation);
  for (uint32_t t : {aces, queries, relationships}) MarkSystem(*pager, t);

  auto objects = ReadTableDef(*pager, format, 2, "MSysObjects");
  {
    write::TableWriter writer(alloc, objects, &indexes);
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
    add(2, kTables, "MSysObjects", object_type::kTable, kSystemFlag);
    add(int32_t(aces), kTables, "MSysACEs", object_type::kTable, kSystemFlag);
    add(int32_t(queries), kTables, "MSysQueries", object_type::kTable, kSystemFlag);
    add(int32_t(relationships), kTables, "MSysRelationships", object_type::kTable, kSystemFlag);
    int32_t next = int32_t(0x80000000u);
    for (const char* container : {"Forms", "Modules", "Reports", "Scripts", "SysRel"})
      add(next++, kRoot, container, object_type::kContainer, 0);
    writer.finish();
  }
  {
    auto ace_def = ReadTableDef(*pager, format, aces, "MSysACEs");
    write::TableWriter writer(alloc, ace_def, &indexes);
    auto grant = [&](int32_t object, const Bytes& sid, bool inheritable) {
      std::vector<Value> row(ace_def->columns.size());
      row[0].setInt(object);
      row[1].setBytes() = sid;
      row[2].setInt(kFullAccess);
      row[3].setBool(inheritable);
      writer.insert(row);
    };
    for (const Bytes* sid : {&kAdmin, &kAdmins, &kUsers}) grant(kTables, *sid, true);
    for (int32_t object : {kDatabases, kRelationships, kMSysDb}) grant(object, kAdmins, false);
    for (uint32_t table : {2u, aces, queries, relationships}) grant(int32_t(table), kAdmins, false);
    writer.finish();
  }
  indexes.flush();
  pager->commit();
}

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
      auto pages = write::UsageMapPages(alloc, objects->owned_pages, nullptr);
      TableScanCursor cur(*pager, format, objects, pages);
      while (cur.next()) rows.push_back(cur.row());
      return rows;
    }();
    for (const auto& r : db_rows) {
      if (r[2].text == "MSysQueries") queries_page = uint32_t(r[0].integer);
      if (r[2].text == "MSysACEs") aces_page = uint32_t(r[0].integer);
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
    uint8_t order = 0;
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
