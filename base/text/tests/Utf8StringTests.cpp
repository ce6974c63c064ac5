/*
 * Pins the behaviour of CUtf8String: when it owns a buffer and how large, how it copies, edits,
 * searches, compares, formats, splits, hashes and converts, and what it does when memory cannot be
 * had. Most tests run a table of rows, each under SCOPED_TRACE so that a failure names its row.
 * Bytes turns a string into a std::string by its length, which brings embedded NULs into the
 * comparison. The capacities expected throughout count the terminator and are multiples of eight.
 * The last test gathers trace lines in g_traceLines, which CTraceLines clears and fills through a
 * callback while it lives.
 */
#include "base/text/Utf8String.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "base/text/Exception.h"
#include "base/text/StringArray.h"
#include "base/text/TextHash.h"
#include "base/text/tests/TextTestSupport.h"
#include "testing/AllocationHooks.h"

using CBase::CException;
using CBase::CStringArray;
using CBase::CUtf8String;

namespace {

// Goes by the length and not by the terminator, so bytes behind a NUL and a wrong length both show
// up.
std::string Bytes(const CUtf8String& s) { return std::string(s.GetText(), s.GetLength()); }

// Adding 7 and clearing the low three bits gives the next multiple of eight: 8 stays 8, 9 becomes
// 16, 0 stays 0.
uint32_t RoundUp8(uint32_t n) { return (n + 7) & ~7u; }

// Through the va_list form, which the compiler does not check, so that a
// deliberately broken format reaches the run time's formatter.
void AppendUnchecked(CUtf8String& s, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  s.AppendFormatV(format, arguments);
  va_end(arguments);
}

}  // namespace

// Capacity 0 means that no buffer is owned. Both strings then return the same pointer to a shared
// empty text, so GetText can be read without a null check.
TEST(Utf8String, DefaultStringOwnsNothingAndReadsAsSharedEmptyText) {
  CUtf8String a;
  CUtf8String b;
  ASSERT_NE(a.GetText(), nullptr);
  EXPECT_STREQ(a.GetText(), "");
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_EQ(a.GetLength(), 0u);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetCapacity(), 0u);

  // Copying an empty string, or making one from "" or null, must not allocate either.
  CUtf8String copy(a);
  EXPECT_EQ(copy.GetCapacity(), 0u);
  CUtf8String assigned("x");
  assigned = a;
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(CUtf8String("").GetCapacity(), 0u);
  EXPECT_EQ(CUtf8String(static_cast<const char*>(nullptr)).GetCapacity(), 0u);
}

