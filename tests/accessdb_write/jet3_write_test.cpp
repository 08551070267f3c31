// Access 97 (Jet 3) files: the built database itself, then create, fill,
// copy, rename and drop on it, every Jet 3 column type, code-page text and
// names, long values on 2 KB pages, the bulk path, and atomicity. Each
// result is checked by reopening it, by mdbtools and by the storage and
// index checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "accessdb/error.h"
#include "accessdb/format/header.h"
#include "accessdb/query/query_sql.h"
#include "accessdb/catalog.h"
#include "jet3_file_fixture.h"

namespace accessdb {
namespace {

using testing::Jet3File;
using testing::ReadFileBytes;

// An empty list so that a failing EXPECT_EQ prints every problem found.
std::vector<std::string> NoProblems() { return {}; }

// Page 0 with the header's mask removed.
std::vector<uint8_t> ReadPage0(const std::string& path) {
  // Keeps page 0 only and removes the header mask; page 0 is never encoded, so this is all
  // StoredPassword needs.
  auto bytes = ReadFileBytes(path);
  bytes.resize(2048);
  for (size_t i = 0; i < header::kMaskedLengthJet3; ++i) bytes[header::kMaskedOffset + i] ^= HeaderMask()[i];
  return bytes;
}

TEST(Access97Database, BuiltFileReadsWithTheEngineAndMdbtools) {
  // The same checks for two code pages; the header must carry each one back.
  for (uint16_t cp : {1252, 1251}) {
    SCOPED_TRACE(cp);
    Jet3File f(cp);
    auto db = f.openForRead();
    EXPECT_EQ(db->format().version, JetVersion::Jet3);
    EXPECT_EQ(db->format().page_size, 2048u);
    EXPECT_EQ(db->format().code_page, cp);
    std::vector<std::string> system;
    for (const auto& row : SchemaTables(*db))
      if (row.type == "SYSTEM TABLE") system.push_back(row.name);
    EXPECT_EQ(system, (std::vector<std::string>{"MSysACEs", "MSysObjects", "MSysQueries", "MSysRelationships"}));
    // The system tables' indexes, as a new Access database has them.
    std::vector<std::string> indexes;
    for (const char* name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
      for (const auto& x : db->table(name)->logical_indexes) indexes.push_back(std::string(name) + "." + x.name);
    // Logical index names in each table's logical order, as SystemTables lists them.
    EXPECT_EQ(indexes, (std::vector<std::string>{"MSysObjects.Id", "MSysObjects.ParentIdName", "MSysACEs.ObjectId",
                                                 "MSysQueries.ObjectIdAttribute", "MSysRelationships.szObject",
                                                 "MSysRelationships.szReferencedObject",
                                                 "MSysRelationships.szRelationship"}));
    EXPECT_EQ(f.storageProblems(), NoProblems());

    // With -S the four system tables appear; without it the new file has no table to list.
    EXPECT_EQ(f.mdbTables("-1 -S"), "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
    EXPECT_EQ(f.mdbTables(), "");
    std::string schema = f.mdbSchema("MSysObjects");
    for (const char* col : {"[Id]\t\t\tLong Integer", "[Name]\t\t\tText (255)", "[Owner]\t\t\tBinary",
                            "[DateCreate]\t\t\tDateTime", "[Connect]\t\t\tMemo/Hyperlink (255)",
                            "[LvExtra]\t\t\tOLE (255)"})
      EXPECT_NE(schema.find(col), std::string::npos) << col << "\n" << schema;
    std::string catalog = f.mdbExport("MSysObjects");
    // Ids appear as decimals: 251658240 is kRoot (0x0F000000), 251658241 kTables, 251658242
    // kDatabases and 268435456 kMSysDb; each system table's id is its page.
    for (const char* row : {"251658241,251658240,\"Tables\",3", "251658242,251658240,\"Databases\",3",
                            "268435456,251658242,\"MSysDb\",2", "2,251658241,\"MSysObjects\",1,",
                            "3,251658241,\"MSysACEs\",1,", "5,251658241,\"MSysRelationships\",1,"})
      EXPECT_NE(catalog.find(row), std::string::npos) << row << "\n" << catalog;
    // At least one MSysACEs row belongs to the Tables container.
    EXPECT_NE(f.mdbExport("MSysACEs").find("251658241,"), std::string::npos);
  }
}


// Pages that belong to nobody: neither the header, the global map nor the
// catalog, and not claimed by any table (their first byte is zero).
size_t ZeroedPages(const std::string& path) {
  // Starts at page 3 and counts whole pages only, each judged by its first byte.
  auto bytes = ReadFileBytes(path);
  size_t n = 0;
  for (size_t at = 3 * 2048; at + 2048 <= bytes.size(); at += 2048) n += bytes[at] == 0 ? 1 : 0;
  return n;
}

size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

TEST(Jet3Write, CreateFillCopyRenameAndDrop) {
  Jet3File f;
  // Baseline of exported MSysACEs lines, header included, so later counts are relative.
  const size_t aces = Lines(f.mdbExport("MSysACEs"));
  ASSERT_EQ(f.run({"CREATE TABLE [Order Lines] ([Line No] COUNTER, [Item name] TEXT(40) NOT NULL, [Qty] SHORT, "
                   "[Price] CURRENCY, [Shipped] DATETIME, [Note] MEMO)",
                   "INSERT INTO [Order Lines] VALUES(NULL, 'Café crème', '3', '2.5', '1997-03-04 10:20:30', 'fragile')",
                   "INSERT INTO [Order Lines] VALUES(NULL, 'Ærø', '-7', '-0.0001', NULL, NULL)",
                   "SELECT a1.* INTO `Order Copy` FROM `Order Lines` AS a1;"}),
            "");
  // COUNTER fills the NULLs with 1 and 2, and currency always shows four decimals.
  const std::vector<std::string> expected = {"1|Café crème|3|2.5000|1997-03-04 10:20:30|fragile",
                                             "2|Ærø|-7|-0.0001|NULL|NULL"};
  EXPECT_EQ(f.rows("Order Lines"), expected);
  EXPECT_EQ(f.rows("Order Copy"), expected);
  EXPECT_EQ(f.mdbTables(), "Order Lines\nOrder Copy\n");
  std::string schema = f.mdbSchema("Order Lines");
  for (const char* col : {"[Line No]\t\t\tLong Integer", "[Item name]\t\t\tText (40)",
                          "[Qty]\t\t\tInteger", "[Price]\t\t\tCurrency", "[Shipped]\t\t\tDateTime",
                          "[Note]\t\t\tMemo/Hyperlink (255)"})
    EXPECT_NE(schema.find(col), std::string::npos) << col << "\n" << schema;
  std::string csv = f.mdbExport("Order Copy");
  EXPECT_NE(csv.find("1,\"Café crème\",3,2.5000,\"1997-03-04 10:20:30\",\"fragile\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("2,\"Ærø\",-7,-0.0001,,"), std::string::npos) << csv;
  // Each new table gets the Tables container's three accounts.
  EXPECT_EQ(Lines(f.mdbExport("MSysACEs")), aces + 6);
  EXPECT_EQ(f.storageProblems(), NoProblems());

  // The AutoNumber goes on from the stored counter after reopening.
  ASSERT_EQ(f.run({"INSERT INTO [Order Lines] VALUES(NULL, 'x', '1', '1', NULL, NULL)"}), "");
  EXPECT_EQ(f.rows("Order Lines").back(), "3|x|1|1.0000|NULL|NULL");
  EXPECT_EQ(f.run({"INSERT INTO [Order Lines] VALUES(NULL, NULL, '1', '1', NULL, NULL)"}),
            "The field 'Order Lines.Item name' cannot contain a Null value because the Required property for "
            "this field is set to True. Enter a value in this field.");

  ASSERT_EQ(f.rename("Order Copy", "Old Orders"), "");
  EXPECT_EQ(f.mdbTables(), "Order Lines\nOld Orders\n");
  EXPECT_EQ(f.rows("Old Orders"), expected);
  // Name conflicts ignore case, so renaming onto 'order lines' fails.
  EXPECT_EQ(f.rename("Old Orders", "order lines"), "Table 'order lines' already exists.");

  // Counted before the drop so that freed pages show as an increase.
  const size_t zeroed_before = ZeroedPages(f.path());
  ASSERT_EQ(f.run({"DROP TABLE [Old Orders]"}), "");
  EXPECT_EQ(f.mdbTables(), "Order Lines\n");
  EXPECT_GT(ZeroedPages(f.path()), zeroed_before);  // its pages are freed
  EXPECT_EQ(f.mdbExport("MSysObjects").find("Old Orders"), std::string::npos);
  // The drop removes the copy's three access-right rows, leaving the remaining table's three.
  EXPECT_EQ(Lines(f.mdbExport("MSysACEs")), aces + 3);
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, EveryAccess97TypeRoundTrips) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE [All Types]([t] TEXT(10),[vc] VARCHAR (50),[m] MEMO,[b] BIT,[y] BYTE,"
                   "[s] SMALLINT,[i] INT,[r] REAL,[f] FLOAT,[n] DOUBLE PRECISION,[c] CURRENCY,[d] DATETIME,[g] GUID,"
                   "[bin] VARBINARY(8),[ole] LONGBINARY,[id] COUNTER)",
                   "INSERT INTO [All Types] VALUES('abc', 'Größe', 'long text', 1, '255', '-32768', "
                   "'2147483647', '1.5', '-2.25e10', '3.25', '922337203685477.5807', "
                   "'1899-12-29 06:00:00', '{00112233-4455-6677-8899-AABBCCDDEEFF}', 'ab', 'x', NULL)",
                   "INSERT INTO [All Types] VALUES(NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, "
                   "NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                   "SELECT a1.* INTO `Copy` FROM `All Types` AS a1;"}),
            "");
  auto rows = f.rows("All Types");
  ASSERT_EQ(rows.size(), 2u);
  // Binary values hold text in the file's code page (one byte a character).
  EXPECT_EQ(rows[0],
            "abc|Größe|long text|1|255|-32768|2147483647|1.5|-2.25e+10|3.25|922337203685477.5807|"
            "1899-12-29 06:00:00|{00112233-4455-6677-8899-AABBCCDDEEFF}|6162|78|1");
  // In the all-NULL row the BIT column still reads 0 and the COUNTER still fills in 2; binary
  // values above print as hex, 'ab' as 6162.
  EXPECT_EQ(rows[1], "NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|2");
  EXPECT_EQ(f.rows("Copy"), rows);

  std::string schema = f.mdbSchema("All Types");
  for (const char* col : {"[t]\t\t\tText (10)", "[vc]\t\t\tText (50)", "[b]\t\t\tBoolean NOT NULL",
                          "[y]\t\t\tByte", "[s]\t\t\tInteger", "[i]\t\t\tLong Integer", "[r]\t\t\tSingle",
                          "[f]\t\t\tDouble", "[n]\t\t\tDouble", "[c]\t\t\tCurrency", "[d]\t\t\tDateTime",
                          "[g]\t\t\tReplication ID", "[bin]\t\t\tBinary", "[ole]\t\t\tOLE (255)",
                          "[id]\t\t\tLong Integer"})
    EXPECT_NE(schema.find(col), std::string::npos) << col << "\n" << schema;
  // mdbtools misreads dates before 1900 and drops the GUID's last hyphen
  // (for Jet 4 files too). The engine is right: 06:00 on 29 December 1899
  // is stored as -1.25 (day -1, a quarter day on), and the GUID reads back
  // as the literal that was inserted.
  std::string csv = f.mdbExport("Copy");
  // mdbtools prints -2.25e10 in full as -22500000000.
  EXPECT_NE(csv.find("\"abc\",\"Größe\",\"long text\",1,255,-32768,2147483647,1.5,-22500000000,3.25,"
                     "922337203685477.5807,"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\"{00112233-4455-6677-8899AABBCCDDEEFF}\",\"ab\",\"x\",1"), std::string::npos) << csv;
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, TypesAnAccess97FileCannotStoreAreRefused) {
  Jet3File f;
  // Every refusal below must leave the file byte for byte as built.
  auto before = ReadFileBytes(f.path());
  for (const char* type : {"DECIMAL(10,2)", "NUMERIC(10,2)", "NUMERIC", "DEC", "BIGINT", "TEXT(10) WITH COMPRESSION"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(f.run({std::string("CREATE TABLE t ([a] ") + type + ")"}), "Syntax error in field definition.");
  }
  // 255 is the longest TEXT size accepted.
  EXPECT_EQ(f.run({"CREATE TABLE t ([a] TEXT(256))"}), "Size of field 'a' is too long.");
  EXPECT_EQ(ReadFileBytes(f.path()), before);
}

// The Jet 4 words the program sends map onto the types Access 97 has.
TEST(Jet3Write, Jet4WordsStoreAccess97Types) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE [Words]([y] TINYINT,[nv] NVARCHAR(10),[nc] NCHAR,[nt] NTEXT,[im] IMAGE,"
                   "[u] UNIQUEIDENTIFIER,[cv] CHARACTER VARYING(20))",
                   "INSERT INTO [Words] VALUES('200', 'Größe', 'x', 'long', 'ab', "
                   "'{00112233-4455-6677-8899-AABBCCDDEEFF}', 'cv')"}),
            "");
  // IMAGE prints as hex like other binaries, 'ab' as 6162.
  EXPECT_EQ(f.rows("Words"),
            std::vector<std::string>{"200|Größe|x|long|6162|{00112233-4455-6677-8899-AABBCCDDEEFF}|cv"});
  std::string schema = f.mdbSchema("Words");
  // NCHAR with no size becomes Text (255), NTEXT a memo and IMAGE an OLE column.
  for (const char* col : {"[y]\t\t\tByte", "[nv]\t\t\tText (10)", "[nc]\t\t\tText (255)", "[nt]\t\t\tMemo/Hyperlink",
                          "[im]\t\t\tOLE", "[u]\t\t\tReplication ID", "[cv]\t\t\tText (20)"})
    EXPECT_NE(schema.find(col), std::string::npos) << col << "\n" << schema;
  EXPECT_NE(f.mdbExport("Words").find("200,\"Größe\",\"x\",\"long\""), std::string::npos) << f.mdbExport("Words");
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, CyrillicNamesAndTextInACyrillicFile) {
  Jet3File f(1251);
  ASSERT_EQ(f.run({"CREATE TABLE `Заказы клиентов`([Имя поля] TEXT(20),[Кол-во] INT,[Примечание] MEMO);",
                   "INSERT INTO [Заказы клиентов] VALUES('Пётр Ёлкин', '3', 'Всё хорошо')"}),
            "");
  EXPECT_EQ(f.rows("Заказы клиентов"), std::vector<std::string>{"Пётр Ёлкин|3|Всё хорошо"});
  EXPECT_EQ(f.mdbTables(), "Заказы клиентов\n");
  EXPECT_NE(f.mdbSchema("Заказы клиентов").find("[Имя поля]\t\t\tText (20)"), std::string::npos)
      << f.mdbSchema("Заказы клиентов");
  EXPECT_NE(f.mdbExport("Заказы клиентов").find("\"Пётр Ёлкин\",3,\"Всё хорошо\""), std::string::npos)
      << f.mdbExport("Заказы клиентов");
  // Lengths count characters, one byte each in the code page.
  ASSERT_EQ(f.run({"CREATE TABLE [Короткие] ([т] TEXT(5))", "INSERT INTO [Короткие] VALUES('Ёжик!')"}), "");
  // Six characters for a five-character field are refused.
  EXPECT_EQ(f.run({"INSERT INTO [Короткие] VALUES('Ёжики!')"}),
            "The field is too small to accept the amount of data you attempted to add. Try inserting or "
            "pasting less data.");
  // A new letter case is a rename in place too (the catalog's name index
  // ignores case).
  ASSERT_EQ(f.rename("Короткие", "КОРОТКИЕ"), "");
  EXPECT_EQ(f.rows("КОРОТКИЕ"), std::vector<std::string>{"Ёжик!"});
  EXPECT_NE(f.mdbTables().find("КОРОТКИЕ\n"), std::string::npos) << f.mdbTables();
  // One byte a character on disk, in code page 1251.
  auto bytes = ReadFileBytes(f.path());
  const std::vector<uint8_t> name = {0xC7, 0xE0, 0xEA, 0xE0, 0xE7, 0xFB};  // "Заказы"
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), name.begin(), name.end()), bytes.end());
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, CharactersOutsideTheCodePageAreRefusedAndNothingChanges) {
  Jet3File f(1252);
  ASSERT_EQ(f.run({"CREATE TABLE t ([a] TEXT(20), [m] MEMO)"}), "");
  auto before = ReadFileBytes(f.path());
  EXPECT_EQ(f.run({"INSERT INTO t VALUES('Привет', NULL)"}),
            "The character 'П' in field 'a' cannot be stored in this Access 97 database: its code page (1252) "
            "has no such character.");
  EXPECT_EQ(f.run({"INSERT INTO t VALUES('ok', '日本')"}),
            "The character '日' in field 'm' cannot be stored in this Access 97 database: its code page (1252) "
            "has no such character.");
  const std::string invalid =
      "' is not a valid name. Make sure that it does not include invalid characters or punctuation and that "
      "it is not too long.";
  // Names must also be storable in the code page; the message quotes the whole refused name.
  EXPECT_EQ(f.run({"CREATE TABLE [表] ([a] INT)"}), "'表" + invalid);
  EXPECT_EQ(f.run({"CREATE TABLE [ok] ([列] INT)"}), "'列" + invalid);
  EXPECT_EQ(f.rename("t", "Таблица"), "'Таблица" + invalid);
  EXPECT_EQ(f.run({"CREATE TABLE b ([v] VARBINARY(10))"}), "");
  // Taken again after CREATE TABLE b, which changes the file, so only the refused insert below is
  // compared.
  before = ReadFileBytes(f.path());
  EXPECT_EQ(f.run({"INSERT INTO b VALUES('Ж')"}),
            "The character 'Ж' in field 'v' cannot be stored in this Access 97 database: its code page (1252) "
            "has no such character.");
  EXPECT_EQ(ReadFileBytes(f.path()), before);
  // Text given for a binary field is stored one byte a character.
  ASSERT_EQ(f.run({"INSERT INTO b VALUES('Größe')"}), "");
  // Five characters stored as five bytes, printed as hex.
  EXPECT_EQ(f.rows("b"), std::vector<std::string>{"4772F6DF65"});
  // The code page's own letters beyond Latin-1 are fine: € and Œ live in 1252.
  ASSERT_EQ(f.run({"INSERT INTO t VALUES('5 € Œuvre', NULL)"}), "");
  EXPECT_EQ(f.rows("t"), std::vector<std::string>{"5 € Œuvre|NULL"});
  EXPECT_NE(f.mdbExport("t").find("\"5 € Œuvre\""), std::string::npos) << f.mdbExport("t");
}

