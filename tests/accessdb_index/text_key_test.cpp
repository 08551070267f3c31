// Text keys: the shapes Access gives plain, accented, unprintable and
// "flagged" (kana) characters, per sort order and direction. The real-file
// suite proves plain names against Access's own indexes; these pin down the
// secondary parts that the sample files do not exercise.
#include <gtest/gtest.h>

#include "accessdb/index/text_key.h"
#include "test_bytes.h"

namespace accessdb {
namespace {

using testing::Hex;

std::string Key(std::u16string text, TextSortOrder order, bool ascending = true) {
  std::vector<uint8_t> out;
  AppendTextKey(text, order, ascending, out);
  return Hex(out);
}

TEST(TextKey, PlainLettersFoldCaseAndEndWithEndMarks) {
  EXPECT_EQ(Key(u"MSysDb", TextSortOrder::GeneralLegacy), "60 6B 76 6B 4F 4C 01 00");
  EXPECT_EQ(Key(u"msysdb", TextSortOrder::GeneralLegacy), Key(u"MSYSDB", TextSortOrder::GeneralLegacy));
  EXPECT_EQ(Key(u"AAAA", TextSortOrder::General), "0E 02 0E 02 0E 02 0E 02 01 00");
  EXPECT_EQ(Key(u"", TextSortOrder::General), "01 00");
}

TEST(TextKey, AccentGoesToTheSecondaryPartWithPlaceholdersBeforeIt) {
  // e-acute sorts with e inline; its accent follows the inline part, after
  // one placeholder (02) per preceding character.
  EXPECT_EQ(Key(u"AA\u00e9AA", TextSortOrder::GeneralLegacy), "4A 4A 51 4A 4A 01 02 02 0E 00");
  EXPECT_EQ(Key(u"AA\u00e9AA", TextSortOrder::General), "0E 02 0E 02 0E 21 0E 02 0E 02 01 02 02 0E 00");
  // Trailing placeholders are dropped: an accent-free text has none.
  EXPECT_EQ(Key(u"\u00e9", TextSortOrder::GeneralLegacy), "51 01 0E 00");
}

TEST(TextKey, UnprintableCharacterIsKeptApartWithItsPosition) {
  // "-" leaves the inline part; 80 0F is 7 + 4 * 2 (its position) with the
  // top bit set, 06 a separator, then the character's code.
  EXPECT_EQ(Key(u"AA-AA", TextSortOrder::General),
            "0E 02 0E 02 0E 02 0E 02 01 01 01 01 80 0F 06 82 00");
}

TEST(TextKey, ModifierCharacterAdjustsThePreviousAccentCode) {
  EXPECT_EQ(Key(u"AA\u3099AA", TextSortOrder::General), "0E 02 0E 02 0E 02 0E 02 01 02 03 00");
}

TEST(TextKey, KanaFlagsArePackedThreeToAByteWithTheirSuffix) {
  EXPECT_EQ(Key(u"AA\u3041AA", TextSortOrder::General),
            "0E 02 0E 02 7F 02 0E 02 0E 02 01 01 01 A0 FF 02 80 FF 80 00");
  // A trailing flag of 3 is dropped, the suffix stays.
  EXPECT_EQ(Key(u"AA\u30A2AA", TextSortOrder::General),
            "0E 02 0E 02 7F 02 0E 02 0E 02 01 01 01 FF 02 80 FF 80 00");
}

TEST(TextKey, DescendingInvertsAllButTheFinalEndMark) {
  EXPECT_EQ(Key(u"abc", TextSortOrder::GeneralLegacy, false), "B5 B3 B2 FE FF 00");
}

TEST(TextKey, OnlyTheFirst255CharactersCount) {
  std::u16string long_text(300, u'x');
  std::u16string cut(255, u'x');
  EXPECT_EQ(Key(long_text, TextSortOrder::General), Key(cut, TextSortOrder::General));
  EXPECT_NE(Key(cut, TextSortOrder::General), Key(std::u16string(254, u'x'), TextSortOrder::General));
}

TEST(TextKey, Access97KeepsAccentsAsNibbles) {
  EXPECT_EQ(Key(u"Ab", TextSortOrder::General97), "60 61 00");
  // E-acute: inline E, then a nibble string 0, placeholder for the
  // significant A, the accent 4, closing 0.
  EXPECT_EQ(Key(u"Ab\u00c9", TextSortOrder::General97), "60 61 66 02 40");
}

TEST(TextKey, KeysOrderTextsTheWayAccessSortsThem) {
  std::vector<std::u16string> sorted = {u"", u"a", u"A b", u"ab", u"abc", u"b", u"z"};
  for (TextSortOrder order : {TextSortOrder::GeneralLegacy, TextSortOrder::General}) {
    for (size_t i = 1; i < sorted.size(); ++i) {
      std::vector<uint8_t> a, b;
      AppendTextKey(sorted[i - 1], order, true, a);
      AppendTextKey(sorted[i], order, true, b);
      EXPECT_LT(a, b) << i;
      std::vector<uint8_t> da, db;
      AppendTextKey(sorted[i - 1], order, false, da);
      AppendTextKey(sorted[i], order, false, db);
      EXPECT_GT(da, db) << i;
    }
  }
}

TEST(TextKey, Utf8ConversionHandlesAllLengthsAndBadBytes) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE3\x81\x81"), u"a\u00e9\u3041");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
}

}  // namespace
}  // namespace accessdb