TEST(Utf8String, ReserveRoundsUpToEightBytes) {
  struct {
    uint32_t request;
    uint32_t capacity;
  } const cases[] = {
      {0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {1000, 1000}, {1001, 1008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    CUtf8String s;
    s.Reserve(c.request);
    EXPECT_EQ(s.GetCapacity(), c.capacity);
  }
}

// Reserve may move the text but does not change it, so the cached hash stays valid. 100 bytes
// round up to 104, and the later request for 3 leaves that as it is.
TEST(Utf8String, ReserveNeverShrinksAndKeepsTextAndHash) {
  CUtf8String s("Data/Base");
  const uint32_t hash = s.UpdateHash();
  s.Reserve(100);
  EXPECT_EQ(s.GetCapacity(), 104u);
  EXPECT_EQ(Bytes(s), "Data/Base");
  EXPECT_EQ(s.GetCachedHash(), hash);
  s.Reserve(3);
  EXPECT_EQ(s.GetCapacity(), 104u);
}

TEST(Utf8String, AppendGrowsToExactNeedWithoutDoubling) {
  CUtf8String s;
  s.Append("ab");
  EXPECT_EQ(s.GetCapacity(), 8u);
  // Eight characters and the terminator make 9 bytes, which round up to 16.
  s.Append("cdefgh");  // needs 9
  EXPECT_EQ(s.GetCapacity(), 16u);
  EXPECT_EQ(Bytes(s), "abcdefgh");

  // One byte at a time: never more than the rounded need, whatever the size.
  CUtf8String grown;
  for (uint32_t i = 1; i <= 300; ++i) {
    grown.Append("x", 1);
    // The terminator is the extra one: 7 bytes still fit in 8, and the eighth moves the capacity
    // to 16.
    ASSERT_EQ(grown.GetCapacity(), RoundUp8(i + 1)) << "after " << i << " bytes";
  }
  // A big append asks for exactly what it needs.
  CUtf8String big("a");
  big.Append(std::string(4000, 'b').c_str());
  // One byte, 4000 more and the terminator are 4002, rounded up to 4008.
  EXPECT_EQ(big.GetCapacity(), RoundUp8(4002));
}

// The count is only an upper limit: copying ends at the count or at the first NUL, whichever comes
// first. A null pointer gives an empty string whatever the count.
TEST(Utf8String, ConstructionCopiesAtMostTheCText) {
  struct {
    const char* name;
    CUtf8String made;
    std::string expected;
  } const cases[] = {
      {"C text", CUtf8String("hello"), "hello"},
      {"null C text", CUtf8String(static_cast<const char*>(nullptr)), ""},
      {"count below length", CUtf8String("hello", 3), "hel"},
      {"count beyond length", CUtf8String("hi", 10), "hi"},
      {"count stops at NUL", CUtf8String("a\0bc", 4), "a"},
      {"null with count", CUtf8String(static_cast<const char*>(nullptr), 5), ""},
      {"UTF-16 text", CUtf8String(L"wide"), "wide"},
      {"std::wstring ends at its first NUL", CUtf8String(std::wstring(L"ab\0cd", 5)), "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bytes(c.made), c.expected);
    // Reads the byte just behind the text, which must be the terminator in each row, the empty
    // ones included.
    EXPECT_EQ(c.made.GetText()[c.made.GetLength()], 0);
  }
}

TEST(Utf8String, CopyAndAssignKeepEmbeddedNulBytes) {
  CUtf8String s;
  // Unlike the constructor, Assign with a count copies the NUL and what follows it. The copy
  // constructor and Assign from another string must keep those bytes as well.
  s.Assign("a\0b", 3);
  EXPECT_EQ(s.GetLength(), 3u);
  CUtf8String copy(s);
  EXPECT_EQ(Bytes(copy), std::string("a\0b", 3));
  CUtf8String part;
  part.Assign(s, 2);
  EXPECT_EQ(Bytes(part), std::string("a\0", 2));
  // A count beyond the other string is held to its length.
  part.Assign(CUtf8String("xy"), 50);
  EXPECT_EQ(Bytes(part), "xy");
}

TEST(Utf8String, AssignFromOwnTextCutsOrLeavesIt) {
  CUtf8String s("abcd");
  s.Assign(s.GetText(), 2);
  EXPECT_EQ(Bytes(s), "ab");

  CUtf8String t("abcd");
  // A count of 9 over the string's own four bytes must not take in what lies behind them.
  t.Assign(t.GetText(), 9);
  EXPECT_EQ(Bytes(t), "abcd");

  CUtf8String u("abcd");
  // Through a second name, as self-assignment happens in real code.
  const CUtf8String& same = u;
  u = same;
  EXPECT_EQ(Bytes(u), "abcd");

  // A range inside the own text moves to the front.
  CUtf8String v("abcdef");
  // Source bytes 2 to 4 and target bytes 0 to 2 share byte 2, so the copy has to cope with
  // overlapping ranges.
  v.Assign(v.GetText() + 2, 3);
  EXPECT_EQ(Bytes(v), "cde");
}

// Emptying a string and giving up its buffer are separate steps: assigning "" or null keeps the
// capacity for later use, and only Release brings it back to 0.
TEST(Utf8String, AssignZeroClearsButKeepsBuffer) {
  CUtf8String s("some text");
  const uint32_t capacity = s.GetCapacity();
  s.Assign("");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetCapacity(), capacity);
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s.Release();
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_STREQ(s.GetText(), "");
}

TEST(Utf8String, AppendAcceptsItsOwnText) {
  // The source sits in the buffer that the append replaces.
  CUtf8String s("abcdefg");
  // Seven characters and the terminator take 8 bytes, and the doubled text needs 15, so the buffer
  // must grow while its old content is still being read.
  s.Append(s);
  EXPECT_EQ(Bytes(s), "abcdefgabcdefg");
  s.Append(s.GetText() + 1, 2);
  EXPECT_EQ(Bytes(s), "abcdefgabcdefgbc");
  s += s;
  EXPECT_EQ(Bytes(s), "abcdefgabcdefgbcabcdefgabcdefgbc");
}

TEST(Utf8String, AppendAndPrependForms) {
  // Null sources add nothing, and a count limits what is taken from the other string: one byte of
  // "!?" and one of "<<".
  CUtf8String s("mid");
  s += "-end";
  s.Append(CUtf8String("!?"), 1);
  s.Append(static_cast<const char*>(nullptr));
  s.Prepend("start-");
  s.Prepend(static_cast<const char*>(nullptr));
  s.Prepend(CUtf8String("<<"), 1);
  s.Prepend("xyz\0abc", 7);  // stops at the NUL
  EXPECT_EQ(Bytes(s), "xyz<start-mid-end!");

  CUtf8String own("ab");
  // The text is source and target at once, so it must not be shifted before it has been read.
  own.Prepend(own);
  EXPECT_EQ(Bytes(own), "abab");
}

TEST(Utf8String, SwapExchangesAllFourFields) {
  CUtf8String a("first text");
  const uint32_t hash = a.UpdateHash();
  // Finding this very pointer in the other string shows that the buffer changed hands and the text
  // was not copied.
  const char* text = a.GetText();
  const uint32_t capacity = a.GetCapacity();
  CUtf8String b;
  a.Swap(b);
  EXPECT_STREQ(a.GetText(), "");
  EXPECT_EQ(a.GetLength(), 0u);
  EXPECT_EQ(a.GetCapacity(), 0u);
  EXPECT_EQ(a.GetCachedHash(), 0u);
  EXPECT_EQ(b.GetText(), text);
  EXPECT_EQ(Bytes(b), "first text");
  EXPECT_EQ(b.GetCapacity(), capacity);
  EXPECT_EQ(b.GetCachedHash(), hash);
}

// Formatting does not allocate. Without a buffer there is no room, and the output is dropped
// whole; with 16 bytes, 15 characters and the terminator fit.
TEST(Utf8String, AppendFormatWritesOnlyInsideCapacity) {
  CUtf8String none;
  none.AppendFormat("%d and %s", 42, "more");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetCapacity(), 0u);

  CUtf8String s(16u);
  s.AppendFormat("%s", "0123456789abcdefXYZ");
  EXPECT_EQ(Bytes(s), "0123456789abcde");
  EXPECT_EQ(s.GetCapacity(), 16u);

  CUtf8String t(32u);
  t = "n=";
  t.AppendFormat("%d/%u/%s", -7, 8u, "x");
  t.AppendFormat("%S", L"W");  // Microsoft meaning: a wide text
  EXPECT_EQ(Bytes(t), "n=-7/8/xW");
  EXPECT_EQ(t.GetCapacity(), 32u);
}

TEST(Utf8String, FormatReplacesTheText) {
  CUtf8String s(32u);
  s = "old text";
  // An empty result must still replace the old text and leave it terminated, and a null format
  // empties the string too.
  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.GetText(), "");

  s = "old";
  s.Format(nullptr);
  EXPECT_TRUE(s.IsEmpty());

  s.Format("%04x", 0xBEEFu);
  EXPECT_EQ(Bytes(s), "beef");
}

