#include "base/text/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/WindowsApi.h"
#include "base/text/Exception.h"
#include "base/text/tests/TextTestSupport.h"
#include "testing/AllocationHooks.h"

namespace {

using CBase::CTextBuffer;
using CBase::CWideTextBuffer;

// Whether a pointer lies inside the object, i.e. in its inline storage.
template <typename TBuffer, typename TChar>
bool IsInline(const TBuffer& buffer, const TChar* text) {
  // The addresses are compared as bytes because the object and its text have different types; the
  // end of the object is exclusive.
  const char* begin = reinterpret_cast<const char*>(&buffer);
  const char* at = reinterpret_cast<const char*>(text);
  return at >= begin && at < begin + sizeof(TBuffer);
}

// The first call, without a destination, returns the byte count, and the second fills the string.
// The length is passed explicitly, so no terminator is counted. With no flags set, a lone
// surrogate is converted to the replacement character instead of failing, which gives the test a
// result to compare.
std::string OsUtf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr,
                        nullptr);
  return result;
}

// Measures first and then converts, like OsUtf8. Without the flag that rejects invalid input, bad
// bytes turn into replacement characters, so broken sequences have an expected result too.
std::wstring OsUtf16(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size);
  return result;
}

char MapEverythingToZ(char) { return 'z'; }
char MapSemicolonEnds(char c) { return c == ';' ? 0 : c; }
// Turns the terminator into an ordinary character, so a loop that looks for the end in the mapped
// value instead of the source would run on.
char MapZeroToBang(char c) { return c == 0 ? '!' : c; }

TEST(TextBuffer, StartsEmptyInsideTheObject) {
  CTextBuffer narrow;
  EXPECT_EQ(0u, narrow.GetLength());
  EXPECT_EQ(512u, narrow.GetCapacity());
  EXPECT_STREQ("", narrow.GetText());
  EXPECT_TRUE(IsInline(narrow, narrow.GetText()));

  CWideTextBuffer wide;
  // Capacity counts characters, not bytes: 256 wide characters of two bytes take the same 512
  // bytes as the narrow storage.
  EXPECT_EQ(256u, wide.GetCapacity());
  EXPECT_STREQ(L"", wide.GetText());
  EXPECT_TRUE(IsInline(wide, wide.GetText()));
}

TEST(TextBuffer, NoHeapBlockWhileTextFitsInline) {
  CTextBuffer buffer;
  const std::string piece(100, 'p');
  for (int i = 0; i < 5; ++i) buffer.Append(piece.c_str());
  // 5 * 100 + 10 is 510, the longest text that stays inline, because length plus one must remain
  // below the capacity of 512. The wide limit is 254 by the same rule.
  buffer.Append("0123456789");
  EXPECT_EQ(510u, buffer.GetLength());
  EXPECT_EQ(512u, buffer.GetCapacity());
  EXPECT_TRUE(IsInline(buffer, buffer.GetText()));

  CWideTextBuffer wide;
  wide.Append(std::wstring(254, L'w').c_str());
  EXPECT_EQ(256u, wide.GetCapacity());
  EXPECT_TRUE(IsInline(wide, wide.GetText()));
}

TEST(TextBuffer, LongTextMovesIntoOneDoubledHeapBlock) {
  CTextBuffer buffer;
  const std::string text = "F" + std::string(599, 'a');
  buffer.Append(text.c_str());
  EXPECT_EQ(600u, buffer.GetLength());
  // 600 characters do not fit in 512, and one doubling to 1024 is enough. The wide buffer goes
  // from 256 to 512 for its 300 characters.
  EXPECT_EQ(1024u, buffer.GetCapacity());
  EXPECT_FALSE(IsInline(buffer, buffer.GetText()));
  EXPECT_EQ(text, buffer.GetText());

  CWideTextBuffer wide;
  const std::wstring wideText = L"F" + std::wstring(299, L'a');
  wide.Append(wideText.c_str());
  EXPECT_EQ(512u, wide.GetCapacity());
  EXPECT_EQ(wideText, wide.GetText());
}

