/*
 * Checks a C text library through tables of small cases: bounded copy, append and format into char
 * buffers, then allocation, searching, in-place edits and byte comparison. The bounded writers run
 * on a block of 64 marker bytes, and after each call the test compares the text and scans from the
 * given size on for a changed marker. Copy and append may fill all but one byte of the size, while
 * the format functions stop one character earlier, so the two groups have separate tables. Null
 * pointers and size zero are tested as ordinary input with defined results.
 */
#include "base/text/CText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace CBase;

constexpr char Untouched = '#';

// A buffer filled with a marker, so writes at or past the given size show.
struct SGuardedBuffer {
  // The sizes used with this block are at most 8, so at least 56 marker bytes lie behind the
  // permitted range.
  char bytes[64];
  SGuardedBuffer() { std::memset(bytes, Untouched, sizeof bytes); }
  // Fills with markers first and then copies the text with its terminator, so the text may have at
  // most 63 characters.
  explicit SGuardedBuffer(const char* text) : SGuardedBuffer() { std::memcpy(bytes, text, std::strlen(text) + 1); }
  bool UntouchedFrom(unsigned offset) const {
    for (unsigned i = offset; i < sizeof bytes; ++i) {
      if (bytes[i] != Untouched) return false;
    }
    return true;
  }
};

// The kept length is the smallest of source length, maximum and size - 1. With size 4 and
// "abcdef", a maximum of 100 keeps 3 characters and a maximum of 2 keeps 2.
TEST(CText, CopyTextCutsAtSizeAndMaximum) {
  struct SCase {
    const char* name;
    unsigned size;
    const char* source;
    unsigned maximum;
    const char* expected;
  } const cases[] = {
      {"size cuts", 4, "abcdef", 100, "abc"},
      {"maximum cuts", 4, "abcdef", 2, "ab"},
      {"exact fit", 4, "abc", 100, "abc"},
      {"shorter source", 8, "ab", 100, "ab"},
      {"null source", 4, nullptr, 100, ""},
      {"empty source", 4, "", 100, ""},
      {"size one", 1, "abc", 100, ""},
      {"maximum zero", 8, "abc", 0, ""},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    SGuardedBuffer buffer;
    // The destination comes back even when the source is null, and it then holds an empty text.
    EXPECT_EQ(buffer.bytes, CopyText(buffer.bytes, row.size, row.source, row.maximum));
    EXPECT_STREQ(row.expected, buffer.bytes);
    EXPECT_TRUE(buffer.UntouchedFrom(row.size));
  }
}

// Size 0 leaves no place even for a terminator, so the first byte must keep its marker.
TEST(CText, CopyTextWithoutRoomDoesNothing) {
  SGuardedBuffer buffer;
  CopyText(buffer.bytes, 0, "abc", 100);
  EXPECT_TRUE(buffer.UntouchedFrom(0));
  EXPECT_EQ(nullptr, CopyText(nullptr, 8, "abc", 100));
}

// The maximum counts only the added characters, not the total. "abc" in size 8 has room for 8 - 1
// - 3 = 4 more, so "defgh" gives "abcdefg", while a maximum of 1 gives "abcd".
TEST(CText, AppendTextCutsAtSizeAndMaximum) {
  struct SCase {
    const char* name;
    const char* start;
    unsigned size;
    const char* source;
    unsigned maximum;
    const char* expected;
  } const cases[] = {
      {"size cuts", "abc", 8, "defgh", 100, "abcdefg"},
      {"maximum cuts", "abc", 8, "defgh", 1, "abcd"},
      {"already full", "abcdefg", 8, "x", 100, "abcdefg"},
      {"onto empty", "", 8, "xy", 100, "xy"},
      {"null source", "abc", 8, nullptr, 100, "abc"},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    SGuardedBuffer buffer(row.start);
    AppendText(buffer.bytes, row.size, row.source, row.maximum);
    EXPECT_STREQ(row.expected, buffer.bytes);
    EXPECT_TRUE(buffer.UntouchedFrom(row.size));
  }
}

