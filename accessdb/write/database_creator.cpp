// Layer: tables and catalog, write side (see database_creator.h).
#include "accessdb/write/database_creator.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/header.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/index/index_page.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/value.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_writer.h"

namespace accessdb::write {
namespace {

constexpr uint32_t kPage = 4096;
using Bytes = std::vector<uint8_t>;

void Add8(Bytes& b, uint8_t v) { b.push_back(v); }
void Add16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Add32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
void AddName(Bytes& b, const char* name) {
  Add16(b, uint16_t(2 * std::strlen(name)));
  for (const char* c = name; *c; ++c) Add16(b, uint8_t(*c));  // system names are ASCII
}

// Object ids and flags as Jet gives them to the objects of a new file.
constexpr int32_t kRoot = 0x0F000000;
constexpr int32_t kTables = 0x0F000001, kDatabases = 0x0F000002, kRelationships = 0x0F000003;
constexpr int32_t kMSysDb = 0x10000000;
constexpr int32_t kFullAccess = 1048575;  // dbSecFullAccess
const Bytes kAdmin = {0xA6, 0x33}, kAdmins = {0xA7, 0x33}, kUsers = {0xA7, 0x36};
constexpr uint16_t kGeneralSort = 0x409;
constexpr uint32_t kRealIndexMark = 1923;  // what Jet writes before each real-index entry

// Now as an OLE automation date in local time, as Jet stamps a new file.
double NowAsOleDate() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t days = timegm(&local) / 86400;
  return double(days + 25569) + double(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// Page 0. The block from 0x18 is stored under the header mask; inside it
// the password field holds an empty password under the creation-date mask.
Bytes HeaderPage(double created) {
  Bytes h(kPage, 0);
  h[1] = 0x01;
  std::memcpy(&h[4], "Standard Jet DB", 15);
  h[header::kVersionOffset] = 0x01;  // Jet 4
  Put16(&h[header::kCodePage], 1252);
  Put32(&h[header::kDatabaseKey], 0);  // pages stored as they are
  const int32_t days = int32_t(created);
  uint8_t date_mask[4];
  std::memcpy(date_mask, &days, 4);
  for (size_t i = 0; i < 40; ++i) h[header::kPassword + i] = date_mask[i % 4];
  Put32(&h[header::kSortOrderJet4], kGeneralSort);
  uint64_t bits;
  std::memcpy(&bits, &created, 8);
  Put64(&h[header::kCreationDate], bits);
  for (size_t i = 0; i < header::kMaskedLengthJet4; ++i) h[header::kMaskedOffset + i] ^= HeaderMask()[i];
  Put32(&h[0x98], 0x654);              // as Jet 4 writes it
  std::memcpy(&h[0x9C], "4.0", 4);     // the engine version that made the file
  return h;
}

// A data page owned by `owner` holding `rows` (stored from the end backwards).
Bytes DataPage(uint32_t owner, const std::vector<Bytes>& rows) {
  const Layout L = Layout::of(FormatInfo{});
  Bytes p(kPage, 0);
  p[0] = 0x01;
  p[1] = 0x01;
  Put32(&p[4], owner);
  Put16(&p[L.row_count_offset], uint16_t(rows.size()));
  size_t end = kPage, used = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].size();
    std::memcpy(&p[end], rows[i].data(), rows[i].size());
    Put16(&p[L.slots_offset + 2 * i], uint16_t(end));
    used += rows[i].size() + 2;
  }
  Put16(&p[2], uint16_t(L.initial_free_space - used));
  return p;
}

// An inline usage map (type 0) starting at page 0 with `pages` marked.
Bytes UsageMapRow(std::initializer_list<uint32_t> pages) {
  const Layout L = Layout::of(FormatInfo{});
  Bytes r(L.usageMapRowSize(), 0);
  for (uint32_t p : pages) r[5 + p / 8] |= uint8_t(1u << (p % 8));
  return r;
}

struct SystemColumn {
  ColumnType type;
  uint16_t length;  // bytes: text and binary 510 (255 characters or bytes, as Jet 4 declares them)
  const char* name;
};

struct SystemIndex {
  const char* name;
  std::vector<uint16_t> columns;  // column numbers, all ascending
  uint8_t flags;                  // 0x01 unique, 0x02 ignore nulls, 0x08 required (0x80 as Jet sets it)
  uint8_t logical_type;           // 0x01 primary key
  uint32_t real_index;            // the real index behind this logical one
};

struct SystemTable {
  const char* name;
  uint32_t tdef_page;
  std::vector<SystemColumn> columns;  // in column-number order
  std::vector<SystemIndex> indexes;   // logical order
};

bool IsVariable(ColumnType t) {
  return t == ColumnType::Text || t == ColumnType::Binary || t == ColumnType::Memo || t == ColumnType::Ole;
}
bool IsLong(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::Ole; }

const std::vector<SystemTable>& SystemTables() {
  using T = ColumnType;
  static const std::vector<SystemTable> t = {
      {"MSysObjects", 2,
       {{T::Long, 4, "Id"}, {T::Long, 4, "ParentId"}, {T::Text, 510, "Name"}, {T::Integer, 2, "Type"},
        {T::DateTime, 8, "DateCreate"}, {T::DateTime, 8, "DateUpdate"}, {T::Binary, 510, "Owner"},
        {T::Long, 4, "Flags"}, {T::Memo, 0, "Database"}, {T::Memo, 0, "Connect"}, {T::Text, 510, "ForeignName"},
        {T::Binary, 510, "RmtInfoShort"}, {T::Ole, 0, "RmtInfoLong"}, {T::Ole, 0, "Lv"}, {T::Ole, 0, "LvProp"},
        {T::Ole, 0, "LvModule"}, {T::Ole, 0, "LvExtra"}},
       {{"Id", {0}, 0x81, 0x01, 1}, {"ParentIdName", {1, 2}, 0x81, 0x00, 0}}},
      {"MSysACEs", 3,
       {{T::Long, 4, "ObjectId"}, {T::Binary, 510, "SID"}, {T::Long, 4, "ACM"}, {T::Boolean, 1, "FInheritable"}},
       {{"ObjectId", {0}, 0x88, 0x00, 0}}},
      {"MSysQueries", 4,
       {{T::Long, 4, "ObjectId"}, {T::Byte, 1, "Attribute"}, {T::Binary, 510, "Order"}, {T::Text, 510, "Name1"},
        {T::Text, 510, "Name2"}, {T::Memo, 0, "Expression"}, {T::Integer, 2, "Flag"}, {T::Long, 4, "LvExtra"}},
       {{"ObjectIdAttribute", {0, 1, 2}, 0x81, 0x01, 0}}},
      {"MSysRelationships", 5,
       {{T::Text, 510, "szRelationship"}, {T::Long, 4, "grbit"}, {T::Long, 4, "ccolumn"}, {T::Long, 4, "icolumn"},
        {T::Text, 510, "szObject"}, {T::Text, 510, "szColumn"}, {T::Text, 510, "szReferencedObject"},
        {T::Text, 510, "szReferencedColumn"}},
       {{"szObject", {4}, 0x82, 0x00, 1}, {"szReferencedObject", {6}, 0x82, 0x00, 2},
        {"szRelationship", {0}, 0x82, 0x00, 0}}},
  };
  return t;
}

// Where the first pages' pieces go: every usage-map row on page 6 (the four
// tables need 27 of the 57 a page holds), then one root page per real index.
struct PagePlan {
  static constexpr uint32_t kMapPage = 6;
  std::vector<Bytes> map_rows;
  uint32_t next_root = kMapPage + 1;
  std::vector<std::pair<uint32_t, uint32_t>> roots;  // root page, owning TDEF