TEST(TextBuffer, AppendKeepsRoomForTheTerminator) {
  // A text that fills the inline storage, with or without its terminator,
  // must grow the buffer rather than write the terminator past the end.
  for (size_t length : {510u, 511u, 512u, 513u, 1500u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'q');
    {
      CTextBuffer buffer;
      buffer.Append(text.c_str());
      EXPECT_EQ(length, buffer.GetLength());
      // The comparison is strict: 510 gives 511 < 512 and may stay inline, while 511 would give
      // 512 < 512 and so has to grow.
      EXPECT_LT(buffer.GetLength() + 1, buffer.GetCapacity());
      EXPECT_EQ(text, buffer.GetText());
    }
    {
      CTextBuffer buffer;
      buffer.Append(text.c_str(), static_cast<uint32_t>(length));
      EXPECT_LT(buffer.GetLength() + 1, buffer.GetCapacity());
      EXPECT_EQ(text, buffer.GetText());
    }
    {
      CTextBuffer buffer;
      // Appending single characters reaches the limit one step at a time, so the room check must
      // hold for each of them and not just for a whole string.
      for (char c : text) buffer.Append(c);
      EXPECT_LT(buffer.GetLength() + 1, buffer.GetCapacity());
      EXPECT_EQ(text, buffer.GetText());
    }
  }
}

TEST(TextBuffer, EarlierTextPointersStayReadableAfterGrowth) {
  CTextBuffer buffer;
  buffer.Append("C:\\first");
  const char* inlineText = buffer.GetText();
  buffer.Append(std::string(700, 'a').c_str());
  // 708 characters have left the inline storage, so this pointer refers to a heap block. The next
  // append outgrows that block as well, and the block has to stay allocated for the reads below.
  const char* firstBlock = buffer.GetText();
  buffer.Append(std::string(3000, 'b').c_str());

  // What an old pointer saw stays as it was; what was appended after it may
  // have gone into the old storage only in part.
  EXPECT_NE(firstBlock, buffer.GetText());
  // Compares eight characters and not a terminated string, because a later append may have
  // overwritten the old terminator.
  EXPECT_EQ(0, std::strncmp(inlineText, "C:\\first", 8));
  const std::string firstText = std::string("C:\\first") + std::string(700, 'a');
  EXPECT_EQ(firstText, std::string(firstBlock, firstText.size()));
  EXPECT_EQ(firstText + std::string(3000, 'b'), buffer.GetText());
}

TEST(TextBuffer, AppendFromItsOwnTextAcrossGrowth) {
  CTextBuffer buffer;
  const std::string half(400, 'h');
  buffer.Append(half.c_str());
  // The source is the buffer's own inline text, and 400 + 400 characters exceed 512. The storage
  // changes during the append, so the old text must remain readable until it has been copied.
  buffer.Append(buffer.GetText(), buffer.GetLength());
  EXPECT_EQ(half + half, buffer.GetText());

  CTextBuffer mapped;
  mapped.Append(std::string(300, 'A').c_str());
  // The first appended character belongs where the source's terminator stands. The end of the
  // source therefore has to be settled before writing, or the copy would go on into its own
  // output; exactly 300 new characters show that it stops.
  mapped.AppendMapped(mapped.GetText(), CBase::MapLower);
  EXPECT_EQ(std::string(300, 'A') + std::string(300, 'a'), mapped.GetText());
}

TEST(TextBuffer, CharacterMaps) {
  struct {
    char in;
    char lower, slash, lowerSlash;
  } const rows[] = {
      {'A', 'a', 'A', 'a'},    {'Z', 'z', 'Z', 'z'},   {'a', 'a', 'a', 'a'},
      {'@', '@', '@', '@'},    {'[', '[', '[', '['},   {'/', '/', '\\', '\\'},
      {'\\', '\\', '\\', '\\'}, {'\0', '\0', '\0', '\0'},
  };
  // '@' and '[' are the neighbours of 'A' and 'Z', so a letter range that is one too wide would
  // change them. NUL must stay NUL under each of these maps.
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.in));
    EXPECT_EQ(row.in, CBase::MapIdentity(row.in));
    EXPECT_EQ(row.lower, CBase::MapLower(row.in));
    EXPECT_EQ(row.slash, CBase::MapSlash(row.in));
    EXPECT_EQ(row.lowerSlash, CBase::MapLowerSlash(row.in));
  }
}

