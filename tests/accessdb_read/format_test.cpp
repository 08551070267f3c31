// The format layer and the record decoders on known vectors and synthetic
// bytes: RC4, the header mask, passwords, Jet4 page encoding, text codecs,
// the Jet3 row layout, Decimal and date values.
#include <gtest/gtest.h>

#include <cstring>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/header.h"
#include "accessdb/format/jet_page_codec.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/rc4.h"
#include "accessdb/format/text_codec.h"
#include "accessdb/record/column_decoder.h"
#include "accessdb/record/row_layout.h"
#include "accessdb/write/code_page_text.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

TEST(AccessdbReadFormat, Rc4MatchesThePublishedVector) {
  const uint8_t key[] = {'K', 'e', 'y'};
  uint8_t text[] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  Rc4(key, 3).apply(text, sizeof text);
  const uint8_t expected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
  EXPECT_EQ(0, std::memcmp(text, expected, sizeof text));
}

TEST(AccessdbReadFormat, HeaderMaskIsTheKnownKeystream) {
  const auto& m = HeaderMask();
  ASSERT_EQ(m.size(), 128u);
  EXPECT_EQ(m[0], 0xB5);
  EXPECT_EQ(m[1], 0x6F);
  EXPECT_EQ(m[2], 0x03);
  EXPECT_EQ(m[127], 0xD4);
}

namespace {

// Writes `password` into a copy's header the way Jet4 stores it.
std::string WithPassword(const std::string& source, const std::u16string& password, const std::string& name) {
  auto bytes = ReadFile(source);
  std::vector<uint8_t> page0(bytes.begin(), bytes.begin() + 4096);
  FormatInfo f = ParseHeader(page0, source);
  int32_t days = int32_t(f.creation_date);
  uint8_t dm[4];
  std::memcpy(dm, &days, 4);
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < 40; ++i) {
    uint8_t plain = 0;
    if (i / 2 < password.size()) plain = uint8_t(i % 2 ? password[i / 2] >> 8 : password[i / 2] & 0xFF);
    bytes[header::kPassword + i] = uint8_t(plain ^ dm[i % 4] ^ mask[header::kPassword - header::kMaskedOffset + i]);
  }
  const std::string out = TempPath(name);
  WriteFile(out, bytes);
  return out;
}

}  // namespace

TEST(AccessdbReadFormat, DatabasePasswordIsChecked) {
  const std::string file = WithPassword(SharedData("V2000/delTestV2000.mdb"), u"Se;cr\u00e9t", "pwd.mdb");
  std::vector<uint8_t> page0 = ReadFile(file);
  page0.resize(4096);
  FormatInfo f = ParseHeader(page0, file);
  EXPECT_EQ(StoredPassword(page0, f), "Se;cr\xC3\xA9t");
  try {
    Database::open(file, {"wrong"});
    FAIL() << "a wrong password opened the file";
  } catch (const AccessError& e) {
    EXPECT_STREQ(e.what(), "Not a valid password.");
  }
  EXPECT_THROW(Database::open(file, {""}), AccessError);
  auto db = Database::open(file, {"Se;cr\xC3\xA9t"});
  EXPECT_NO_THROW(db->table("Table"));
}

TEST(AccessdbReadFormat, FileWithoutPasswordOpensWithAnyPassword) {
  EXPECT_NO_THROW(Database::open(SharedData("templates/empty2003.mdb"), {"anything"}));
}

TEST(AccessdbReadFormat, Jet4FileWithRc4EncodedPagesReadsLikeThePlainFile) {
  const std::string source = SharedData("V2000/delTestV2000.mdb");
  auto bytes = ReadFile(source);
  const uint32_t key = 0x1234ABCD;
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < 4; ++i)
    bytes[header::kDatabaseKey + i] = uint8_t(((key >> (8 * i)) & 0xFF) ^ mask[header::kDatabaseKey - header::kMaskedOffset + i]);
  JetPageCodec codec(key);
  for (size_t pg = 1; pg < bytes.size() / 4096; ++pg) codec.encode(uint32_t(pg), &bytes[pg * 4096], 4096);
  const std::string file = TempPath("encoded.mdb");
  WriteFile(file, bytes);

  auto plain = Database::open(source);
  auto encoded = Database::open(file);
  EXPECT_EQ(encoded->format().database_key, key);
  auto a = plain->scan(plain->table("Table"));
  auto b = encoded->scan(encoded->table("Table"));
  int rows = 0;
  while (a->next()) {
    ASSERT_TRUE(b->next());
    for (size_t i = 0; i < a->row().size(); ++i) EXPECT_EQ(FormatValue(a->row()[i]), FormatValue(b->row()[i]));
    ++rows;
  }
  EXPECT_FALSE(b->next());
  EXPECT_GT(rows, 0);
}