  uint32_t addMap(std::initializer_list<uint32_t> pages) {
    map_rows.push_back(UsageMapRow(pages));
    return (kMapPage << 8) | uint32_t(map_rows.size() - 1);
  }
};

// One system table's definition in the Jet 4 layout: header, real-index
// counts, 25-byte column entries, names, 52-byte real indexes, 28-byte
// logical indexes and their names, then the two usage maps of each
// long-value column.
Bytes SystemTdef(const SystemTable& t, PagePlan& plan) {
  const auto& cols = t.columns;
  uint16_t vars = 0;
  for (const auto& c : cols) vars += IsVariable(c.type) ? 1 : 0;
  Bytes b = {0x02, 0x01, 0x00, 0x00};
  Add32(b, 0);                        // next page
  Add32(b, 0);                        // length, below
  Add32(b, uint32_t(kTableMagic));
  Add32(b, 0);                        // rows
  Add32(b, 0);                        // AutoNumber
  Add8(b, 0x01);                      // AutoNumber increment
  b.resize(b.size() + 15, 0);
  Add8(b, 0x53);                      // system table
  Add16(b, uint16_t(cols.size()));
  Add16(b, vars);
  Add16(b, uint16_t(cols.size()));
  Add32(b, uint32_t(t.indexes.size()));  // logical indexes
  Add32(b, uint32_t(t.indexes.size()));  // real indexes (one each here)
  Add32(b, plan.addMap({}));          // owned pages
  Add32(b, plan.addMap({}));          // pages with free space
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    Add32(b, 0);
    Add32(b, 0);                      // entries
    Add32(b, 0);
  }
  uint16_t fixed = 0, var = 0;
  for (size_t i = 0; i < cols.size(); ++i) {
    const auto& c = cols[i];
    const bool variable = IsVariable(c.type);
    Add8(b, uint8_t(c.type));
    Add32(b, uint32_t(kTableMagic));
    Add16(b, uint16_t(i));
    Add16(b, variable ? var : 0);
    Add16(b, uint16_t(i));
    const bool text = c.type == ColumnType::Text || c.type == ColumnType::Memo;
    Add16(b, text ? kGeneralSort : 0);
    Add16(b, 0);
    Add8(b, uint8_t(column_flag::kNullable | (variable ? 0 : column_flag::kFixed)));
    Add8(b, 0);
    Add32(b, 0);
    Add16(b, variable || c.type == ColumnType::Boolean ? 0 : fixed);
    Add16(b, c.length);
    if (variable) ++var;
    else if (c.type != ColumnType::Boolean) fixed = uint16_t(fixed + c.length);
  }
  for (const auto& c : cols) AddName(b, c.name);
  for (uint32_t real = 0; real < t.indexes.size(); ++real) {
    const SystemIndex* x = nullptr;
    for (const auto& candidate : t.indexes)
      if (candidate.real_index == real) x = &candidate;
    Add32(b, kRealIndexMark);
    size_t n = 0;
    for (uint16_t c : x->columns) {
      Add16(b, c);
      Add8(b, 0x01);  // ascending
      ++n;
    }
    for (; n < 10; ++n) {
      Add16(b, 0xFFFF);
      Add8(b, 0x00);
    }
    const uint32_t root = plan.next_root++;
    plan.roots.push_back({root, t.tdef_page});
    Add32(b, plan.addMap({root}));  // the index's usage map
    Add32(b, root);
    Add32(b, 0);
    Add8(b, x->flags);
    b.resize(b.size() + 5, 0);
  }
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    Add32(b, uint32_t(kTableMagic));
    Add32(b, uint32_t(i));
    Add32(b, t.indexes[i].real_index);
    Add8(b, 0);
    Add32(b, 0xFFFFFFFFu);  // not a foreign key
    Add32(b, 0);
    Add8(b, 0);
    Add8(b, 0);
    Add8(b, t.indexes[i].logical_type);
    Add32(b, 0);
  }
  for (const auto& x : t.indexes) AddName(b, x.name);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (!IsLong(cols[i].type)) continue;
    Add16(b, uint16_t(i));
    Add32(b, plan.addMap({}));
    Add32(b, plan.addMap({}));
  }
  Add16(b, 0xFFFF);
  Put32(&b[8], uint32_t(b.size()));
  if (b.size() > kPage) throw std::logic_error(std::string(t.name) + ": definition does not fit");
  Put16(&b[2], uint16_t(kPage - b.size() - 8));
  b.resize(kPage, 0);
  return b;
}