TEST(TextBuffer, AppendMappedMapsAsciiOnly) {
  CTextBuffer buffer;
  buffer.AppendMapped("A/B\xC3\x89", CBase::MapLowerSlash);
  EXPECT_STREQ("a\\b\xC3\x89", buffer.GetText());

  // A map that changes everything shows which bytes it is given at all.
  CTextBuffer all;
  all.AppendMapped("ab\xC3\x89", MapEverythingToZ);
  EXPECT_STREQ("zz\xC3\x89", all.GetText());

  CTextBuffer cut;
  // A map that returns 0 ends the append: the semicolon becomes the end, and "cd" is not copied or
  // counted.
  cut.AppendMapped("ab;cd", MapSemicolonEnds);
  EXPECT_STREQ("ab", cut.GetText());
  EXPECT_EQ(2u, cut.GetLength());

  // The source's terminator ends the append even when the map would not
  // return 0 for it: the copy must not run on past the source.
  const char source[] = {'x', 'y', '\0', 'N', 'O', '\0'};
  CTextBuffer bounded;
  bounded.AppendMapped(source, MapZeroToBang);
  EXPECT_STREQ("xy", bounded.GetText());

  CTextBuffer none;
  // A null source appends nothing, even when a count of 5 comes with it.
  none.AppendMapped(nullptr, CBase::MapLower);
  none.Append(static_cast<const char*>(nullptr));
  none.Append(static_cast<const char*>(nullptr), 5);
  EXPECT_EQ(0u, none.GetLength());
}

TEST(TextBuffer, WideMapsCharactersBelow0x100) {
  CWideTextBuffer wide;
  // The low byte of U+0141 is 0x41, the letter A. Cutting the character to a byte before testing
  // its range would wrongly turn it into z.
  wide.AppendMapped(L"A/\u00E9\u0141", MapEverythingToZ);
  // U+00E9 reaches the map (as its low byte), U+0141 does not.
  EXPECT_STREQ(L"zzz\u0141", wide.GetText());

  CWideTextBuffer lower;
  lower.Append(L"DATA/\u00C9\u0100");
  // U+00C9 passes through a signed char and must come back as 0x00C9, not sign-extended to 0xFFC9.
  // U+0100 has a low byte of 0 and would end the text if it reached the map.
  lower.MapInPlace(CBase::MapLowerSlash);
  EXPECT_STREQ(L"data\\\u00C9\u0100", lower.GetText());
}

TEST(TextBuffer, MapInPlaceAndToLower) {
  CTextBuffer buffer;
  buffer.Append("Dir/Sub/FILE.Txt\xC3\x89");
  buffer.MapInPlace(CBase::MapSlash);
  EXPECT_STREQ("Dir\\Sub\\FILE.Txt\xC3\x89", buffer.GetText());
  // Lowering leaves the separators alone; the backslashes come from the MapSlash call before it.
  // The result is the buffer's own text, changed in place.
  EXPECT_STREQ("dir\\sub\\file.txt\xC3\x89", buffer.ToLower());

  CWideTextBuffer wide;
  wide.Append(L"ABC\u00C9");
  wide.ToLower();
  EXPECT_EQ(0, std::wcsncmp(L"abc", wide.GetText(), 3));
  EXPECT_EQ(4u, wide.GetLength());
}

TEST(TextBuffer, ToLowerKeepsNonAsciiWhateverTheLocale) {
  // Under code page 1252 the C runtime lowers 0xC3 and U+00C9; the file
  // table's keys must fold like MapLower in every locale.
  const Testing::CScopedLocale locale(".1252");
  // Stops here if the system lacks the locale: in the default one the runtime would leave these
  // characters alone, and the test would pass without proving anything.
  ASSERT_TRUE(locale.IsSet());
  CTextBuffer buffer;
  buffer.Append("A\xC3\x89Z");
  EXPECT_STREQ("a\xC3\x89z", buffer.ToLower());
  CWideTextBuffer wide;
  wide.Append(L"A\u00C9Z");
  EXPECT_STREQ(L"a\u00C9z", wide.ToLower());
}

