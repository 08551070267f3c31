// Column kinds beyond the plain types, in whole files: table and column
// properties (LvProp) typing calculated columns, and the version history of
// an append-only memo (a complex column whose value column is named after
// the memo it tracks).
#include <gtest/gtest.h>

#include <fstream>

#include "accessdb/database.h"
#include "accessdb/format/bytes.h"
#include "accessdb/executor.h"
#include "accessdb/table/column_properties.h"
#include "accessdb/column_types.h"
#include "accessdb/table/table_def_reader.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

void PutName(std::vector<uint8_t>& b, const std::string& ascii) {
  b.push_back(uint8_t(ascii.size() * 2));
  b.push_back(0);
  for (char ch : ascii) {
    b.push_back(uint8_t(ch));
    b.push_back(0);
  }
}

void PutLength(std::vector<uint8_t>& b, size_t at) {
  const uint32_t n = uint32_t(b.size() - at);
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(n >> (8 * i));
}

// An LvProp block: names, the table's values, then one chunk per column
// with a ResultType and an Expression.
std::vector<uint8_t> PropertyBlock(const std::vector<std::pair<std::string, uint8_t>>& result_types) {
  std::vector<uint8_t> b = {'M', 'R', '2', 0};
  size_t at = b.size();
  b.insert(b.end(), {0, 0, 0, 0, 0x80, 0});
  for (const char* name : {"ResultType", "Expression", "Caption"}) PutName(b, name);
  PutLength(b, at);
  at = b.size();
  b.insert(b.end(), {0, 0, 0, 0, 0x00, 0, 6, 0, 0, 0, 0, 0});  // the table's own map: no name
  b.insert(b.end(), {13, 0, 0, uint8_t(ColumnType::Text), 2, 0, 5, 0, 'T', 0, 'a', 0, 'b'});  // Caption
  PutLength(b, at);
  for (const auto& [column, type] : result_types) {
    at = b.size();
    b.insert(b.end(), {0, 0, 0, 0, 0x01, 0});
    const size_t name_at = b.size();
    b.insert(b.end(), {0, 0, 0, 0});
    PutName(b, column);
    PutLength(b, name_at);
    b.insert(b.end(), {9, 0, 0, uint8_t(ColumnType::Byte), 0, 0, 1, 0, type});
    b.insert(b.end(), {12, 0, 0, uint8_t(ColumnType::Memo), 1, 0, 4, 0, '1', 0, '+', 0});
    PutLength(b, at);
  }
  return b;
}

TEST(AccessdbReadColumnKinds, PropertiesTypeCalculatedColumnsByTheirResultType) {
  FormatInfo f;
  f.version = JetVersion::Ace14;
  const auto block = PropertyBlock({{"Total", uint8_t(ColumnType::Numeric)}, {"Flag", uint8_t(ColumnType::Boolean)},
                                    {"Odd", 0x63}, {"Note", uint8_t(ColumnType::Long)}});
  ObjectProperties props;
  ASSERT_TRUE(ParseObjectProperties(block.data(), block.size(), f, &props));
  EXPECT_EQ(props.table.at("CAPTION").bytes.size(), 5u);
  EXPECT_EQ(props.columns.at("TOTAL").at("EXPRESSION").bytes, (std::vector<uint8_t>{'1', 0, '+', 0}));

  TableDef t;
  ColumnDef c;
  c.extra_flags = column_extra_flag::kCalculated;
  c.type = ColumnType::Binary;
  for (const char* name : {"Total", "flag", "Odd"}) {
    c.name = name;
    t.columns.push_back(c);
  }
  c.name = "Note";
  c.type = ColumnType::Memo;
  t.columns.push_back(c);
  c.name = "Plain";
  c.type = ColumnType::Binary;
  c.extra_flags = 0;
  t.columns.push_back(c);
  ApplyResultTypes(t, props);
  EXPECT_EQ(t.columns[0].type, ColumnType::Numeric);
  EXPECT_EQ(t.columns[0].precision, 28);
  EXPECT_EQ(AccessTypeName(t.columns[1]), "Yes/No");
  EXPECT_EQ(t.columns[2].type, ColumnType::Binary);  // an unknown code keeps the stored type
  EXPECT_EQ(t.columns[3].type, ColumnType::Memo);    // a long value is not read as a Long
  EXPECT_EQ(t.columns[4].type, ColumnType::Binary);  // not calculated

  // A calculated Text column's length counts its 23-byte wrapper.
  ColumnDef text;
  text.type = ColumnType::Text;
  text.extra_flags = column_extra_flag::kCalculated;
  text.length = 2 * 255 + 23;
  EXPECT_EQ(ColumnSize(text, f.version), 255u);

  // Damaged blocks: no read past the bytes, no throw.
  for (size_t cut = 0; cut < block.size(); ++cut) {
    ObjectProperties part;
    std::vector<uint8_t> shorter(block.begin(), block.begin() + cut);
    ParseObjectProperties(shorter.data(), shorter.size(), f, &part);
  }
  auto bad = block;
  bad[4] = 0xFF;  // a chunk longer than the block
  EXPECT_FALSE(ParseObjectProperties(bad.data(), bad.size(), f, &props));
}