TEST(Utf8String, FormatMayReadItsOwnText) {
  CUtf8String s(32u);
  s = "abc";
  s.Format("%s!", s.GetText());
  EXPECT_EQ(Bytes(s), "abc!");
  s.AppendFormat("<%s>", s.GetText());
  EXPECT_EQ(Bytes(s), "abc!<abc!>");
  // The text is now "abc!<abc!>", ten characters. Four copies would need 40, but 32 bytes hold 31
  // and the terminator: three copies and one 'a'.
  s.Format("%s%s%s%s", s.GetText(), s.GetText(), s.GetText(), s.GetText());
  EXPECT_EQ(Bytes(s), std::string("abc!<abc!>abc!<abc!>abc!<abc!>a"));
}

TEST(Utf8String, FailedFormatAddsNoUnwrittenBytes) {
  CUtf8String s;
  char* buffer = s.GetBuffer(16);
  // Filled with a visible letter, so that a byte counted in the length but not written by the
  // formatter would appear as 'Q' in the result.
  memset(buffer, 'Q', 16);
  s.SetLength(2);  // "QQ"
  // A lone '%' makes the run-time's formatter fail part way.
  AppendUnchecked(s, "ab%");
  EXPECT_EQ(Bytes(s), "QQab");
  AppendUnchecked(s, "%");
  EXPECT_EQ(Bytes(s), "QQab");
}