TEST(Jet3Write, LongValuesInlineSinglePageAndChainsOn2KbPages) {
  Jet3File f;
  // 40 characters stay small, 1500 fit one long-value page, and 9000 need a chain of 2 KB pages.
  std::string small(40, 'a'), page(1500, 'b'), chain;
  // A repeating alphabet, so pieces joined in the wrong order would not compare equal.
  for (int i = 0; i < 9000; ++i) chain += char('a' + i % 26);
  ASSERT_EQ(f.run({"CREATE TABLE m ([k] INT, [v] MEMO, [o] LONGBINARY)",
                   "INSERT INTO m VALUES('1', '" + small + "', '" + small + "')",
                   "INSERT INTO m VALUES('2', '" + page + "', NULL)",
                   "INSERT INTO m VALUES('3', '" + chain + "', '" + chain + "')"}),
            "");
  auto db = f.openForRead();
  auto cur = db->scan(db->table("m"));
  std::vector<std::string> memos;
  std::vector<size_t> ole_sizes;
  while (cur->next()) {
    memos.push_back(cur->row()[1].text);
    ole_sizes.push_back(cur->row()[2].isNull() ? 0 : cur->row()[2].bytes.size());
  }
  EXPECT_EQ(memos, (std::vector<std::string>{small, page, chain}));
  // The NULL OLE value is counted as 0.
  EXPECT_EQ(ole_sizes, (std::vector<size_t>{40, 0, 9000}));  // one byte a character in Jet 3
  std::string csv = f.mdbExport("m");
  EXPECT_NE(csv.find("1,\"" + small + "\""), std::string::npos);
  EXPECT_NE(csv.find("2,\"" + page + "\""), std::string::npos);
  EXPECT_NE(csv.find("3,\"" + chain + "\""), std::string::npos);
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, ManyRowsAcrossPagesAndAFailingStatementKeepsTheFile) {
  Jet3File f;
  std::vector<std::string> statements = {"CREATE TABLE r ([k] INT, [t] TEXT(100))"};
  // Text lengths cycle 0 to 89, so rows vary in size and spread over many pages.
  for (int i = 0; i < 400; ++i)
    statements.push_back("INSERT INTO r VALUES('" + std::to_string(i) + "', '" + std::string(size_t(i % 90), 'z') + "')");
  ASSERT_EQ(f.run(statements), "");
  EXPECT_EQ(f.rows("r").size(), 400u);
  auto before = ReadFileBytes(f.path());
  // 'x' is not an integer; next, 101 characters exceed TEXT(100).
  EXPECT_EQ(f.run({"INSERT INTO r VALUES('x', 'y')"}), "Data type mismatch in criteria expression.");
  EXPECT_EQ(f.run({"INSERT INTO r VALUES('1', '" + std::string(101, 'q') + "')"}),
            "The field is too small to accept the amount of data you attempted to add. Try inserting or "
            "pasting less data.");
  // Neither failed insert changed a byte.
  EXPECT_EQ(ReadFileBytes(f.path()), before);
  std::string csv = f.mdbExport("r");
  // Row 399 carries 399 % 90 = 39 z's.
  EXPECT_NE(csv.find("399,\"" + std::string(399 % 90, 'z') + "\""), std::string::npos);
  // 401 lines: the header plus 400 rows.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 401);
  EXPECT_EQ(f.storageProblems(), NoProblems());
  // A copy dropped round after round reuses its pages on 2 KB pages too.
  std::vector<uintmax_t> sizes;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(f.run({"SELECT * INTO c FROM r", "DROP TABLE c"}), "");
    sizes.push_back(std::filesystem::file_size(f.path()));
  }
  // After four copy-and-drop rounds the file may have grown by at most a tenth.
  EXPECT_LE(sizes.back(), sizes.front() + sizes.front() / 10) << sizes.front() << " then " << sizes.back();
  EXPECT_EQ(f.run({"SELECT * INTO c FROM r"}), "");
  EXPECT_EQ(f.rows("c"), f.rows("r"));
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