TEST(TextBuffer, SetLengthCutsOrFillsWithX) {
  struct {
    const char* start;
    uint32_t length;
    std::string expected;
  } const rows[] = {
      {"ab", 5, "abXXX"},
      {"ab", 1, "a"},
      {"ab", 2, "ab"},
      {"ab", 0, ""},
      {"", 700, std::string(700, 'X')},
      // Negative as a signed value: ignored instead of reserving 2 GiB.
      {"ab", 0x80000000u, "ab"},
      {"ab", 0xFFFFFFFFu, "ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    CTextBuffer buffer;
    buffer.Append(row.start);
    // Lengthening "ab" to 5 adds three fill characters, and 700 from an empty text also has to
    // outgrow the inline storage. Values with the top bit set leave the text as it was.
    buffer.SetLength(row.length);
    EXPECT_EQ(row.expected.size(), buffer.GetLength());
    // Building the string from the pointer alone makes it end at the terminator, so a terminator
    // left at the old length would show up here.
    EXPECT_EQ(row.expected, std::string(buffer.GetText()));
  }

  CWideTextBuffer wide;
  wide.Append(L"ab");
  wide.SetLength(4);
  EXPECT_STREQ(L"abXX", wide.GetText());
}

TEST(TextBuffer, PopFrameModes) {
  struct {
    int mode;
    const char* expected;
  } const rows[] = {
      {0, "C:\\root"},   // the pushed text is dropped
      {2, "C:\\rootx"},  // appended to the saved text
      {1, "x"},          // replaces the saved text
      {7, "x"},          // any other mode replaces too
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    CTextBuffer buffer;
    buffer.Append("C:\\root");
    // Argument 0 starts the new frame empty, while the returned pointer still shows the text that
    // was set aside.
    const char* saved = buffer.PushFrame(0);
    EXPECT_STREQ("C:\\root", saved);
    EXPECT_EQ(0u, buffer.GetLength());
    EXPECT_STREQ("", buffer.GetText());
    buffer.Append('x');
    // The returned length is that of the text after the pop: with 7 saved characters and 1 pushed,
    // mode 0 gives 7, mode 2 gives 8, and the other modes give 1.
    const uint32_t length = buffer.PopFrame(row.mode);
    EXPECT_EQ(std::strlen(row.expected), length);
    EXPECT_EQ(length, buffer.GetLength());
    EXPECT_STREQ(row.expected, buffer.GetText());
  }
}

TEST(TextBuffer, WidePopFrameModes) {
  struct {
    int mode;
    const wchar_t* expected;
  } const rows[] = {{0, L"C:\\root"}, {2, L"C:\\rootx"}, {1, L"x"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    CWideTextBuffer buffer;
    buffer.Append(L"C:\\root");
    EXPECT_STREQ(L"C:\\root", buffer.PushFrame(0));
    buffer.Append(L'x');
    EXPECT_EQ(std::wcslen(row.expected), buffer.PopFrame(row.mode));
    EXPECT_STREQ(row.expected, buffer.GetText());
  }
}

TEST(TextBuffer, SavedFrameKeepsItsLengthAfterItsTerminator) {
  CTextBuffer narrow;
  narrow.Append("C:\\root");
  const char* saved = narrow.PushFrame(0);
  // The saved text takes 7 characters, 1 terminator and 4 bytes of length, so the new frame starts
  // 12 bytes further on.
  EXPECT_EQ(saved + 7 + 5, narrow.GetText());
  uint32_t stored = 0;
  // The length follows text of arbitrary size and may be unaligned, so it is copied out instead of
  // being read through a cast pointer.
  std::memcpy(&stored, saved + 8, sizeof stored);
  EXPECT_EQ(7u, stored);
  // Capacity is counted from the start of the current frame, so the 12 bytes before it no longer
  // belong to it.
  EXPECT_EQ(512u - 12u, narrow.GetCapacity());

  CWideTextBuffer wide;
  wide.Append(L"C:\\root");
  const wchar_t* wideSaved = wide.PushFrame(0);
  // The four-byte length fills two wide characters, and with the terminator that makes three after
  // the text, or 10 in total.
  EXPECT_EQ(wideSaved + 7 + 3, wide.GetText());
  std::memcpy(&stored, wideSaved + 8, sizeof stored);
  EXPECT_EQ(7u, stored);
  EXPECT_EQ(256u - 10u, wide.GetCapacity());
}

TEST(TextBuffer, PushFrameCopyLeavesSavedTextAlone) {
  CTextBuffer buffer;
  buffer.Append("Data\\Base");
  // Argument 1 starts the new frame with a copy of the saved text. Lowering changes the copy, and
  // popping with mode 0 drops it and brings back the original case.
  const char* saved = buffer.PushFrame(1);
  EXPECT_STREQ("Data\\Base", buffer.GetText());
  EXPECT_STREQ("data\\base", buffer.ToLower());
  EXPECT_STREQ("Data\\Base", saved);
  EXPECT_EQ(9u, buffer.PopFrame(0));
  EXPECT_STREQ("Data\\Base", buffer.GetText());
}

TEST(TextBuffer, NestedFramesSurviveGrowth) {
  CTextBuffer buffer;
  buffer.Append("C:\\root");
  buffer.PushFrame(1);
  buffer.Append("\\sub");
  buffer.PushFrame(0);
  const std::string big(2000, 'g');
  // The third text outgrows the inline storage with two frames saved beneath it. Both saved texts
  // and their lengths must move along, or the pops below would not find 11 and then 7 characters.
  buffer.Append(big.c_str());
  EXPECT_FALSE(IsInline(buffer, buffer.GetText()));
  EXPECT_EQ(big, buffer.GetText());

  EXPECT_EQ(11u, buffer.PopFrame(0));
  EXPECT_STREQ("C:\\root\\sub", buffer.GetText());
  EXPECT_EQ(7u, buffer.PopFrame(0));
  EXPECT_STREQ("C:\\root", buffer.GetText());

  CWideTextBuffer wide;
  wide.Append(L"C:\\root");
  wide.PushFrame(0);
  wide.Append(std::wstring(2000, L'g').c_str());
  // Mode 2 joins across the growth: 7 saved characters and 2000 new ones give 2007.
  EXPECT_EQ(2007u, wide.PopFrame(2));
  EXPECT_EQ(std::wstring(L"C:\\root") + std::wstring(2000, L'g'), wide.GetText());
}

TEST(TextBuffer, PushFrameCopyThatOverflowsTheInlineStorage) {
  // The copy of the saved text is what grows the buffer: the saved text must
  // come along into the new block intact.
  const std::string text(300, 'S');
  CTextBuffer buffer;
  buffer.Append(text.c_str());
  // 300 characters, the terminator, the stored length and a copy of 300 add up to 605, beyond the
  // inline 512.
  const char* saved = buffer.PushFrame(1);
  EXPECT_EQ(text, buffer.GetText());
  EXPECT_EQ(text, saved);
  EXPECT_EQ(600u, buffer.PopFrame(2));
  EXPECT_EQ(text + text, buffer.GetText());
}

TEST(TextBuffer, PushFrameAtTheEndOfTheStorage) {
  // 509 characters leave no room for the saved length and a new terminator.
  const std::string text(509, 'e');
  // 509 characters, a terminator and four length bytes make 514, so the push has to grow the
  // buffer although it copies no text.
  CTextBuffer buffer;
  buffer.Append(text.c_str());
  EXPECT_EQ(text, buffer.PushFrame(0));
  buffer.Append("tail");
  EXPECT_EQ(513u, buffer.PopFrame(2));
  EXPECT_EQ(text + "tail", buffer.GetText());
}

TEST(TextBuffer, PopFrameWithoutFrameChangesNothing) {
  CTextBuffer buffer;
  buffer.Append("abc");
  // Without a saved frame the mode has no effect, and the result is simply the current length.
  EXPECT_EQ(3u, buffer.PopFrame(2));
  EXPECT_STREQ("abc", buffer.GetText());
}

TEST(TextBuffer, FindMapped) {
  struct {
    const char* text;
    const char* needle;
    CBase::CharMap map;
    int32_t first, last;
  } const rows[] = {
      {"x\\data\\y", "DATA", CBase::MapLower, 2, 2},
      {"x\\data\\y", "\\", nullptr, 1, 6},
      {"x\\data\\y", "/", CBase::MapSlash, 1, 6},
      {"x\\data\\y", "a", nullptr, 3, 5},
      {"x\\data\\y", "DATA", nullptr, -1, -1},  // no map: case counts
      {"x\\data\\y", "y\\z", nullptr, -1, -1},  // runs past the end
      {"", "", nullptr, 0, 0},                  // empty needle, empty buffer
      {"abc", "", nullptr, -1, -1},             // empty needle elsewhere
      {"abc", nullptr, nullptr, -1, -1},
      {"", "a", nullptr, -1, -1},
  };
  // The map is applied to both sides, so "DATA" finds "data" and "/" finds a backslash. Results
  // are zero-based positions: the backslashes in the sample text stand at 1 and 6. An empty needle
  // matches at 0 in an empty buffer and nowhere in "abc".
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " / " + (row.needle ? row.needle : "(null)"));
    CTextBuffer buffer;
    buffer.Append(row.text);
    EXPECT_EQ(row.first, buffer.FindMapped(row.needle, row.map));
    EXPECT_EQ(row.last, buffer.FindLastMapped(row.needle, row.map));
  }

  CWideTextBuffer wide;
  wide.Append(L"x\\Data\\y\\data");
  EXPECT_EQ(2, wide.FindMapped(L"data", CBase::MapLower));
  EXPECT_EQ(9, wide.FindLastMapped(L"DATA", CBase::MapLower));
}