// A position at or beyond the end gives an empty string and does not throw, and a count that is
// too large is held to what remains. Trim takes off spaces only: tabs and line ends stay, and they
// shield the spaces behind them.
TEST(Utf8String, SubStringAndTrim) {
  const CUtf8String text("hello world");
  struct {
    uint32_t pos, count;
    const char* expected;
  } const subs[] = {
      {0, 5, "hello"}, {6, 100, "world"}, {10, 1, "d"}, {11, 1, ""}, {50, 2, ""}, {3, 0, ""},
  };
  for (const auto& c : subs) {
    SCOPED_TRACE(std::to_string(c.pos) + "," + std::to_string(c.count));
    EXPECT_EQ(Bytes(text.SubString(c.pos, c.count)), c.expected);
  }
  // An empty result owns no buffer.
  EXPECT_EQ(text.SubString(11, 1).GetCapacity(), 0u);
  EXPECT_EQ(Bytes(CUtf8String("a\0b", 3).SubString(0, 3)), "a");

  struct {
    const char* input;
    const char* expected;
  } const trims[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\tx ", "\tx"}, {" x\r\n", "x\r\n"},
  };
  for (const auto& c : trims) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Bytes(CUtf8String(c.input).Trim()), c.expected);
  }
  CUtf8String source("  keep  ");
  // The result is discarded on purpose: Trim returns a new string and leaves its source alone.
  source.Trim();
  EXPECT_EQ(Bytes(source), "  keep  ");
}

// An empty text is found at the start position as long as that lies inside the length: at 1 in
// "abc", but not at 3. A null text is found at 0.
TEST(Utf8String, FindReportsFirstOccurrenceInsideTheLength) {
  struct {
    const char* text;
    const char* find;
    uint32_t start;
    int32_t expected;
  } const cases[] = {
      {"aab", "ab", 0, 1},   {"abc", "b", 3, -1},  {"abcabc", "bc", 2, 4}, {"abc", "abcd", 0, -1},
      {"abc", "c", 2, 2},    {"abc", "x", 0, -1},  {"", "a", 0, -1},       {"abc", "", 1, 1},
      {"abc", "", 3, -1},    {"abc", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.find ? c.find : "(null)") + " @" + std::to_string(c.start));
    EXPECT_EQ(CUtf8String(c.text).Find(c.find, c.start), c.expected);
  }
  // Bytes after an embedded NUL are searched too: the length bounds the search.
  CUtf8String nul;
  nul.Assign("a\0bc", 4);
  // The match begins at 2, behind the NUL, where a search that stops at a terminator would not
  // get.
  EXPECT_EQ(nul.Find("bc"), 2);
  EXPECT_EQ(CUtf8String("xyz").Find(CUtf8String("yz")), 1);
}

TEST(Utf8String, CharacterSearches) {
  // Positions: x=0, dots at 4 and 6, c=7, spaces at 8 and 9. The backward search must reach index
  // 0, as with "x  " below, and still tell it from the -1 of a miss.
  const CUtf8String s("x  a.b.c  ");
  EXPECT_EQ(s.FindChar('.'), 4);
  EXPECT_EQ(s.FindLastChar('.'), 6);
  EXPECT_EQ(s.FindChar('q'), -1);
  EXPECT_EQ(s.FindFirstNotOf('x'), 1);
  EXPECT_EQ(s.FindLastNotOf(' '), 7);
  EXPECT_EQ(CUtf8String("x  ").FindLastNotOf(' '), 0);
  EXPECT_EQ(CUtf8String("   ").FindLastNotOf(' '), -1);
  EXPECT_EQ(CUtf8String("   ").FindFirstNotOf(' '), -1);

  const CUtf8String none;
  EXPECT_EQ(none.FindChar('a'), -1);
  EXPECT_EQ(none.FindLastChar('a'), -1);
  EXPECT_EQ(none.FindFirstNotOf(' '), -1);
  EXPECT_EQ(none.FindLastNotOf(' '), -1);

  EXPECT_TRUE(s.Contains("a.b"));
  EXPECT_FALSE(s.Contains("a.c"));
  EXPECT_TRUE(s.Contains(""));
  EXPECT_TRUE(s.Contains(nullptr));
  // A string without a buffer contains not even the empty text, while an empty one that owns a
  // buffer does.
  EXPECT_FALSE(none.Contains(""));
  CUtf8String emptyWithBuffer(8u);
  EXPECT_TRUE(emptyWithBuffer.Contains(""));
}