// On 2 KB pages page 1's inline free-space map reaches about 15 000 pages;
// past them freed pages go into a reference map and are reused all the same.
TEST(Jet3Write, FreedPagesPastTheInlineMapAreReused) {
  Jet3File f;
  // 20000 pages lie past the inline map's reach; the added pages are all zero.
  std::filesystem::resize_file(f.path(), uintmax_t(20000) * 2048);  // pages nobody owns, sparse on disk
  std::vector<std::string> statements = {"CREATE TABLE r ([k] INT, [t] TEXT(100), [m] MEMO)"};
  for (int i = 0; i < 300; ++i)
    statements.push_back("INSERT INTO r VALUES('" + std::to_string(i) + "', '" + std::string(size_t(i % 90), 'z') +
                         "', '" + std::string(i % 10 == 0 ? 2500 : 10, 'm') + "')");
  ASSERT_EQ(f.run(statements), "");
  std::vector<uintmax_t> sizes;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(f.run({"SELECT * INTO c FROM r", "DROP TABLE c"}), "");
    sizes.push_back(std::filesystem::file_size(f.path()));
  }
  // One page of growth is allowed.
  EXPECT_LE(sizes.back(), sizes.front() + 2048);  // one freed page became the free-space map's own
  // From the second round on the size stays put.
  EXPECT_EQ(sizes.back(), sizes[1]);
  {
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<char> p1(2048);
    in.seekg(2048);
    in.read(p1.data(), 2048);
    // Reads row 0's offset from page 1's offset table at bytes 10 and 11, keeps the low 13 bits,
    // and checks that row's first byte, the map type, is now 1 where the builder wrote 0.
    EXPECT_EQ(p1[size_t((uint8_t(p1[10]) | (uint8_t(p1[11]) << 8)) & 0x1FFF)], 0x01);  // a reference map now
  }
  ASSERT_EQ(f.run({"SELECT * INTO c FROM r"}), "");
  // A further copy takes only freed pages, so the file does not grow.
  EXPECT_EQ(std::filesystem::file_size(f.path()), sizes.back());
  EXPECT_EQ(f.rows("c"), f.rows("r"));
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, ToolImportAndCheck) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE dst ([n] INT, [t] TEXT(20), [d] DATETIME, [b] BIT)"}), "");
  // The command-line tool built with the project, found through the build directory.
  const std::string tool = std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access";
  const std::string csv = f.path() + ".csv";
  std::string lines = "n,t,d,b\n";
  // A header line and 1000 data rows.
  for (int i = 0; i < 1000; ++i) lines += std::to_string(i) + ",name " + std::to_string(i) + ",1997-01-02 03:04:05,1\n";
  testing::WriteFileBytes(csv, std::vector<uint8_t>(lines.begin(), lines.end()));
  int status = 0;
  std::string out = testing::Run(tool + " import " + testing::Quote(f.path()) + " dst " + testing::Quote(csv) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(f.rows("dst").size(), 1000u);
  out = testing::Run(tool + " check " + testing::Quote(f.path()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // The tool's check must report no problems.
  EXPECT_NE(out.find("0 problem(s)"), std::string::npos) << out;
  std::string exported = f.mdbExport("dst");
  EXPECT_NE(exported.find("999,\"name 999\",\"1997-01-02 03:04:05\",1"), std::string::npos);
}

// Rows past 256 bytes carry Jet 3's jump table (one-byte offsets, one entry
// per 256-byte block); rows of every size up to the 2 KB page's limit.
TEST(Jet3Write, WideRowsWithJumpTables) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE w ([k] INT, [a] TEXT(255), [b] TEXT(255), [c] TEXT(255), [d] TEXT(255), "
                   "[e] TEXT(255), [f] TEXT(255), [g] TEXT(255))"}),
            "");
  std::vector<std::string> statements, expected;
  // Field lengths from 0 to 255, giving row sizes both under and over 256 bytes.
  for (int n : {0, 1, 30, 36, 37, 100, 200, 254, 255}) {
    std::string values = "'" + std::to_string(n) + "'", line = std::to_string(n);
    for (char c = 'a'; c <= 'g'; ++c) {
      // Null every third column so that empty and missing fields mix.
      if ((c + n) % 3 == 0) {
        values += ", NULL";
        line += "|NULL";
      } else {
        values += ", '" + std::string(size_t(n), c) + "'";
        line += "|" + std::string(size_t(n), c);
      }
    }
    statements.push_back("INSERT INTO w VALUES(" + values + ")");
    expected.push_back(line);
  }
  ASSERT_EQ(f.run(statements), "");
  EXPECT_EQ(f.rows("w"), expected);
  // mdbtools writes an empty text and a Null alike (nothing between the
  // commas); the engine above tells them apart, as the row stores them
  // (a zero-length field with its null-mask bit set).
  std::string csv = f.mdbExport("w");
  for (const std::string& line : expected) {
    std::string want;
    size_t start = 0;
    // Turns an expected engine line into mdbtools' CSV form: the first field unquoted, other text
    // quoted, and NULL or empty both as nothing between the commas.
    while (true) {
      size_t bar = line.find('|', start);
      std::string field = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (start > 0) want += ",";
      if (start == 0) want += field;
      else if (field != "NULL" && !field.empty()) want += "\"" + field + "\"";
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_NE(csv.find(want + "\n"), std::string::npos) << want;
  }
  EXPECT_EQ(f.storageProblems(), NoProblems());
  // Seven full 255-character fields, 1785 bytes of text, still fit one row.
  EXPECT_EQ(f.run({"INSERT INTO w VALUES('1', '" + std::string(255, 'x') + "', '" + std::string(255, 'x') + "', '" +
                   std::string(255, 'x') + "', '" + std::string(255, 'x') + "', '" + std::string(255, 'x') + "', '" +
                   std::string(255, 'x') + "', '" + std::string(255, 'x') + "')"}),
            "");
  EXPECT_EQ(f.rows("w").size(), expected.size() + 1);
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

// 255 columns: the definition runs over several 2 KB pages and the long
// value columns' usage maps over several map pages.
TEST(Jet3Write, TheMostColumnsATableCanHave) {
  Jet3File f;
  const char* types[] = {"INT", "TEXT(10)", "MEMO", "DOUBLE", "BIT"};
  const char* values[] = {"'1'", "'t'", "'m'", "'2.5'", "1"};
  const char* shown[] = {"1", "t", "m", "2.5", "1"};
  std::string create = "CREATE TABLE wide (", insert = "INSERT INTO wide VALUES(", row, csv_row;
  // 255 columns cycling through five types, so 51 of them are memos.
  for (int i = 0; i < 255; ++i) {
    create += std::string(i ? ", " : "") + "[Column number " + std::to_string(i) + "] " + types[i % 5];
    insert += std::string(i ? ", " : "") + values[i % 5];
    row += std::string(i ? "|" : "") + shown[i % 5];
    // TEXT and MEMO values are quoted in the CSV, the others not.
    csv_row += std::string(i ? "," : "") + (i % 5 == 1 || i % 5 == 2 ? "\"" + std::string(shown[i % 5]) + "\"" : shown[i % 5]);
  }
  ASSERT_EQ(f.run({create + ")", insert + ")"}), "");
  EXPECT_EQ(f.rows("wide"), std::vector<std::string>{row});
  EXPECT_NE(f.mdbSchema("wide").find("[Column number 254]\t\t\tBoolean"), std::string::npos);
  EXPECT_NE(f.mdbExport("wide").find("\n" + csv_row + "\n"), std::string::npos);
  EXPECT_EQ(f.storageProblems(), NoProblems());
  // Same column list under a new name; one more column makes 256, which is refused.
  create.replace(create.find("wide"), 4, "wider");
  EXPECT_EQ(f.run({create + ", [one too many] INT)"}), "Too many fields defined.");
}

// A table without variable columns: Jet 3 rows then hold only the column
// count, the fixed part and the null mask.
TEST(Jet3Write, TablesWithoutVariableColumns) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE n ([a] INT, [b] DOUBLE, [c] BIT)", "CREATE TABLE yes ([y] BIT)",
                   "INSERT INTO n VALUES('5', '2.5', 1)", "INSERT INTO n VALUES(NULL, '-1', 0)",
                   "INSERT INTO yes VALUES(1)", "INSERT INTO yes VALUES(0)"}),
            "");
  EXPECT_EQ(f.rows("n"), (std::vector<std::string>{"5|2.5|1", "NULL|-1|0"}));
  EXPECT_EQ(f.rows("yes"), (std::vector<std::string>{"1", "0"}));
  // mdbtools shows the NULL INT as an empty field.
  EXPECT_NE(f.mdbExport("n").find("5,2.5,1\n,-1,0\n"), std::string::npos) << f.mdbExport("n");
  EXPECT_NE(f.mdbExport("yes").find("y\n1\n0\n"), std::string::npos) << f.mdbExport("yes");
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