TEST(TextBuffer, StartsWithMapped) {
  struct {
    const char* text;
    const char* prefix;
    CBase::CharMap map;
    bool expected;
  } const rows[] = {
      {"Data/Base/x", "data\\base", CBase::MapLowerSlash, true},
      {"Data/Base/x", "data\\base", nullptr, false},
      {"abc", "", nullptr, true},
      {"ab", "abc", nullptr, false},  // shorter than the prefix
      {"abc", "abc", nullptr, true},
      {nullptr, "a", nullptr, false},
      {"a", nullptr, nullptr, true},
  };
  // Text and prefix are both mapped before they are compared. A null prefix counts as empty and
  // matches, whereas a null text does not start with "a".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.prefix ? row.prefix : "(null)");
    EXPECT_EQ(row.expected, CBase::StartsWithMapped(row.text, row.prefix, row.map));
  }
  EXPECT_TRUE(CBase::StartsWithMapped(L"C:/Games/x", L"c:\\games", CBase::MapLowerSlash));
  EXPECT_FALSE(CBase::StartsWithMapped(L"C:", L"c:\\", CBase::MapLowerSlash));
}

TEST(TextBuffer, MappedComparisonsStopAtEachTextsTerminator) {
  // The maps are public, and one that turns NUL into a character must not
  // carry a comparison past either text. Each guarded text ends right before
  // a no-access page, so a read past its terminator faults.
  const Testing::CPageEndText<char> ab("ab", 3);
  const Testing::CPageEndText<char> bBangBang("b!!", 4);
  const Testing::CPageEndText<wchar_t> wideAb(L"ab", 3);
  ASSERT_TRUE(ab.IsGuarded() && bBangBang.IsGuarded() && wideAb.IsGuarded());

  // Mapped, the terminator of "ab" equals the '!' of the prefix. Comparing mapped values alone
  // would accept the match and read on into the guarded page.
  EXPECT_FALSE(CBase::StartsWithMapped(ab.Text(), "ab!", MapZeroToBang));  // the text ends first
  EXPECT_TRUE(CBase::StartsWithMapped("ab!x", ab.Text(), MapZeroToBang));  // the prefix ends first
  EXPECT_FALSE(CBase::StartsWithMapped(wideAb.Text(), L"ab!", MapZeroToBang));
  EXPECT_TRUE(CBase::StartsWithMapped(L"ab!x", wideAb.Text(), MapZeroToBang));

  CTextBuffer buffer;
  buffer.Append("xab");
  // The needle's end has to be recognised before mapping; the match is then "ab" at position 1.
  EXPECT_EQ(1, buffer.FindMapped(ab.Text(), MapZeroToBang));
  EXPECT_EQ(1, buffer.FindLastMapped(ab.Text(), MapZeroToBang));

  // Old characters past the terminator must not count as text either.
  CTextBuffer cut;
  cut.Append("ab!!");
  cut.SetLength(2);
  // After the cut, the storage holds "ab", a terminator and an old '!'. Mapped, that reads "ab!!"
  // and would match "b!!" at 1 if the search went beyond the length.
  EXPECT_EQ(-1, cut.FindMapped(bBangBang.Text(), MapZeroToBang));
  EXPECT_EQ(-1, cut.FindLastMapped(bBangBang.Text(), MapZeroToBang));

  CWideTextBuffer wide;
  wide.Append(L"xab");
  EXPECT_EQ(1, wide.FindMapped(wideAb.Text(), MapZeroToBang));
  EXPECT_EQ(1, wide.FindLastMapped(wideAb.Text(), MapZeroToBang));
}