// The search for the end of the old text must stop at the size. The block holds no NUL at all
// here, so a plain strlen would run out of it, and the result is compared with memcmp for the same
// reason.
TEST(CText, AppendTextNeverReadsOrWritesPastAnUnterminatedBuffer) {
  SGuardedBuffer buffer;
  std::memcpy(buffer.bytes, "abcd", 4);  // four bytes, no terminator
  AppendText(buffer.bytes, 4, "xyz", 100);
  EXPECT_EQ(0, std::memcmp(buffer.bytes, "abcd", 4));
  EXPECT_TRUE(buffer.UntouchedFrom(4));
}

// One character less than would fit is kept: size 8 holds 6 characters, so "abcdefg" loses its
// last one although 7 and a terminator would fit. Sizes 2 and 1 both leave just the terminator.
TEST(CText, FormatTextKeepsAtMostSizeMinusTwoCharacters) {
  struct SCase {
    const char* name;
    unsigned size;
    const char* argument;
    const char* expected;
  } const cases[] = {
      {"ten into eight", 8, "0123456789", "012345"},
      {"seven into eight", 8, "abcdefg", "abcdef"},
      {"six into eight", 8, "abcdef", "abcdef"},
      {"short", 8, "ab", "ab"},
      {"size two", 2, "ab", ""},
      {"size one", 1, "ab", ""},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    SGuardedBuffer buffer;
    FormatText(buffer.bytes, row.size, "%s", row.argument);
    EXPECT_STREQ(row.expected, buffer.bytes);
    EXPECT_TRUE(buffer.UntouchedFrom(row.size));
  }
}

TEST(CText, FormatTextUsesMicrosoftConversions) {
  char buffer[32];
  // %S takes a wide argument in a narrow format here, and the expected output has it as narrow
  // text. The 13 characters stay well below the limit of 30, so no cut hides a wrong conversion.
  FormatText(buffer, sizeof buffer, "%S|%d|%03u|%%", L"wide", -5, 7u);
  EXPECT_STREQ("wide|-5|007|%", buffer);
}

TEST(CText, FormatTextWithoutFormatOrRoom) {
  SGuardedBuffer buffer("abc");
  // A null format empties the destination, unlike the append form, which leaves the text alone.
  // The argument list is null too, so it must not be read.
  FormatTextV(buffer.bytes, 8, nullptr, nullptr);
  EXPECT_STREQ("", buffer.bytes);

  SGuardedBuffer untouched;
  FormatText(untouched.bytes, 0, "%s", "abc");
  EXPECT_TRUE(untouched.UntouchedFrom(0));
  FormatText(nullptr, 8, "%s", "abc");  // must not crash
}

// The room is size - length - 2, which for "abc" in 8 gives 3. For "abcdefg" it would be -1, which
// wraps to a huge number in unsigned arithmetic, so that case has to count as no room.
TEST(CText, AppendFormatTextAppendsAtMostSizeMinusLengthMinusTwo) {
  struct SCase {
    const char* name;
    const char* start;
    unsigned size;
    const char* argument;
    const char* expected;
  } const cases[] = {
      {"no room left", "abcdef", 8, "xyz", "abcdef"},
      {"three of six", "abc", 8, "uvwxyz", "abcuvw"},
      {"fits", "abc", 8, "xy", "abcxy"},
      {"buffer full", "abcdefg", 8, "x", "abcdefg"},
      {"onto empty", "", 8, "0123456789", "012345"},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    SGuardedBuffer buffer(row.start);
    AppendFormatText(buffer.bytes, row.size, "%s", row.argument);
    EXPECT_STREQ(row.expected, buffer.bytes);
    EXPECT_TRUE(buffer.UntouchedFrom(row.size));
  }
}

TEST(CText, AppendFormatTextWithNullFormatChangesNothing) {
  SGuardedBuffer buffer("abc");
  AppendFormatTextV(buffer.bytes, 8, nullptr, nullptr);
  EXPECT_STREQ("abc", buffer.bytes);
}