// Enough tables that the catalog's two indexes split over several Jet 3
// index pages; dropping them all again merges them back.
TEST(Jet3Write, ManyTablesGrowAndShrinkTheCatalogIndexes) {
  Jet3File f;
  std::vector<std::string> create, drop;
  for (int i = 0; i < 150; ++i) {
    // 37 and 150 share no factor, so i * 37 % 150 visits each of 0 to 149 once, creating the
    // tables out of name order.
    std::string name = "Table number " + std::to_string(1000 + (i * 37) % 150);
    create.push_back("CREATE TABLE [" + name + "] ([v] TEXT(10), [m] MEMO)");
    create.push_back("INSERT INTO [" + name + "] VALUES('v', '" + std::string(200, 'm') + "')");
    drop.push_back("DROP TABLE [" + name + "]");
  }
  ASSERT_EQ(f.run(create), "");
  std::string tables = f.mdbTables();
  EXPECT_EQ(std::count(tables.begin(), tables.end(), '\n'), 150);
  // 1149 is one of the names created.
  EXPECT_EQ(f.rows("Table number 1149"), std::vector<std::string>{"v|" + std::string(200, 'm')});
  EXPECT_EQ(f.storageProblems(), NoProblems());
  const size_t size_before_drop = ReadFileBytes(f.path()).size();
  ASSERT_EQ(f.run(drop), "");
  EXPECT_EQ(f.mdbTables(), "");
  EXPECT_EQ(f.storageProblems(), NoProblems());
  // Dropping frees pages inside the file; its size stays the same.
  EXPECT_EQ(ReadFileBytes(f.path()).size(), size_before_drop);  // freed, not cut off
  EXPECT_GT(ZeroedPages(f.path()), 300u);                      // 150 definitions, data and long-value pages
}

