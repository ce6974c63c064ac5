/*
 * Checks CUtf16String in conversion from UTF-8, null and self-referring sources, editing,
 * searching, bounded formatting and splitting. Conversions are held against the system's own:
 * OsUtf16 and OsUtf8 call the Windows functions directly, and the rows of kConversions go through
 * the string's constructors and Assign. The formatting tests work out the expected text from the
 * capacity and length the string reports, because its output is cut to fit and the buffer is not
 * grown. No test leaves state behind for another.
 */
#include "base/text/Utf16String.h"

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/text/Utf8String.h"

namespace {

using CBase::CUtf16String;
using CBase::CUtf8String;

// Asks for the size first, then fills a string of that size. Empty input returns early because
// MultiByteToWideChar fails on a length of zero. With no flags set, ill-formed bytes are replaced
// and the call still succeeds, so the broken rows have an expected value too.
std::wstring OsUtf16(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &result[0], size);
  return result;
}

// The length of -1 converts up to and including the terminator, so the text ends at its first NUL
// and the size counts one byte more than the text: L"abc" gives 4, and the last resize cuts that
// to 3.
std::string OsUtf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
  return result;
}

struct SConversionCase {
  const char* label;
  std::string bytes;
};

// A literal is split where the next letter would be read as one more hex digit, as the 'b' after
// \xFF would. The row with a NUL gives its length, since a std::string made from the bare literal
// would end after "a".
const SConversionCase kConversions[] = {
    {"empty", ""},
    {"ascii", "C:\\Games\\Vandrel"},
    {"two-byte", "caf\xC3\xA9"},
    {"three-byte", "\xE2\x82\xAC \xE4\xB8\xAD"},
    {"non-BMP", "a\xF0\x9F\x98\x80z"},
    {"invalid lead byte", "a\xFF" "b"},
    {"lone continuation", "\x80\x80x"},
    {"cut sequence at end", "ab\xE2\x82"},
    {"overlong slash", "\xC0\xAF"},
    {"encoded surrogate", "\xED\xA0\x80"},
    {"NUL inside", std::string("a\0b", 3)},
};