TEST(CText, ArgumentsInsideTheDestinationAreReadBeforeItChanges) {
  char formatted[16] = "abc";
  FormatText(formatted, sizeof formatted, "%s!", formatted);
  EXPECT_STREQ("abc!", formatted);

  char wrapped[16] = "abc";
  // The '<' lands on the first byte of the argument, so writing straight into the destination
  // would destroy the 'a' before %s reads it.
  FormatText(wrapped, sizeof wrapped, "<%s>", wrapped);
  EXPECT_STREQ("<abc>", wrapped);

  char appended[8] = "ab";
  // The first added character overwrites the terminator that also ends the source. The source
  // length must be known before writing, or the copy would chase its own output.
  AppendText(appended, sizeof appended, appended);
  EXPECT_STREQ("abab", appended);

  char cut[6] = "abc";
  // Room is 6 - 1 - 3 = 2, so only "ab" of the source is added.
  AppendText(cut, sizeof cut, cut);
  EXPECT_STREQ("abcab", cut);

  char twice[16] = "ab";
  AppendFormatText(twice, sizeof twice, "%s|%s", twice, twice);
  EXPECT_STREQ("abab|ab", twice);

  char shifted[8] = "abcdef";
  // Source and destination overlap by design. Copying forward byte by byte would read bytes
  // already replaced and repeat "ab", so the move has to respect the overlap. Five characters and
  // the terminator fill the array exactly.
  CopyText(shifted + 2, 6, shifted);
  EXPECT_STREQ("ababcde", shifted);

  // Output longer than any scratch kept on the stack.
  std::string big(1500, 'x');
  // The distinct ending makes a lost or shifted tail visible among the equal characters.
  big += "yz";
  std::vector<char> large(4000);
  CopyText(large.data(), 4000, big.c_str());
  // Both arguments are the destination itself, and the output has 1502 + 1 + 1502 = 3005
  // characters.
  FormatText(large.data(), 4000, "%s+%s", large.data(), large.data());
  EXPECT_TRUE(big + "+" + big == large.data());
  // Size 2000 keeps 1998 characters, so the cut falls inside the first argument and "tail" never
  // appears.
  FormatText(large.data(), 2000, "%s%s", large.data(), "tail");
  EXPECT_TRUE((big + "+" + big).substr(0, 1998) == large.data());
}

// The caller owns what DuplicateText and AllocateText return and releases it with FreeArray, which
// also accepts null. Duplicating null gives null, not an empty text.
TEST(CText, DuplicateAndAllocate) {
  char* copy = DuplicateText("hello", 3);
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("hel", copy);
  FreeArray(copy);

  copy = DuplicateText("hi");
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("hi", copy);
  FreeArray(copy);

  EXPECT_EQ(nullptr, DuplicateText(nullptr, 10));

  char* text = AllocateText(5);
  ASSERT_NE(nullptr, text);
  EXPECT_EQ('\0', text[0]);
  EXPECT_EQ('\0', text[4]);
  FreeArray(text);
  FreeArray(nullptr);
}

// An empty part matches at both ends, and a null on either side matches at neither. The suffix
// test must compare lengths first, since for "ini" and ".ini" the start would lie one byte before
// the text.
TEST(CText, PrefixAndSuffixTests) {
  struct SCase {
    const char* text;
    const char* part;
    bool starts;
    bool ends;
  } const cases[] = {
      {"file.ini", ".ini", false, true},
      {"ini", ".ini", false, false},  // shorter than the suffix
      {"file.ini", "file", true, false},
      {"file.ini", "File", false, false},  // exact bytes, no folding
      {"abc", "", true, true},
      {"abc", "abc", true, true},
      {nullptr, "a", false, false},
      {"abc", nullptr, false, false},
  };
  for (const SCase& row : cases) {
    // Constructing a std::string from a null pointer is undefined, so null rows get a printable
    // label.
    SCOPED_TRACE(std::string(row.text ? row.text : "(null)") + " / " + (row.part ? row.part : "(null)"));
    EXPECT_EQ(row.starts, StartsWithText(row.text, row.part));
    EXPECT_EQ(row.ends, EndsWithText(row.text, row.part));
  }
}