TEST(Jet3Write, StoredQueriesRenamedInPlaceAndDropped) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE [Goods] ([Id] INT, [Title] TEXT(30))", "INSERT INTO [Goods] VALUES('1', 'pen')"}), "");
  // Written by AddAccess97SelectQuery, which opens, writes and commits on its own for each query.
  testing::AddAccess97SelectQuery(f.path(), "All Goods", "Goods");
  testing::AddAccess97SelectQuery(f.path(), "Old Goods", "Goods");
  {
    auto db = f.openForRead();
    EXPECT_EQ(StoredQuerySql(*db, "All Goods"), "SELECT *\r\nFROM Goods;");
  }
  EXPECT_EQ(f.mdb("mdb-queries -1 " + testing::Quote(f.path())), "All Goods\nOld Goods\n");

  ASSERT_EQ(f.rename("All Goods", "Goods Query"), "");
  // DROP TABLE also drops a stored query.
  ASSERT_EQ(f.run({"DROP TABLE [Old Goods]"}), "");
  {
    auto db = f.openForRead();
    EXPECT_EQ(StoredQuerySql(*db, "Goods Query"), "SELECT *\r\nFROM Goods;");
    EXPECT_THROW(StoredQuerySql(*db, "Old Goods"), AccessError);
  }
  EXPECT_EQ(f.mdb("mdb-queries -1 " + testing::Quote(f.path())), "Goods Query\n");
  // Its definition rows went with the dropped query; the kept one's stayed.
  std::string rows = f.mdbExport("MSysQueries");
  // The header plus the six rows of the remaining query.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 6);
  EXPECT_EQ(f.mdbTables(), "Goods\n");
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