TEST(AccessdbReadColumnKinds, VersionHistoryReadsItsVersionsNewestFirst) {
  // An append-only memo "Remarks" with its history in a complex column
  // "hist": the flat table keeps each version in a Memo named "Remarks"
  // beside the time of the change.
  const std::string path = CopyToTemp(SharedData("templates/empty2010.accdb"), "history.accdb");
  OpenOptions rw;
  rw.read_write = true;
  {
    auto db = Database::open(path, rw);
    sql::Executor ex(*db);
    for (const char* s : {"CREATE TABLE f_hist ([Remarks] MEMO, [ChangeDate] DATETIME, [fk] LONG)",
                          "CREATE TABLE Notes ([id] LONG, [Remarks] MEMO, [hist] LONG)",
                          "INSERT INTO f_hist VALUES('first', '2024-01-01 08:00:00', '7')",
                          "INSERT INTO f_hist VALUES('second', '2024-02-01 09:30:00', '7')",
                          "INSERT INTO f_hist VALUES('only', '2023-05-05', '8')",
                          "INSERT INTO Notes VALUES('1', 'second', '7')", "INSERT INTO Notes VALUES('2', 'only', '8')",
                          "INSERT INTO Notes VALUES('3', NULL, NULL)"})
      ex.execute(s);
  }
  {
    auto db = Database::open(path, rw);
    const int32_t flat = db->findObject("f_hist")->id, notes = db->findObject("Notes")->id;
    sql::Executor(*db).execute("INSERT INTO MSysComplexColumns (ColumnName, ComplexTypeObjectID, FlatTableID, ConceptualTableID) "
               "VALUES ('hist', 0, '" + std::to_string(flat) + "', '" + std::to_string(notes) + "')");
  }
  // Make "hist" a complex column with ComplexID 2 (the template's
  // attachments column has 1): type byte and id in its TDEF entry.
  uint32_t tdef = 0;
  size_t entry = 0;
  {
    auto db = Database::open(path);
    auto def = db->table("Notes");
    tdef = def->tdef_page;
    entry = 63 + 12 * def->real_indexes.size() + 25 * def->findColumn("hist")->tdef_index;
  }
  auto bytes = ReadFile(path);
  uint8_t* col = &bytes[size_t(tdef) * 4096 + entry];
  ASSERT_EQ(col[0], uint8_t(ColumnType::Long));
  col[0] = uint8_t(ColumnType::Complex);
  col[11] = 2; col[12] = 0; col[13] = 0; col[14] = 0;
  WriteFile(path, bytes);

  auto db = Database::open(path);
  auto cur = db->scan(db->table("Notes"));
  std::vector<std::string> rows;
  while (cur->next()) {
    const auto& r = cur->row();
    rows.push_back(FormatValue(r[0]) + "|" + (r[2].isNull() ? "NULL" : FormatValue(r[2])));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1|[2024-02-01 09:30:00] second; [2024-01-01 08:00:00] first",
                                            "2|[2023-05-05 00:00:00] only", "3|NULL"}));
}

TEST(AccessdbReadColumnKinds, TablesWithCalculatedColumnsTakeNoRowsFromTheEngine) {
  // The engine cannot compute a calculated value; a row it wrote would
  // carry a plain value where Access keeps a computed, wrapped one.
  const std::string path = CopyToTemp(SharedData("templates/empty2010.accdb"), "calculated.accdb");
  OpenOptions rw;
  rw.read_write = true;
  {
    auto db = Database::open(path, rw);
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE c ([a] LONG, [twice] LONG)");
    ex.execute("INSERT INTO c VALUES('1', '2')");
  }
  uint32_t tdef = 0;
  size_t entry = 0;
  {
    auto db = Database::open(path);
    auto def = db->table("c");
    tdef = def->tdef_page;
    entry = 63 + 12 * def->real_indexes.size() + 25 * def->findColumn("twice")->tdef_index;
  }
  auto bytes = ReadFile(path);
  bytes[size_t(tdef) * 4096 + entry + 16] |= column_extra_flag::kCalculated;
  WriteFile(path, bytes);
  {
    auto db = Database::open(path, rw);
    sql::Executor ex(*db);
    EXPECT_THROW(ex.execute("INSERT INTO c VALUES('3', '6')"), AccessError);
    EXPECT_THROW(sql::Executor::BulkAppend(ex, "c"), AccessError);
  }
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