TEST(TextBuffer, CopyOut) {
  CTextBuffer buffer;
  buffer.Append("abcdef");
  struct {
    uint32_t size, position, count;
    const char* expected;
  } const rows[] = {
      {4, 0, 100, "abc"},
      {100, 0, 100, "abcdef"},
      {7, 0, 100, "abcdef"},  // exact fit
      {1, 0, 100, ""},
      {10, 4, 9, "ef"},
      {10, 1, 2, "bc"},
      {3, 1, 9, "bc"},
      {10, 6, 9, ""},
      {10, 50, 9, ""},  // beyond the length
  };
  // The size includes the terminator, and the count is an upper limit: size 3 from position 1
  // leaves room for "bc" although 9 characters are asked for.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + "/" + std::to_string(row.position));
    char destination[128];
    // The fill makes a write beyond the given size visible. The array is larger than the largest
    // size, 100, so the character just after it can be checked in each row.
    std::memset(destination, '#', sizeof destination);
    EXPECT_EQ(destination, buffer.CopyOut(destination, row.size, row.position, row.count));
    EXPECT_STREQ(row.expected, destination);
    EXPECT_EQ('#', destination[row.size]);  // nothing written past the size
  }
  char untouched[4] = {'#', '#', '#', '#'};
  // With size 0 not even a terminator fits, so the result is null and the destination stays
  // untouched.
  EXPECT_EQ(nullptr, buffer.CopyOut(untouched, 0));
  EXPECT_EQ('#', untouched[0]);
  EXPECT_EQ(nullptr, buffer.CopyOut(nullptr, 10));

  char whole[4];
  EXPECT_STREQ("abc", buffer.CopyOut(whole, sizeof whole));
}