// An Access 97 database password guards only the opening: the pages are
// stored as they are, and writing keeps the header (and so the password).
TEST(Jet3Write, PasswordProtectedDatabase) {
  // Key 0, so the pages stay plain and only the password guards the opening.
  Jet3File f(1252, 0, "Sesame97");
  ASSERT_EQ(f.run({"CREATE TABLE [Guarded] ([Id] INT, [Word] TEXT(20))", "INSERT INTO [Guarded] VALUES('1', 'open')"}),
            "");
  EXPECT_EQ(f.rows("Guarded"), std::vector<std::string>{"1|open"});
  OpenOptions wrong;
  // Differs only in letter case.
  wrong.password = "sesame97";  // passwords are case-sensitive
  try {
    Database::open(f.path(), wrong);
    ADD_FAILURE() << "opened with a wrong password";
  } catch (const AccessError& e) {
    EXPECT_STREQ(e.what(), "Not a valid password.");
  }
  {
    auto db = f.openForRead();
    // Reads the password back from the unmasked header.
    EXPECT_EQ(StoredPassword(ReadPage0(f.path()), db->format()), "Sesame97");
  }
  EXPECT_NE(f.mdbExport("Guarded").find("1,\"open\""), std::string::npos);
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

TEST(Jet3Write, EncodedDatabasePagesStayEncoded) {
  // A non-zero key encodes every page after page 0.
  Jet3File f(1252, 0x5A17C3E9u);
  ASSERT_EQ(f.run({"CREATE TABLE [Secret Notes] ([Id] COUNTER, [Body] TEXT(50), [Long] MEMO)",
                   "INSERT INTO [Secret Notes] VALUES(NULL, 'plainly visible words', '" + std::string(3000, 'w') + "')"}),
            "");
  EXPECT_EQ(f.rows("Secret Notes"), std::vector<std::string>{"1|plainly visible words|" + std::string(3000, 'w')});
  // Neither the names nor the values are readable in the file itself.
  auto bytes = ReadFileBytes(f.path());
  // Each of these would appear in plain pages, a 64-byte run of the memo's letter too.
  for (const std::string& plain : std::vector<std::string>{"Secret Notes", "plainly visible", "MSysObjects", std::string(64, 'w')})
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end()), bytes.end()) << plain;
  EXPECT_EQ(f.mdbTables(), "Secret Notes\n");
  EXPECT_NE(f.mdbExport("Secret Notes").find("1,\"plainly visible words\",\"" + std::string(3000, 'w') + "\""),
            std::string::npos);
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