TEST(CText, FindCharInText) {
  EXPECT_EQ(1, FindCharInText("a=b", '='));
  EXPECT_EQ(1, FindCharInText("a==", '='));
  EXPECT_EQ(-1, FindCharInText("abc", 'x'));
  // The terminator is not part of the searched text, unlike with strchr, which would return its
  // position.
  EXPECT_EQ(-1, FindCharInText("abc", '\0'));
  EXPECT_EQ(-1, FindCharInText(nullptr, 'a'));
}

TEST(CText, LowerAndReplaceEditInPlace) {
  // '@' and '[' are the direct neighbours of 'A' and 'Z', and 0xC9 is a letter in some code pages.
  // All three must stay, so folding covers A-Z only and ignores the locale.
  char text[] = "AbZ@[\xC9z";
  EXPECT_EQ(text, LowerText(text));
  EXPECT_STREQ("abz@[\xC9z", text);
  EXPECT_EQ(nullptr, LowerText(nullptr));

  char path[] = "a/b/c";
  ReplaceCharInText(path, '/', '\\');
  EXPECT_STREQ("a\\b\\c", path);
  ReplaceCharInText(nullptr, 'a', 'b');  // must not crash
}

// Lengths decide the extent, so NUL is an ordinary byte. In the A-Z row each pair differs by
// exactly 0x20, which a fold that merely sets that bit would wrongly call equal.
TEST(CText, EqualBytesWithAndWithoutCase) {
  struct SCase {
    const char* name;
    const char* a;
    unsigned lengthA;
    const char* b;
    unsigned lengthB;
    bool equal;
    bool equalNoCase;
  } const cases[] = {
      {"same with NUL inside", "a\0b", 3, "a\0b", 3, true, true},
      {"differ after NUL", "a\0b", 3, "a\0c", 3, false, false},
      {"lengths differ", "abc", 3, "abc", 2, false, false},
      {"case differs", "ABC", 3, "abc", 3, false, true},
      {"only A-Z fold", "@[\xC9", 3, "`{\xE9", 3, false, false},
      {"both empty", "", 0, "", 0, true, true},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.equal, EqualBytes(row.a, row.lengthA, row.b, row.lengthB));
    EXPECT_EQ(row.equalNoCase, EqualBytesNoCase(row.a, row.lengthA, row.b, row.lengthB));
  }
}

// A remainder below 8 bytes is left alone: size 12 changes 8 bytes and size 7 changes none.
// Callers cannot rely on these functions for the tail of an odd-sized block.
TEST(CText, MemoryFillsTouchWholeUnitsOnly) {
  struct SCase {
    unsigned size;
    unsigned changed;  // size rounded down to 8
  } const cases[] = {{12, 8}, {7, 0}, {8, 8}, {40, 40}, {76, 72}, {128, 128}};
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.size);
    // Eight bytes more than the largest size, so a unit written too far is seen.
    unsigned char destination[136];
    unsigned char source[136];
    std::memset(destination, 0x01, sizeof destination);
    std::memset(source, 0xF0, sizeof source);
    EXPECT_EQ(destination, OrMemory(destination, source, row.size));
    for (unsigned i = 0; i < sizeof destination; ++i) {
      // 0x01 | 0xF0 is 0xF1, which tells a real OR from a plain copy of the source.
      ASSERT_EQ(i < row.changed ? 0xF1 : 0x01, destination[i]) << "OrMemory, byte " << i;
    }

    // Works on the result of OrMemory, so the changed range must go from 0xF1 to 0 while the rest
    // still holds 0x01.
    EXPECT_EQ(destination, ClearMemory(destination, row.size));
    for (unsigned i = 0; i < sizeof destination; ++i) {
      ASSERT_EQ(i < row.changed ? 0x00 : 0x01, destination[i]) << "ClearMemory, byte " << i;
    }
  }
}

}  // namespace