TEST(AccessdbReadFormat, UnicodeCompressionAlternatesOneAndTwoByteRuns) {
  // "Ab" compressed, then a UCS-2 run with U+20AC, then "c" compressed again.
  const uint8_t data[] = {0xFF, 0xFE, 'A', 'b', 0x00, 0xAC, 0x20, 0x00, 'c'};
  std::string out;
  AppendJet4Text(data, sizeof data, out);
  EXPECT_EQ(out, "Ab\xE2\x82\xAC" "c");
  const uint8_t plain[] = {'H', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE};  // "Hi" + U+1F600 as a surrogate pair
  out.clear();
  AppendJet4Text(plain, sizeof plain, out);
  EXPECT_EQ(out, "Hi\xF0\x9F\x98\x80");
}

TEST(AccessdbReadFormat, Jet3TextUsesItsCodePage) {
  const uint8_t euro[] = {0x80, 'x'};
  EXPECT_EQ(DecodeCodePageText(euro, 2, 1252), "\xE2\x82\xACx");
  const uint8_t cyr[] = {0xC0};  // Cyrillic capital A in 1251
  EXPECT_EQ(DecodeCodePageText(cyr, 1, 1251), "\xD0\x90");
  // 1252's five unassigned bytes read as the C1 controls of their value,
  // as Windows reads them, and every byte goes back to itself.
  const uint8_t unassigned[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  EXPECT_EQ(DecodeCodePageText(unassigned, 5, 1252), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  std::vector<uint8_t> all;
  for (int b = 1; b < 256; ++b) all.push_back(uint8_t(b));
  std::vector<uint8_t> again;
  ASSERT_TRUE(write::EncodeCodePageText(DecodeCodePageText(all.data(), all.size(), 1252), 1252, again));
  EXPECT_EQ(again, all);
}

TEST(AccessdbReadFormat, Jet3RowWithJumpTableLocatesColumnsPast256Bytes) {
  // A Jet3 row of 300 bytes: 3 columns (0 fixed Long, 1 and 2 variable).
  // Column 1 spans 5..205, column 2 spans 205..290; eod at 290.
  std::vector<uint8_t> row(300, 0);
  row[0] = 3;                      // column count
  row[1] = 0x2A;                   // fixed Long at offset 0 after the count
  for (int i = 5; i < 205; ++i) row[i] = 'a';
  for (int i = 205; i < 290; ++i) row[i] = 'b';
  const size_t mask_pos = 299;     // one null-mask byte
  row[mask_pos] = 0x07;
  row[mask_pos - 1] = 2;           // var count
  // One jump entry ((300-1)/256 = 1): first var entry whose offset is >= 256: entry 2 (eod at 290).
  row[mask_pos - 2] = 2;
  // Offset table, reversed, just before the jump table: entry0=5, entry1=205, entry2(eod)=290-256.
  row[mask_pos - 3] = 5;
  row[mask_pos - 4] = 205;
  row[mask_pos - 5] = uint8_t(290 - 256);
  FormatInfo f;
  f.version = JetVersion::Jet3;
  f.page_size = 2048;
  RowLayout layout;
  ASSERT_TRUE(layout.parse(row.data(), row.size(), f));
  ColumnDef c1;
  c1.type = ColumnType::Text;
  c1.number = 1;
  c1.var_index = 0;
  ColumnDef c2 = c1;
  c2.number = 2;
  c2.var_index = 1;
  const uint8_t* p;
  size_t n;
  ASSERT_TRUE(layout.locate(c1, &p, &n));
  EXPECT_EQ(p - row.data(), 5);
  EXPECT_EQ(n, 200u);
  ASSERT_TRUE(layout.locate(c2, &p, &n));
  EXPECT_EQ(p - row.data(), 205);
  EXPECT_EQ(n, 85u);
}

TEST(AccessdbReadFormat, RowLayoutRejectsCountersThatDoNotFit) {
  FormatInfo f;
  std::vector<uint8_t> row = {0xFF, 0xFF, 0x00, 0x00};  // 65535 columns in 4 bytes
  RowLayout layout;
  EXPECT_FALSE(layout.parse(row.data(), row.size(), f));
}

TEST(AccessdbReadFormat, RowsOfTablesWithoutVariableColumnsEndWithTheNullMask) {
  // [count][Long][Integer][null mask]: no end-of-data entry, no var count.
  // The last fixed bytes (here FF 7F) must not be taken for a var count.
  for (bool jet3 : {false, true}) {
    SCOPED_TRACE(jet3 ? "Jet3" : "Jet4");
    FormatInfo f;
    if (jet3) f.version = JetVersion::Jet3;
    std::vector<uint8_t> row;
    if (jet3) row.push_back(2);
    else row.insert(row.end(), {2, 0});
    row.insert(row.end(), {0x39, 0x30, 0, 0, 0xFF, 0x7F, 0x03});
    RowLayout layout;
    EXPECT_FALSE(jet3 ? false : layout.parse(row.data(), row.size(), f, true));
    ASSERT_TRUE(layout.parse(row.data(), row.size(), f, false));
    ColumnDef a;
    a.type = ColumnType::Long;
    a.flags = column_flag::kFixed;
    ColumnDef b = a;
    b.type = ColumnType::Integer;
    b.number = 1;
    b.fixed_offset = 4;
    auto pager = Pager::open(SharedData("templates/empty2000.mdb"), OpenMode::ReadOnly);
    ColumnDecoder decoder(*pager, f);
    Value v;
    decoder.decode(layout, a, v);
    EXPECT_EQ(FormatValue(v), "12345");
    decoder.decode(layout, b, v);
    EXPECT_EQ(FormatValue(v), "32767");
  }
}

TEST(AccessdbReadFormat, DecimalMagnitudeIsFourWordsMostSignificantFirst) {
  uint8_t p[17] = {0x80};
  p[13] = 0x39; p[14] = 0x30;  // least significant word = 12345
  p[9] = 0x01;                 // next word = 1  -> 2^32 + 12345
  bool negative = false;
  __int128 v = DecodeNumericMagnitude(p, &negative);
  EXPECT_TRUE(negative);
  EXPECT_EQ((long long)v, (1LL << 32) + 12345);
  Value d;
  d.setDecimal(-v, 18, 4);
  EXPECT_EQ(FormatValue(d), "-429497.9641");
}

TEST(AccessdbReadFormat, OleDatesBefore1900CountTheFractionForward) {
  Value v;
  v.setDate(-1.25);
  EXPECT_EQ(FormatValue(v), "1899-12-29 06:00:00");
  v.setDate(2.75);
  EXPECT_EQ(FormatValue(v), "1900-01-01 18:00:00");
  v.setDate(-693593.0);  // 0001-01-01
  EXPECT_EQ(FormatValue(v), "0001-01-01 00:00:00");
  v.setDate(0.99999999999);  // rounds up into the next day
  EXPECT_EQ(FormatValue(v), "1899-12-31 00:00:00");
}

TEST(AccessdbReadFormat, ValuesFormatWithTheirExactScale) {
  Value v;
  v.setCurrency(-5);
  EXPECT_EQ(FormatValue(v), "-0.0005");
  v.setSingle(1.1f);
  EXPECT_EQ(FormatValue(v), "1.1");
  v.setDouble(0.1);
  EXPECT_EQ(FormatValue(v), "0.1");
  v.kind = ValueKind::Guid;
  for (int i = 0; i < 16; ++i) v.guid[i] = uint8_t(i);
  EXPECT_EQ(FormatValue(v), "{00010203-0405-0607-0809-0A0B0C0D0E0F}");
}

TEST(AccessdbReadFormat, ExtendedDateTextParses) {
  const char* text = "0000000000000738884:0000000451234567000:7";  // 2023-12-31 12:32:03.4567
  ExtendedDate e;
  ASSERT_TRUE(ParseExtendedDate(reinterpret_cast<const uint8_t*>(text), std::strlen(text), &e));
  EXPECT_EQ(e.year, 2023);
  EXPECT_EQ(e.month, 12);
  EXPECT_EQ(e.day, 31);
  EXPECT_EQ(e.hour, 12);
  EXPECT_EQ(e.minute, 32);
  EXPECT_EQ(e.second, 3);
  EXPECT_EQ(e.nanosecond, 456700000u);
  EXPECT_FALSE(ParseExtendedDate(reinterpret_cast<const uint8_t*>("12:x"), 4, &e));
}

TEST(AccessdbReadFormat, CalculatedColumnsUnwrapTheirStoredValue) {
  // Jet4 row: 1 column, a calculated Long stored in a 27-byte wrapper.
  std::vector<uint8_t> row = {1, 0};
  std::vector<uint8_t> wrapper(27, 0xEE);
  wrapper[16] = 4; wrapper[17] = 0; wrapper[18] = 0; wrapper[19] = 0;
  wrapper[20] = 0x39; wrapper[21] = 0x30; wrapper[22] = 0; wrapper[23] = 0;  // 12345
  row.insert(row.end(), wrapper.begin(), wrapper.end());
  const uint16_t eod = uint16_t(row.size());
  row.push_back(uint8_t(eod)); row.push_back(uint8_t(eod >> 8));  // end of var data
  row.push_back(0); row.push_back(0);                             // no var columns
  row.push_back(0x01);                                            // null mask
  FormatInfo f;
  RowLayout layout;
  ASSERT_TRUE(layout.parse(row.data(), row.size(), f));
  ColumnDef c;
  c.type = ColumnType::Long;
  c.flags = column_flag::kFixed;
  c.extra_flags = column_extra_flag::kCalculated;
  c.length = 27;
  auto pager = Pager::open(SharedData("templates/empty2000.mdb"), OpenMode::ReadOnly);
  ColumnDecoder decoder(*pager, f);
  Value v;
  decoder.decode(layout, c, v);
  ASSERT_EQ(v.kind, ValueKind::Int);
  EXPECT_EQ(v.integer, 12345);
}

// A calculated value's wrapper: 16 bytes, the value's length, the value,
// 3 trailing bytes (23 bytes around the value).
std::vector<uint8_t> Wrapped(const std::vector<uint8_t>& value) {
  std::vector<uint8_t> w(16, 0);
  const uint32_t n = uint32_t(value.size());
  for (int i = 0; i < 4; ++i) w.push_back(uint8_t(n >> (8 * i)));
  w.insert(w.end(), value.begin(), value.end());
  w.insert(w.end(), 3, 0);
  return w;
}

TEST(AccessdbReadFormat, CalculatedValuesAreTypedByTheirResultType) {
  FormatInfo f;
  f.version = JetVersion::Ace14;
  auto pager = Pager::open(SharedData("templates/empty2010.accdb"), OpenMode::ReadOnly);
  ColumnDecoder decoder(*pager, f);
  auto decode = [&](ColumnType type, const std::vector<uint8_t>& stored, bool present = true) {
    // One column stored as variable data of a Jet4 row.
    std::vector<uint8_t> row = {1, 0};
    row.insert(row.end(), stored.begin(), stored.end());
    const uint16_t eod = uint16_t(row.size());
    for (uint16_t off : {eod, uint16_t(2)}) { row.push_back(uint8_t(off)); row.push_back(uint8_t(off >> 8)); }
    row.insert(row.end(), {1, 0, uint8_t(present ? 1 : 0)});
    RowLayout layout;
    EXPECT_TRUE(layout.parse(row.data(), row.size(), f));
    ColumnDef c;
    c.type = type;
    c.extra_flags = column_extra_flag::kCalculated;
    Value v;
    decoder.decode(layout, c, v);
    return v.isNull() ? std::string("NULL") : FormatValue(v);
  };
  // Yes/No: a byte in the wrapper, not the null-mask bit.
  EXPECT_EQ(decode(ColumnType::Boolean, Wrapped({0xFF})), "1");
  EXPECT_EQ(decode(ColumnType::Boolean, Wrapped({0x00})), "0");
  EXPECT_EQ(decode(ColumnType::Boolean, Wrapped({0xFF}), false), "NULL");
  // Decimal: [length][scale][sign] then 16 bytes in two little-endian
  // halves, the high half first: -1234567890123456789012.345 (scale 3).
  {
    std::vector<uint8_t> d = {18, 0, 3, 1};
    const unsigned __int128 mag = (unsigned __int128)1234567890123456789ull * 1000000 + 12345;
    for (int half : {1, 0})
      for (int i = 0; i < 8; ++i) d.push_back(uint8_t(uint64_t(mag >> (64 * half)) >> (8 * i)));
    EXPECT_EQ(decode(ColumnType::Numeric, Wrapped(d)), "-1234567890123456789012.345");
  }
  // ... and a 12-byte magnitude: a 4-byte group first. 7.5 (scale 1).
  EXPECT_EQ(decode(ColumnType::Numeric, Wrapped({14, 0, 1, 0, 0, 0, 0, 0, 75, 0, 0, 0, 0, 0, 0, 0})), "7.5");
  // Memo: the long value (inline here) holds the wrapper around the text.
  {
    const auto text = Wrapped({'H', 0, 'i', 0});
    std::vector<uint8_t> lv = {uint8_t(text.size()), 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
    lv.insert(lv.end(), text.begin(), text.end());
    EXPECT_EQ(decode(ColumnType::Memo, lv), "Hi");
  }
  EXPECT_EQ(decode(ColumnType::Text, Wrapped({'a', 0, 'b', 0})), "ab");
  EXPECT_EQ(decode(ColumnType::Double, Wrapped({0, 0, 0, 0, 0, 0, 0x04, 0x40})), "2.5");
  // A type this engine does not know: its stored bytes, as hex.
  ColumnDef unknown;
  unknown.type = ColumnType(0x16);
  Value v;
  const uint8_t raw[] = {0xAB, 0x01};
  decoder.decodeBytes(unknown, raw, 2, v);
  EXPECT_EQ(FormatValue(v), "AB01");
}