// In a batch, a row the checks refuse is refused alone; the rows before and
// after it are stored when the batch commits.
TEST(Jet3Write, BulkAppendRefusesABadRowAloneAndKeepsTheOthers) {
  Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE [Batch] ([n] INT, [t] TEXT(5))"}), "");
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    sql::Executor::BulkAppend bulk(ex, "Batch");
    auto row = [](int n, const std::string& t) {
      std::vector<Value> r(2);
      r[0].setInt(n);
      r[1].setText() = t;
      return r;
    };
    // Row 2 holds a character code page 1252 lacks and row 3 has seven characters for TEXT(5);
    // both are refused.
    for (auto r : {row(1, "Zoë"), row(2, "\xe4\xb8\xad"), row(3, "toolong"), row(4, "Anaïs")}) {
      try {
        bulk.add(r);
      } catch (const AccessError&) {
      }
      // A refused row leaves the batch open.
      EXPECT_TRUE(bulk.open());
    }
    bulk.commit();
    // Only the two accepted rows count.
    EXPECT_EQ(bulk.rows(), 2u);
  }
  EXPECT_EQ(f.rows("Batch"), (std::vector<std::string>{"1|Zoë", "4|Anaïs"}));
  EXPECT_NE(f.mdbExport("Batch").find("1,\"Zoë\"\n4,\"Anaïs\""), std::string::npos) << f.mdbExport("Batch");
  EXPECT_EQ(f.storageProblems(), NoProblems());
}

}  // namespace
}  // namespace accessdb
