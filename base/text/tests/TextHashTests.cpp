#include "base/text/TextHash.h"

#include <gtest/gtest.h>

#include "base/text/tests/TextTestSupport.h"

namespace {

using CBase::HashPath;
using CBase::HashText;
using CBase::HashTextNoCase;
using CBase::TextHashNoLimit;

TEST(TextHash, KnownValues) {
  struct SCase {
    const char* text;
    std::uint32_t maximum;
    std::uint32_t expected;
  } const cases[] = {
      {"abc", TextHashNoLimit, 0xF1AF0000u},
      {"a", TextHashNoLimit, 0x0F450000u},
      // Long enough for the top four bits to be folded back in.
      {"abcdefghijklmnop", TextHashNoLimit, 0x49A9A0FDu},
      {"", TextHashNoLimit, 0u},
      {nullptr, TextHashNoLimit, 0u},
      {"abc", 0, 1u},
      {"", 0, 0u},  // emptiness is checked before the length limit
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.text ? row.text : "(null)");
    EXPECT_EQ(row.expected, HashText(row.text, row.maximum));
    EXPECT_EQ(row.expected, HashTextNoCase(row.text, row.maximum));
    EXPECT_EQ(row.expected, HashPath(row.text, row.maximum));
  }
}

TEST(TextHash, MaximumLengthCutsTheInput) {
  EXPECT_EQ(HashText("ab"), HashText("abc", 2));
  EXPECT_NE(HashText("abc"), HashText("abc", 2));
  EXPECT_EQ(HashText("abc"), HashText("abc", 3));
  EXPECT_EQ(HashText("abc"), HashText("abc", 1000));
}

TEST(TextHash, MaximumLengthStopsBeforeTheByteAfterIt) {
  // Four bytes without a terminator, the last one right before a no-access
  // page: a hash bounded to four bytes must not look at a fifth.
  const Testing::CPageEndText<char> text("abCD", 4);
  ASSERT_TRUE(text.IsGuarded());
  EXPECT_EQ(HashText("abCD"), HashText(text.Text(), 4));
  EXPECT_EQ(HashTextNoCase("abcd"), HashTextNoCase(text.Text(), 4));
  EXPECT_EQ(HashPath("abcd"), HashPath(text.Text(), 4));
}

TEST(TextHash, HighBytesCountAsNegative) {
  // 'a' * 16 + (0xE9 - 256) is the sum that '_' * 16 + '\t' gives; taken as
  // unsigned it would be the sum of "o\t".
  EXPECT_EQ(HashText("_\t"), HashText("a\xE9"));
  EXPECT_NE(HashText("o\t"), HashText("a\xE9"));
}

TEST(TextHash, FoldingForms) {
  EXPECT_EQ(HashText("abc"), HashTextNoCase("ABC"));
  EXPECT_NE(HashText("ABC"), HashText("abc"));
  EXPECT_EQ(HashPath("Data/Base"), HashPath("data\\base"));
  EXPECT_EQ(HashText("data\\base"), HashPath("Data/Base"));
  // The case-folding form leaves the separators alone.
  EXPECT_NE(HashTextNoCase("data/base"), HashTextNoCase("data\\base"));
  // Only ASCII letters fold: 0xC9 and 0xE9 stay different.
  EXPECT_NE(HashTextNoCase("\xC9"), HashTextNoCase("\xE9"));
}

TEST(TextHash, ZeroSumGivesOne) {
  // "\x01" followed by 0xF0 sums to 16 - 16 = 0.
  EXPECT_EQ(1u, HashText("\x01\xF0"));
}

}  // namespace