// An affix longer than the text does not match, as with "dat" and "DATA\\"; an empty one matches
// at both ends.
TEST(Utf8String, StartsAndEndsWithIgnoreAsciiCase) {
  struct {
    const char* text;
    const char* affix;
    bool starts;
    bool ends;
  } const cases[] = {
      {"data\\base", "DATA\\", true, false},
      {"dat", "DATA\\", false, false},
      {"Game.EXE", ".exe", false, true},
      {"abc", "", true, true},
      {"", "", true, true},
      {"abc", "ABC", true, true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89", false, false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
    const CUtf8String s(c.text);
    EXPECT_EQ(s.StartsWithNoCase(CUtf8String(c.affix)), c.starts);
    EXPECT_EQ(s.EndsWithNoCase(CUtf8String(c.affix)), c.ends);
  }
  // The count limits the affix, so the "xx" behind it is not compared. In the last line the count
  // of 3 exceeds the two bytes of the text, which rules out a match.
  EXPECT_TRUE(CUtf8String("abcdef").StartsWithNoCase("ABxx", 2));
  EXPECT_TRUE(CUtf8String("abcdef").EndsWithNoCase("EFxx", 2));
  EXPECT_FALSE(CUtf8String("ab").StartsWithNoCase("abc", 3));
}

// Bytes compare as unsigned: 0xE9 is 233 and sorts after 'z' at 122, where a signed char would
// make it -23 and sort it first. Upper case precedes lower case unless case is folded, which turns
// the order of "Zeta" and "alpha" round.
TEST(Utf8String, CompareOrdersUnsignedBytes) {
  struct {
    const char* a;
    const char* b;
    int sign;
    int signNoCase;
  } const cases[] = {
      {"Zeta", "alpha", -1, 1}, {"abc", "abcd", -1, -1}, {"abc", "abc", 0, 0},
      {"ABC", "abc", -1, 0},    {"\xE9", "z", 1, 1},     {"", "a", -1, -1},
  };
  // Reduces a result to -1, 0 or 1, as only its sign is part of the contract.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(sign(CUtf8String::Compare(c.a, c.b)), c.sign);
    EXPECT_EQ(sign(CUtf8String::CompareNoCase(c.a, c.b)), c.signNoCase);
    EXPECT_EQ(CUtf8String(c.a) < CUtf8String(c.b), c.sign < 0);
  }
  EXPECT_EQ(CUtf8String::Compare(CUtf8String(), CUtf8String(8u)), 0);

  // The map orders its keys by operator<, so it must see "Alpha" and "alpha" as two keys.
  std::map<CUtf8String, int> map;
  map["beta"] = 2;
  map["Alpha"] = 1;
  map["alpha"] = 3;
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first.GetText());
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
}

TEST(Utf8String, EqualsComparesAllBytes) {
  CUtf8String nulB;
  // Made with Assign, since the counted constructor would stop at the NUL and make the two strings
  // equal.
  nulB.Assign("a\0b", 3);
  CUtf8String nulC;
  nulC.Assign("a\0c", 3);
  // '@' (0x40) and '`' (0x60) differ in the same bit as the two cases of a letter, so a fold that
  // sets the bit without checking for a letter would take them as equal.
  struct {
    const char* name;
    CUtf8String a, b;
    bool equals, equalsNoCase;
  } const cases[] = {
      {"same", "ab", "ab", true, true},
      {"longer", "ab", "abc", false, false},
      {"case", "Path", "pATH", false, true},
      {"no buffer vs empty buffer", CUtf8String(), CUtf8String(8u), true, true},
      {"bytes after NUL", nulB, nulC, false, false},
      {"non-ASCII unchanged", "\xC3\xA9", "\xC3\x89", false, false},
      {"'@' is not '`'", "@", "`", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CUtf8String::Equals(c.a, c.b), c.equals);
    EXPECT_EQ(CUtf8String::EqualsNoCase(c.a, c.b), c.equalsNoCase);
  }
}

TEST(Utf8String, EditingInPlace) {
  CUtf8String path("Data/Base/Qar");
  path.ReplaceChar('/', '\\');
  EXPECT_EQ(Bytes(path), "Data\\Base\\Qar");
  path.ToLower();
  EXPECT_EQ(Bytes(path), "data\\base\\qar");

  CUtf8String removed("a-b--c-");
  // Covers neighbouring matches and one at the end; the length must shrink along with the text.
  removed.RemoveChar('-');
  EXPECT_EQ(Bytes(removed), "abc");
  EXPECT_EQ(removed.GetLength(), 3u);

  // Without a buffer GetText reads the shared empty text, so an edit must neither write there nor
  // allocate.
  CUtf8String none;
  none.ReplaceChar('a', 'b');
  none.RemoveChar('a');
  none.ToLower();
  EXPECT_EQ(none.GetCapacity(), 0u);

  CUtf8String mixed("ABC\xC3\x89Z");
  mixed.ToLower();
  EXPECT_EQ(Bytes(mixed), "abc\xC3\x89z");
}

