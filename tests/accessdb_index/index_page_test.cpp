// Index pages: decoding Access's pages and writing them back byte for byte,
// prefix compression, and refusing damaged pages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_page.h"

namespace accessdb {
namespace {

std::string Sample(const std::string& relative) { return std::string(FERROLINK_SHARED_DATA) + "/" + relative; }

IndexEntry Entry(std::vector<uint8_t> key, uint32_t page, uint8_t row, uint32_t child = 0) {
  IndexEntry e;
  e.key = std::move(key);
  e.row = {page, row};
  e.child = child;
  return e;
}

// Access leaves old bytes after the entries; everything up to the end of the
// entries must match.
TEST(IndexPage, AccessPagesReencodeToTheSameBytes) {
  size_t pages = 0, nodes = 0, prefixed = 0;
  for (const char* file : {"V2000/compIndexTestV2000.mdb", "V2000/indexTestV2000.mdb", "V2007/indexTestV2007.accdb",
                           "V2010/binIdxTestV2010.accdb"}) {
    std::unique_ptr<Database> db = Database::open(Sample(file));
    IndexPageLayout layout = IndexPageLayout::forFormat(db->format());
    for (uint32_t n = 1; n < db->pager().pageCount(); ++n) {
      std::vector<uint8_t> original(db->pager().page(n), db->pager().page(n) + layout.page_size);
      if ((original[0] != kIndexLeafPage && original[0] != kIndexNodePage) || original[1] != 0x01) continue;
      IndexPage page = DecodeIndexPage(original.data(), n, layout);
      std::vector<uint8_t> again(layout.page_size);
      EncodeIndexPage(page, layout, again.data(), page.stored_prefix);
      size_t used = layout.page_size - (original[2] | original[3] << 8);
      ASSERT_EQ(0, std::memcmp(original.data(), again.data(), used)) << file << " page " << n;
      ++pages;
      nodes += page.leaf ? 0 : 1;
      prefixed += page.stored_prefix ? 1 : 0;
    }
  }
  EXPECT_GT(pages, 50u);
  EXPECT_GE(nodes, 3u);
  EXPECT_GE(prefixed, 2u);
}

TEST(IndexPage, SharedPrefixIsStoredOnceAndRestoredOnRead) {
  IndexPageLayout layout;
  IndexPage page;
  page.number = 9;
  page.tdef_page = 5;
  page.prev = 3;
  page.next = 11;
  page.entries = {Entry({0x7F, 0x10, 0x20, 0x30}, 100, 1), Entry({0x7F, 0x10, 0x20, 0x31}, 100, 2),
                  Entry({0x7F, 0x10, 0x21}, 7, 0)};
  std::vector<uint8_t> bytes(layout.page_size);
  EncodeIndexPage(page, layout, bytes.data());
  EXPECT_EQ(bytes[24], 2);  // 7F 10 shared
  EXPECT_EQ(EncodedEntryBytes(page), 8u + 8u + 7u - 2u * 2u);
  IndexPage back = DecodeIndexPage(bytes.data(), 9, layout);
  ASSERT_EQ(back.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.entries[i].compare(page.entries[i]), 0);
  EXPECT_EQ(back.tdef_page, 5u);
  EXPECT_EQ(back.prev, 3u);
  EXPECT_EQ(back.next, 11u);
  EXPECT_TRUE(back.leaf);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, int(layout.page_size - layout.entriesOffset() - EncodedEntryBytes(page)));
}

TEST(IndexPage, NodeEntriesCarryTheirChildAndTheTailStaysInTheHeader) {
  IndexPageLayout layout;
  IndexPage node;
  node.number = 4;
  node.leaf = false;
  node.tail = 77;
  node.entries = {Entry({0x7F, 1}, 10, 1, 55)};
  std::vector<uint8_t> bytes(layout.page_size);
  EncodeIndexPage(node, layout, bytes.data());
  EXPECT_EQ(bytes[0], kIndexNodePage);
  IndexPage back = DecodeIndexPage(bytes.data(), 4, layout);
  EXPECT_FALSE(back.leaf);
  EXPECT_EQ(back.tail, 77u);
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_EQ(back.entries[0].child, 55u);
}

TEST(IndexPage, TooManyEntriesAreRefused) {
  IndexPageLayout layout;
  IndexPage page;
  for (uint32_t i = 0; i < 600; ++i) page.entries.push_back(Entry({0x7F, uint8_t(i >> 8), uint8_t(i), 1, 2, 3}, i + 1, 0));
  EXPECT_FALSE(FitsOnPage(page, layout));
  std::vector<uint8_t> bytes(layout.page_size);
  EXPECT_THROW(EncodeIndexPage(page, layout, bytes.data()), AccessError);
}

TEST(IndexPage, DamagedPagesAreReportedNotTrusted) {
  IndexPageLayout layout;
  std::vector<uint8_t> bytes(layout.page_size, 0);
  bytes[0] = 0x01;  // a data page
  EXPECT_THROW(DecodeIndexPage(bytes.data(), 3, layout), AccessError);
  bytes[0] = kIndexLeafPage;
  bytes[layout.mask_offset] = 0x04;  // an entry of two bytes: too short for a row pointer
  EXPECT_THROW(DecodeIndexPage(bytes.data(), 3, layout), AccessError);
  bytes[layout.mask_offset] = 0x20;  // 5 bytes
  bytes[24] = 9;                     // prefix longer than the first entry
  EXPECT_THROW(DecodeIndexPage(bytes.data(), 3, layout), AccessError);
  bytes[24] = 0;
  std::fill(bytes.begin() + layout.mask_offset, bytes.begin() + layout.entriesOffset(), 0);
  bytes[layout.entriesOffset() - 1] = 0x80;  // an entry ending past the page
  EXPECT_THROW(DecodeIndexPage(bytes.data(), 3, layout), AccessError);
  try {
    bytes[0] = 0x01;
    DecodeIndexPage(bytes.data(), 3, layout);
  } catch (const AccessError& e) {
    EXPECT_NE(std::string(e.what()).find("page 3"), std::string::npos);
  }
}

TEST(IndexPage, RandomBytesNeverReadOutsideThePage) {
  IndexPageLayout layout;
  std::mt19937 rng(42);
  size_t decoded = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes(layout.page_size);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    bytes[0] = round % 2 ? kIndexLeafPage : kIndexNodePage;
    // Sparse masks make plausible entries; dense ones make many tiny ones.
    if (round % 3 == 0) {
      std::fill(bytes.begin() + layout.mask_offset, bytes.begin() + layout.entriesOffset(), 0);
      for (uint32_t end = 10 + rng() % 30; end < layout.maxEntryBytes(); end += 9 + rng() % 40)
        bytes[layout.mask_offset + end / 8] |= uint8_t(1 << (end % 8));
    }
    if (round % 4 == 0) bytes[24] = bytes[25] = 0;
    try {
      IndexPage page = DecodeIndexPage(bytes.data(), 7, layout);
      ++decoded;
      std::vector<uint8_t> again(layout.page_size);
      if (FitsOnPage(page, layout)) EncodeIndexPage(page, layout, again.data());
    } catch (const AccessError&) {
    }
  }
  EXPECT_GT(decoded, 0u);
}

TEST(IndexPage, Jet3LayoutHasItsOwnOffsets) {
  FormatInfo jet3;
  jet3.version = JetVersion::Jet3;
  jet3.page_size = 2048;
  IndexPageLayout layout = IndexPageLayout::forFormat(jet3);
  EXPECT_EQ(layout.entriesOffset(), 248u);
  EXPECT_EQ(layout.maxEntryBytes(), 1800u);
  IndexPage page;
  page.entries = {Entry({0x7F, 0x41}, 12, 3)};
  page.prev = 2;
  std::vector<uint8_t> bytes(layout.page_size);
  EncodeIndexPage(page, layout, bytes.data());
  EXPECT_EQ(bytes[8], 2);
  IndexPage back = DecodeIndexPage(bytes.data(), 1, layout);
  EXPECT_EQ(back.prev, 2u);
  EXPECT_EQ(back.entries[0].row.page, 12u);
}

}  // namespace
}  // namespace accessdb