Bytes EmptyIndexRoot(uint32_t number, uint32_t tdef_page) {
  IndexPage page;
  page.number = number;
  page.leaf = true;
  page.tdef_page = tdef_page;
  Bytes out(kPage, 0);
  EncodeIndexPage(page, IndexPageLayout::forFormat(FormatInfo{}), out.data());
  return out;
}

// The pages before any row: header, global map, definitions, usage maps,
// index roots.
void WriteSkeleton(const std::string& path, double created) {
  PagePlan plan;
  std::vector<Bytes> tdefs;
  for (const auto& t : SystemTables()) tdefs.push_back(SystemTdef(t, plan));
  const Layout L = Layout::of(FormatInfo{});
  if (plan.map_rows.size() * (L.usageMapRowSize() + 2) > L.initial_free_space)
    throw std::logic_error("usage maps do not fit one page");

  Bytes file = HeaderPage(created);
  // Row 0 of page 1 is the global page map: start page 0, no page free.
  Bytes global = {0x00, 0, 0, 0, 0};
  global.resize(L.initial_free_space - 2, 0);
  auto append = [&](const Bytes& p) { file.insert(file.end(), p.begin(), p.end()); };
  append(DataPage(0, {global}));
  for (const Bytes& t : tdefs) append(t);
  append(DataPage(0, plan.map_rows));
  for (const auto& [root, owner] : plan.roots) {
    if (file.size() != size_t(root) * kPage) throw std::logic_error("page plan out of step");
    append(EmptyIndexRoot(root, owner));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  out.close();
  if (!out) throw AccessError("Cannot write '" + path + "': " + std::strerror(errno), -3044);
}

// The catalog rows and access rights, through the write layer in one
// statement.
void WriteCatalog(const std::string& path, double created) {
  auto pager = Pager::open(path, OpenMode::ReadWrite);
  const FormatInfo format = OpenFormat(*pager, "");
  PageAllocator alloc(*pager, format);
  IndexMaintainer indexes(format, *pager, alloc);
  pager->begin();
  {
    auto objects = ReadTableDef(*pager, format, 2, "MSysObjects");
    TableWriter writer(alloc, objects, &indexes);
    auto add = [&](int32_t id, int32_t parent, const char* name, int16_t type, uint32_t flags) {
      std::vector<Value> row(objects->columns.size());
      row[0].setInt(id);
      row[1].setInt(parent);
      row[2].setText() = name;
      row[3].setInt(type);
      row[4].setDate(created);
      row[5].setDate(created);
      row[6].setBytes() = kAdmin;
      row[7].setInt(int32_t(flags));
      writer.insert(row);
    };
    add(kTables, kRoot, "Tables", object_type::kContainer, object_flag::kSystem);
    add(kDatabases, kRoot, "Databases", object_type::kContainer, object_flag::kSystem);
    add(kRelationships, kRoot, "Relationships", object_type::kContainer, object_flag::kSystem);
    add(kMSysDb, kDatabases, "MSysDb", object_type::kDatabase, object_flag::kSystem);
    for (const auto& t : SystemTables())
      add(int32_t(t.tdef_page), kTables, t.name, object_type::kTable, object_flag::kSystem);
    int32_t next = int32_t(0x80000000u);
    for (const char* container : {"Forms", "Modules", "Reports", "Scripts", "SysRel"})
      add(next++, kRoot, container, object_type::kContainer, 0);
    writer.finish();
  }
  {
    auto aces = ReadTableDef(*pager, format, 3, "MSysACEs");
    TableWriter writer(alloc, aces, &indexes);
    auto grant = [&](int32_t object, const Bytes& sid, bool inheritable) {
      std::vector<Value> row(aces->columns.size());
      row[0].setInt(object);
      row[1].setBytes() = sid;
      row[2].setInt(kFullAccess);
      row[3].setBool(inheritable);
      writer.insert(row);
    };
    for (const Bytes* sid : {&kAdmin, &kAdmins, &kUsers}) grant(kTables, *sid, true);
    for (int32_t object : {kDatabases, kRelationships, kMSysDb}) grant(object, kAdmins, false);
    for (const auto& t : SystemTables()) grant(int32_t(t.tdef_page), kAdmins, false);
    writer.finish();
  }
  indexes.flush();
  pager->commit();
}

}  // namespace

void CreateJet4Database(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(path, ec)) throw AccessError("Database already exists.", -3204);
  // Built under a name of its own, then linked to `path` (which fails
  // rather than replace a file that appeared meanwhile).
  const std::string building = path + ".creating";
  auto discard = [&] {
    fs::remove(building, ec);
    fs::remove(building + "-journal", ec);
  };
  discard();
  try {
    const double created = NowAsOleDate();
    WriteSkeleton(building, created);
    WriteCatalog(building, created);
  } catch (...) {
    discard();
    throw;
  }
  if (::link(building.c_str(), path.c_str()) != 0) {
    const int error = errno;
    discard();
    if (error == EEXIST) throw AccessError("Database already exists.", -3204);
    throw AccessError("Cannot create '" + path + "': " + std::strerror(error), -3044);
  }
  discard();
}

}  // namespace accessdb::write