TEST(TextBuffer, WideCopyOutCountsBytes) {
  CWideTextBuffer buffer;
  buffer.Append(L"abcdef");
  wchar_t destination[16];
  EXPECT_STREQ(L"abc", buffer.CopyOut(destination, 8));
  // Nine bytes hold four whole wide characters, so the odd byte is ignored: three characters and
  // the terminator. Position and count, unlike the size, are in characters.
  EXPECT_STREQ(L"abc", buffer.CopyOut(destination, 9));
  EXPECT_STREQ(L"", buffer.CopyOut(destination, 2));
  EXPECT_STREQ(L"ef", buffer.CopyOut(destination, 20, 4, 9));
  destination[0] = L'#';
  // One byte is less than a wide terminator, which is treated like no room at all.
  EXPECT_EQ(nullptr, buffer.CopyOut(destination, 1));
  EXPECT_EQ(nullptr, buffer.CopyOut(destination, 0, 0, 3));
  EXPECT_EQ(L'#', destination[0]);
}

TEST(TextBuffer, AppendUtf16MatchesTheSystemConversion) {
  struct {
    const char* label;
    std::wstring text;
  } const rows[] = {
      {"ascii", L"C:\\Games\\Vandrel"},
      {"two-byte", L"caf\u00E9"},
      {"three-byte", L"\u20AC\u4E2D"},
      {"surrogate pair", L"a\U0001F600b"},
      {"lone surrogate", std::wstring(L"x") + static_cast<wchar_t>(0xD800) + L"y"},
      {"grows past inline", std::wstring(400, L'\u20AC')},
      {"empty", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CTextBuffer buffer;
    // The text already present shows that the conversion appends. In the long row, 400 characters
    // of three bytes each plus these four make 1204 bytes, well beyond the inline storage.
    buffer.Append("pre:");
    buffer.AppendUtf16(row.text.c_str());
    EXPECT_EQ("pre:" + OsUtf8(row.text), buffer.GetText());
    EXPECT_LT(buffer.GetLength() + 1, buffer.GetCapacity());
  }
  CTextBuffer counted;
  // The count is in UTF-16 units, and a null source adds nothing even with a count.
  counted.AppendUtf16(L"abcdef", 3);
  counted.AppendUtf16(nullptr, 3);
  EXPECT_STREQ("abc", counted.GetText());
}

TEST(TextBuffer, AppendUtf8MatchesTheSystemConversion) {
  // The literal after 0xFF is split in two because b is a hex digit and would otherwise become
  // part of the escape.
  struct {
    const char* label;
    std::string text;
  } const rows[] = {
      {"ascii", "Data\\Base\\Qar\\vdlsku.ini"},
      {"two-byte", "\xC3\xA9"},
      {"four-byte", "\xF0\x9F\x98\x80"},
      {"invalid lead", "a\xFF" "b"},
      {"cut sequence", "a\xE2\x82"},
      {"grows past inline", std::string(300, 'u') + "\xC3\xA9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CWideTextBuffer buffer;
    buffer.Append(L"pre:");
    buffer.AppendUtf8(row.text.c_str());
    EXPECT_EQ(L"pre:" + OsUtf16(row.text), buffer.GetText());
  }

  CWideTextBuffer one;
  one.AppendUtf8("\xC3\xA9");
  // The length counts UTF-16 units, so the two bytes of this sequence give one.
  EXPECT_EQ(1u, one.GetLength());
  EXPECT_EQ(L'\u00E9', one.GetText()[0]);

  CWideTextBuffer counted;
  counted.AppendUtf8("abcdef", 2);
  counted.AppendUtf8(nullptr);
  counted.AppendUtf8("", 0);
  EXPECT_STREQ(L"ab", counted.GetText());
}

TEST(TextBuffer, AppendFormatOfAnyLength) {
  CTextBuffer buffer;
  buffer.Append("[");
  // In a narrow format the Windows runtime reads %S as a wide string.
  buffer.AppendFormat("%s-%d-%S", "ab", 42, L"w");
  EXPECT_STREQ("[ab-42-w", buffer.GetText());

  const std::string big(3000, 'f');
  buffer.AppendFormat("%s|", big.c_str());
  EXPECT_EQ("[ab-42-w" + big + "|", buffer.GetText());
  EXPECT_LT(buffer.GetLength() + 1, buffer.GetCapacity());

  // Neither a null format nor an empty result adds text: 8 + 3000 + 1 characters remain 3009.
  buffer.AppendFormat(nullptr);
  buffer.AppendFormat("%s", "");
  EXPECT_EQ(3009u, buffer.GetLength());
}

TEST(TextBuffer, AppendFormatMayReadItsOwnText) {
  CTextBuffer buffer;
  buffer.Append("ab");
  // Both arguments point at the text being extended. Formatting straight onto its end would
  // overwrite the terminator that bounds them, so the output must not disturb them while they are
  // being read.
  buffer.AppendFormat("<%s|%s>", buffer.GetText(), buffer.GetText());
  EXPECT_STREQ("ab<ab|ab>", buffer.GetText());
}

TEST(TextBuffer, FailedAllocationRaisesOutOfMemory) {
  // Requests no 32-bit process can satisfy: malloc really fails there, and
  // is made to in a 64-bit one.
  const Testing::CImpossibleRequests impossible;
  struct {
    const char* label;
    uint32_t count;
  } const rows[] = {{"4 GiB", 0xFFFFFF00u}, {"2 GiB", 0x7FFFFFF0u}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CTextBuffer buffer;
    buffer.Append("kept");
    try {
      buffer.Reserve(row.count);
      ADD_FAILURE() << "no exception";
    } catch (const CBase::CException& error) {
      EXPECT_STREQ("Out of memory!", error.GetMessageText().GetText());
      EXPECT_STREQ("FN", error.GetSource());  // the library's one raise
      EXPECT_EQ(68, error.GetLine());
    }
    // The buffer is as it was and still works.
    EXPECT_STREQ("kept", buffer.GetText());
    buffer.Append("!");
    EXPECT_STREQ("kept!", buffer.GetText());
  }

  CWideTextBuffer wide;
  EXPECT_THROW(wide.Reserve(0x7FFFFF00u), CBase::CException);
  // Twice the characters would wrap in 32 bits; it must fail, not wrap.
  EXPECT_THROW(wide.Reserve(0xFFFFFFF0u), CBase::CException);
  EXPECT_STREQ(L"", wide.GetText());
}

}  // namespace