TEST(Utf8String, CaseFoldingTouchesAsciiOnlyWhateverTheLocale) {
  // Under code page 1252 the C runtime lowers 0xC3 to 0xE3, which would
  // turn the UTF-8 form of U+00C9 into bytes that are no UTF-8, and match
  // the lead bytes of different letters.
  const Testing::CScopedLocale locale(".1252");
  // Without this locale the checks below would pass for a function that depends on the locale as
  // well.
  ASSERT_TRUE(locale.IsSet());
  CUtf8String s("A\xC3\x89Z");
  s.ToLower();
  EXPECT_EQ(Bytes(s), "a\xC3\x89z");

  const CUtf8String upper("D\xC3\x89");
  // 0xE3 is what the locale makes of 0xC3, so a comparison folding through the C runtime would
  // report a match here.
  EXPECT_FALSE(upper.StartsWithNoCase("d\xE3\x89", 3));
  EXPECT_FALSE(upper.EndsWithNoCase("\xE3\x89", 2));
  EXPECT_TRUE(upper.StartsWithNoCase("d\xC3\x89", 3));
}

// Only the first match changes: "abcabc" without "bc" is "aabc". The row with percent signs shows
// that both texts are taken literally and not as formats.
TEST(Utf8String, ReplaceFirstReplacesOneOccurrence) {
  struct {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  } const cases[] = {
      {"abc", "c", "x", "abx"},         {"abc", "z", "x", "abc"},       {"abcabc", "bc", "", "aabc"},
      {"abc", "a", "long", "longbc"},   {"a%sb", "%s", "%d", "a%db"},   {"abc", "abc", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.find);
    CUtf8String s(c.text);
    s.ReplaceFirst(c.find, c.replacement);
    EXPECT_EQ(Bytes(s), c.expected);
  }
}

TEST(Utf8String, ReplaceFirstWithNulInFindReplacesWhatWasMatched) {
  // Find matches the C text of find ("b"); the rest of find must neither size
  // the result nor move the remainder past the end of the text.
  CUtf8String find;
  // Twelve bytes, of which only the first is matched. The new length must be 3 - 1 + 1 = 3; with
  // all of find counted, 3 - 12 + 1 would fall below zero.
  find.Assign("b\0zzzzzzzzzz", 12);
  CUtf8String s("abc");
  s.ReplaceFirst(find, "x");
  EXPECT_EQ(Bytes(s), "axc");
}