TEST(Utf16String, ConversionFromUtf8MatchesTheSystem) {
  for (const auto& row : kConversions) {
    SCOPED_TRACE(row.label);
    const std::wstring expected = OsUtf16(row.bytes);

    // With a count the NUL is an ordinary character: "a\0b" must give three units.
    const CUtf16String counted(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
    EXPECT_EQ(expected, counted);

    const CUtf8String utf8(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
    // The old text shows that Assign replaces and does not append.
    CUtf16String assigned(L"old text");
    assigned.Assign(utf8);
    // CUtf8String's own constructor stops at a NUL, so compare with its bytes.
    EXPECT_EQ(OsUtf16(std::string(utf8.GetText(), utf8.GetLength())), assigned);

    // The C text form has only the terminator to go by and would end at "a", so the row with a NUL
    // is left out.
    if (row.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(expected, CUtf16String(row.bytes.c_str()));
    }
  }
}

TEST(Utf16String, RoundTripThroughUtf8String) {
  // The last text has a character outside the BMP: two UTF-16 units and four UTF-8 bytes, so the
  // lengths differ on the two sides.
  const std::wstring texts[] = {L"", L"plain", L"caf\u00E9 \u20AC", L"\U0001F600 smile"};
  for (const auto& text : texts) {
    SCOPED_TRACE(OsUtf8(text));
    const CUtf8String utf8(text.c_str());
    EXPECT_EQ(OsUtf8(text), std::string(utf8.GetText(), utf8.GetLength()));
    EXPECT_EQ(text, CUtf16String(utf8));
  }
}

TEST(Utf16String, NulInsideUtf8StringBecomesACharacter) {
  CUtf8String utf8;
  // Append with a count takes the NUL along, which the counted CUtf8String constructor would not
  // do.
  utf8.Append("a\0b", 3);
  ASSERT_EQ(3u, utf8.GetLength());
  const CUtf16String wide(utf8);
  EXPECT_EQ(3u, wide.GetLength());
  EXPECT_EQ(std::wstring(L"a\0b", 3), wide);

  EXPECT_TRUE(CUtf16String(CUtf8String()).IsEmpty());
}

// The casts choose the overload, as a bare nullptr fits the narrow and the wide pointer alike. A
// count given with a null pointer is ignored.
TEST(Utf16String, NullSources) {
  EXPECT_TRUE(CUtf16String(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(CUtf16String(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(CUtf16String(static_cast<const char*>(nullptr), 5).IsEmpty());

  // A null UTF-16 text leaves the string as it was, a null UTF-8 text empties it.
  CUtf16String text(L"keep");
  text.Assign(static_cast<const wchar_t*>(nullptr));
  text.Assign(static_cast<const wchar_t*>(nullptr), 3);
  text.Append(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(L"keep", text);
  text.Assign(static_cast<const char*>(nullptr));
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Utf16String, AssignFromInsideItself) {
  CUtf16String text(L"0123456789");
  // The source lies in the buffer that is written: units 3 to 6 move to the front, so they must be
  // read before they are overwritten.
  text.Assign(text.GetText() + 3, 4);
  EXPECT_EQ(L"3456", text);
  text.Assign(text, 2);
  EXPECT_EQ(L"34", text);
  // Through a second name, as self-assignment happens in real code.
  const CUtf16String& same = text;
  text = same;
  EXPECT_EQ(L"34", text);
}

TEST(Utf16String, Editing) {
  CUtf16String text(L"bd");
  // Each call returns the string, which runs through "bcd", "abcd", "abcdee", "abcdeef" and
  // "abcdeefxy".
  text.Insert(1, L'c').Insert(0, CUtf16String(L"a")).Append(2, L'e').Append(L"fg", 1).Append(CUtf16String(L"xyz"), 2);
  EXPECT_EQ(L"abcdeefxy", text);
  // Offset 1 and count 2 pick "12" out of "_12_".
  text.Insert(0, CUtf16String(L"_12_"), 1, 2);
  EXPECT_EQ(L"12abcdeefxy", text);
  text.Erase(2, 3);
  EXPECT_EQ(L"12deefxy", text);
  text.Erase(50);  // beyond the length: nothing
  text.Erase(8);
  EXPECT_EQ(L"12deefxy", text);
  text.Erase(4);
  EXPECT_EQ(L"12de", text);
}

// Positions in the text are a=0, \=1, b=2, /=3, c=4, \=5, d=6. A miss is -1 as a signed number,
// also when the start lies beyond the end. A null text is found at 0, as an empty one would be.
TEST(Utf16String, SearchesReportMinusOne) {
  const CUtf16String text(L"a\\b/c\\d");
  struct {
    const char* label;
    int32_t actual, expected;
  } const rows[] = {
      {"Find char", text.Find(L'\\'), 1},
      {"Find char from", text.Find(L'\\', 2), 5},
      {"Find missing char", text.Find(L'z'), -1},
      {"Find text", text.Find(CUtf16String(L"c\\")), 4},
      {"Find C text", text.Find(L"/c"), 3},
      {"Find missing C text", text.Find(L"cc"), -1},
      {"Find null", text.Find(static_cast<const wchar_t*>(nullptr)), 0},
      {"Find beyond end", text.Find(L'a', 50), -1},
      {"FindFirstOf", text.FindFirstOf(CUtf16String(L"/\\")), 1},
      {"FindFirstOf missing", text.FindFirstOf(L'?'), -1},
      {"FindFirstNotOf", text.FindFirstNotOf(L'a'), 1},
      {"FindFirstNotOf none", CUtf16String(L"aaa").FindFirstNotOf(L'a'), -1},
      {"FindLastOf", text.FindLastOf(CUtf16String(L"/\\")), 5},
      {"FindLastOf from", text.FindLastOf(L'\\', 4), 1},
      {"FindLastOf missing", text.FindLastOf(L':'), -1},
      {"FindLastNotOf", CUtf16String(L"ab  ").FindLastNotOf(L' '), 1},
      {"FindLastNotOf none", CUtf16String(L"  ").FindLastNotOf(CUtf16String(L" ")), -1},
      {"Find in empty", CUtf16String().Find(L'x'), -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, row.actual);
  }
}

TEST(Utf16String, SubStringEndsAtNulAndChecksPosition) {
  const CUtf16String text(std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(5u, text.GetLength());
  // The range covers all five units, but the result ends at the NUL after "ab". A position equal
  // to the length gives an empty text; one further throws.
  EXPECT_EQ(L"ab", text.SubString(0, 5));
  EXPECT_EQ(L"cd", text.SubString(3));
  EXPECT_EQ(L"", text.SubString(5));
  EXPECT_THROW(text.SubString(6, 1), std::out_of_range);
}

TEST(Utf16String, AppendFormatStaysInsideTheCapacity) {
  // A ten-character output; whatever the capacity, at most capacity - length - 2
  // characters are appended, and the string never reallocates.
  const uint32_t reserves[] = {0, 12, 13, 40};
  for (uint32_t reserve : reserves) {
    for (const wchar_t* start : {L"", L"ab", L"abcdefgh"}) {
      SCOPED_TRACE(std::to_string(reserve) + " " + OsUtf8(start));
      CUtf16String text(start);
      text.Reserve(reserve);
      // Read back after Reserve, which may give more than was asked for.
      const size_t capacity = text.GetCapacity();
      const size_t length = text.GetLength();
      // The same pointer afterwards proves that the text was not moved.
      const wchar_t* storage = text.GetText();
      text.AppendFormat(L"%s%d", L"abcdefgh", 12);
      const std::wstring output = L"abcdefgh12";
      // The sizes are unsigned, so the comparison comes before the subtraction to keep it from
      // wrapping. Capacity 7 and length 2 leave room for 3: "ab" becomes "ababc".
      const size_t room = capacity > length + 2 ? capacity - length - 2 : 0;
      const size_t appended = output.size() < room ? output.size() : room;
      EXPECT_EQ(std::wstring(start) + output.substr(0, appended), text);
      EXPECT_EQ(capacity, text.GetCapacity());
      EXPECT_EQ(storage, text.GetText());
    }
  }
}

TEST(Utf16String, AppendFormatOnCapacitySevenKeepsFiveCharacters) {
  CUtf16String text;
  // Five is 7 - 0 - 2, so the expected text below holds only for this capacity. With a capacity of
  // 12 there is room for exactly the ten digits.
  ASSERT_EQ(7u, text.GetCapacity()) << "the standard string's inline capacity on this platform";
  text.AppendFormat(L"%s", L"0123456789");
  EXPECT_EQ(L"01234", text);

  CUtf16String roomy(12u);
  ASSERT_GE(roomy.GetCapacity(), 12u);
  roomy.AppendFormat(L"%s", L"0123456789");
  EXPECT_EQ(L"0123456789", roomy);
}

TEST(Utf16String, FailedFormatAddsNoPadding) {
  // A lone '%' makes the run-time's formatter stop part way and report
  // failure; the zeros the string was padded with must not become text.
  CUtf16String text(16u);
  text.Append(L"QQ");
  // The "ab" written before the failure stays. A capacity of 16 or more leaves ample room, so the
  // capacity is not what ends the text here.
  text.AppendFormat(L"ab%");
  EXPECT_EQ(std::wstring(L"QQab"), text);
  text.AppendFormat(L"%");
  EXPECT_EQ(4u, text.GetLength());
}

TEST(Utf16String, FormatUsesMicrosoftWideConventions) {
  CUtf16String text(64u);
  text.Append(L"old");
  // In a wide format %s takes wide text and %S narrow text. A null format empties the string in
  // Format but changes nothing in AppendFormat.
  text.Format(L"%s|%S|%d|%04x", L"wide", "narrow", -7, 0xAB);
  EXPECT_EQ(L"wide|narrow|-7|00ab", text);

  text.Format(nullptr);
  EXPECT_TRUE(text.IsEmpty());
  text.Append(L"x");
  text.AppendFormat(nullptr);
  EXPECT_EQ(L"x", text);
}

TEST(Utf16String, FormatMayTakeTheStringsOwnTextAsAnArgument) {
  // The output is made apart and copied in: the argument still reads the old
  // text while the string is written over.
  CUtf16String text(64u);
  text.Append(L"abc");
  text.AppendFormat(L"<%s>", text.GetText());
  EXPECT_EQ(L"abc<abc>", text);
  text.Format(L"%s!", text.GetText());
  EXPECT_EQ(L"abc<abc>!", text);
  // Offset 4 of "abc<abc>!" is the second "abc", which the precision cuts to three characters.
  text.Format(L"%.3s%s", text.GetText() + 4, text.GetText());
  EXPECT_EQ(L"abcabc<abc>!", text);

  // Longer than any scratch kept on the stack, and still cut at the capacity.
  CUtf16String longText(2000u);
  longText.Append(std::wstring(1500, L'x'));
  // Twice 1500 characters do not fit, so the text ends at capacity - 2. The Format below puts a
  // 'y' in front and loses one 'x' at the end.
  longText.AppendFormat(L"%s", longText.GetText());
  EXPECT_EQ(std::wstring(longText.GetCapacity() - 2, L'x'), longText);
  longText.Format(L"y%s", longText.GetText());
  EXPECT_EQ(L"y" + std::wstring(longText.GetCapacity() - 3, L'x'), longText);
}

// The list form also stores what follows the last separator, even when that is empty; the vector
// form stores only pieces that a separator closes. So L"abc" gives one list entry and no vector
// entry.
TEST(Utf16String, SplitIntoListAndVector) {
  struct {
    const wchar_t* text;
    std::vector<std::wstring> list;
    std::vector<std::wstring> vector;
  } const rows[] = {
      {L"a;;b", {L"a", L"", L"b"}, {L"a", L""}},
      {L"", {L""}, {}},
      {L"abc", {L"abc"}, {}},
      {L";a;", {L"", L"a", L""}, {L"", L"a"}},
      {L"a;b;", {L"a", L"b", L""}, {L"a", L"b"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(OsUtf8(row.text));
    const CUtf16String text(row.text);
    // The entry already there must survive, because Split adds to the list.
    std::list<CUtf16String> list{CUtf16String(L"kept")};
    text.Split(L';', list);
    std::vector<std::wstring> expectedList{L"kept"};
    expectedList.insert(expectedList.end(), row.list.begin(), row.list.end());
    EXPECT_EQ(expectedList, std::vector<std::wstring>(list.begin(), list.end()));

    std::vector<CUtf16String> vector;
    text.Split(L';', vector);
    EXPECT_EQ(row.vector, std::vector<std::wstring>(vector.begin(), vector.end()));
  }
}

}  // namespace