// Each character of the delimiter text separates on its own. Neighbouring delimiters give no
// token, but spaces between them do, because a token is counted before it is trimmed. A start at
// or beyond the end gives none, and null delimiters leave the text in one piece.
TEST(Utf8String, SplitCountsAndStoresTrimmedTokens) {
  struct {
    const char* text;
    const char* delimiters;
    uint32_t start;
    std::vector<std::string> tokens;
  } const cases[] = {
      {",a,,b ; c;", ",;", 0, {"a", "b", "c"}},
      {"a b", ",", 0, {"a b"}},
      {"a,  ,b", ",", 0, {"a", "", "b"}},  // a token of spaces counts, stored empty
      {"ab,cd", ",", 1, {"b", "cd"}},
      {"ab,cd", ",", 5, {}},
      {"ab,cd", ",", 9, {}},
      {"", ",", 0, {}},
      {"abc", nullptr, 0, {"abc"}},
      {"Data\\Base/Bin", "\\/", 0, {"Data", "Base", "Bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
    const CUtf8String s(c.text);
    CStringArray array;
    array.Resize(4);  // old content must go
    const uint32_t count = s.Split(c.delimiters, &array, c.start);
    EXPECT_EQ(count, c.tokens.size());
    // Without an array Split only counts, and the number must be the same.
    EXPECT_EQ(s.Split(c.delimiters, nullptr, c.start), count);
    std::vector<std::string> stored;
    for (uint32_t i = 0; i < array.GetCount(); ++i) stored.push_back(Bytes(array[i]));
    EXPECT_EQ(stored, c.tokens);
  }
}

TEST(Utf8String, SplitIntoTheArrayThatHoldsItsArguments) {
  CStringArray array;
  array.Resize(1);
  array[0] = "a,b";
  // The string being split is an element of the array that receives the tokens, so its text has to
  // outlive the change to the array.
  EXPECT_EQ(array[0].Split(",", &array), 2u);
  ASSERT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(Bytes(array[0]), "a");
  EXPECT_EQ(Bytes(array[1]), "b");

  array.Resize(2);
  array[0] = "x";
  array[1] = ";";
  const CUtf8String text("p;q;r");
  // Here the delimiters are what lives in the array; they must stay readable until the whole text
  // has been split.
  EXPECT_EQ(text.Split(array[1].GetText(), &array), 3u);
  ASSERT_EQ(array.GetCount(), 3u);
  EXPECT_EQ(Bytes(array[0]), "p");
  EXPECT_EQ(Bytes(array[1]), "q");
  EXPECT_EQ(Bytes(array[2]), "r");
}

TEST(Utf8String, CachedHashFollowsTextChanges) {
  CUtf8String s("Data/Base");
  // Zero stands for a hash not computed yet. UpdateHash computes and keeps it in the path form,
  // which folds case and slashes.
  EXPECT_EQ(s.GetCachedHash(), 0u);
  const uint32_t hash = s.UpdateHash();
  EXPECT_EQ(hash, CBase::HashPath("data\\base", CBase::TextHashNoLimit));
  EXPECT_EQ(s.GetCachedHash(), hash);

  s.SetLength(4);  // follows GetBuffer; leaves the hash alone
  EXPECT_EQ(s.GetCachedHash(), hash);
  // GetBuffer hands out writable memory, so the hash is dropped here, before the caller can change
  // the text. SetLength, which comes after the writing, need not do it again.
  s.GetBuffer(4);
  EXPECT_EQ(s.GetCachedHash(), 0u);

  using Change = void (*)(CUtf8String&);
  // Reserve keeps the hash, so in the AppendFormat row the reset comes from the formatting itself.
  const struct {
    const char* name;
    Change change;
  } changes[] = {
      {"Append", [](CUtf8String& t) { t.Append("x"); }},
      {"Prepend", [](CUtf8String& t) { t.Prepend("x"); }},
      {"Assign", [](CUtf8String& t) { t.Assign("other"); }},
      {"Clear", [](CUtf8String& t) { t.Clear(); }},
      {"AppendFormat", [](CUtf8String& t) { t.Reserve(64); t.AppendFormat("%d", 1); }},
      {"ReplaceChar", [](CUtf8String& t) { t.ReplaceChar('a', 'b'); }},
      {"RemoveChar", [](CUtf8String& t) { t.RemoveChar('a'); }},
      {"ToLower", [](CUtf8String& t) { t.ToLower(); }},
      {"ReplaceFirst", [](CUtf8String& t) { t.ReplaceFirst("a", "b"); }},
      {"Assign wide", [](CUtf8String& t) { t = L"wide"; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    CUtf8String t("Data/Base");
    // Gives every row a hash that is not zero; without it the check after the change would prove
    // nothing.
    t.UpdateHash();
    c.change(t);
    EXPECT_EQ(t.GetCachedHash(), 0u);
  }

  CUtf8String none;
  // Empty text hashes to 0 with or without a buffer, so its hash looks the same before and after
  // UpdateHash.
  EXPECT_EQ(none.UpdateHash(), 0u);
  CUtf8String empty(8u);
  EXPECT_EQ(empty.UpdateHash(), 0u);
}

TEST(Utf8String, ConvertsUtf16ToUtf8LikeTheSystem) {
  // The pair is written as two units because a universal character name may not denote a
  // surrogate. 0xD83D and 0xDE00 together are U+1F600, four bytes in UTF-8.
  struct {
    const char* name;
    std::wstring wide;
    std::string expected;
  } const cases[] = {
      {"ASCII", L"abc", "abc"},
      {"two-byte forms", L"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
      {"three-byte form", L"\u20ac", "\xE2\x82\xAC"},
      {"surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"empty", L"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CUtf8String s(c.wide);
    EXPECT_EQ(Bytes(s), c.expected);
    EXPECT_EQ(s.GetLength(), c.expected.size());
    // And back again through the system's own conversion.
    wchar_t back[16] = {};
    MultiByteToWideChar(CP_UTF8, 0, s.GetText(), -1, back, 16);
    EXPECT_EQ(std::wstring(back), c.wide);
  }

  // An unpaired surrogate converts as the system converts it, without error.
  const wchar_t unpaired[] = L"a\xD800z";
  char expected[16] = {};
  // The system's result is taken as the expected one, whatever it puts in place of the surrogate.
  // The size includes the terminator, hence size - 1 below.
  const int size = WideCharToMultiByte(CP_UTF8, 0, unpaired, -1, expected, 16, nullptr, nullptr);
  ASSERT_GT(size, 0);
  CUtf8String s(unpaired);
  EXPECT_EQ(Bytes(s), std::string(expected, size - 1));

  CUtf8String assigned("previous");
  // Null wide text empties the string, just as null narrow text does.
  assigned = static_cast<const wchar_t*>(nullptr);
  EXPECT_TRUE(assigned.IsEmpty());
  assigned = std::wstring(L"x\u00e9");
  EXPECT_EQ(Bytes(assigned), "x\xC3\xA9");
}

// Extraction reads the whole stream and not a single word, and replaces what the string held. A
// separator is due only once another word follows, so white space at either end leaves no trace.
TEST(Utf8String, StreamExtractionJoinsWordsWithSingleSpaces) {
  struct {
    const char* input;
    const char* expected;
  } const cases[] = {
      {"one", "one"},
      {"one two", "one two"},
      {"  one \t two\n\nthree", "one two three"},
      {"one two\n", "one two"},  // trailing white space adds no separator
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream stream(c.input);
    CUtf8String s("previous");
    std::istream& result = stream >> s;
    // The stream itself must come back, so that extractions can be chained.
    EXPECT_EQ(&result, &stream);
    EXPECT_EQ(Bytes(s), c.expected);
    EXPECT_TRUE(stream.eof());
  }
}

namespace {

// Global because the callback is a plain function that gets nothing but the line.
std::vector<std::string> g_traceLines;

int CollectLine(const char* line) {
  g_traceLines.push_back(line);
  return 0;
}

// Collects the trace lines while it lives.
class CTraceLines {
 public:
  // Remembers the callback in place and empties the shared list before lines can arrive, so that
  // each case sees only its own. The destructor puts the old callback back, also when an exception
  // leaves the scope.
  CTraceLines() : m_previous(CBase::TraceGetLineCallback()) {
    g_traceLines.clear();
    CBase::TraceSetLineCallback(&CollectLine);
  }
  ~CTraceLines() { CBase::TraceSetLineCallback(m_previous); }
  // Looks for a part of a line, so the tests do not depend on the text around it.
  bool Has(const std::string& part) const {
    for (const auto& line : g_traceLines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  CBase::TraceLineCallback m_previous;
};

}  // namespace

// 0xFFFFFFFD rounds up to 4294967296, which is 0 in 32 bits. The append needs 4 bytes of "kept",
// 4294967295 more and a terminator, 4294967300 in all, which would wrap to 4. Its source is far
// shorter than the count, so the failure must come before any byte is copied.
TEST(Utf8String, UnsatisfiableBufferRaisesOutOfMemoryAfterReport) {
  const Testing::CImpossibleRequests impossible;
  struct {
    const char* name;
    void (*grow)(CUtf8String&);
    const char* reported;
  } const cases[] = {
      {"Reserve", [](CUtf8String& s) { s.Reserve(0xFFFFFFF0u); }, "Failed to allocate 4294967280 bytes!"},
      // In 32 bits these requests would wrap to a tiny buffer; they are
      // reported as they are.
      {"Reserve near the top", [](CUtf8String& s) { s.Reserve(0xFFFFFFFDu); }, "Failed to allocate 4294967296 bytes!"},
      {"Append past 32 bits", [](CUtf8String& s) { s.Append("x", 0xFFFFFFFFu); },
       "Failed to allocate 4294967300 bytes!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and alive until after the checks below, so a line reported by an
    // earlier case cannot satisfy a later one.
    CTraceLines lines;
    CUtf8String s("kept");
    try {
      c.grow(s);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_STREQ(e.GetMessageText().GetText(), "Out of memory!");
      EXPECT_STREQ(e.GetSource(), "FN");
      EXPECT_EQ(e.GetLine(), 68);
    }
    EXPECT_TRUE(lines.Has(c.reported));
    EXPECT_TRUE(lines.Has("Memory load "));
    // A failed request must leave the old text and buffer in place.
    EXPECT_EQ(Bytes(s), "kept");
  }
}
