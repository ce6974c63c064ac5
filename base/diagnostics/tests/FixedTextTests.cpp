#include "base/diagnostics/FixedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FixedText, Utf8ToUtf16KeepsWholeCharactersOnly) {
  struct SRow {
    const char* label;
    const char* text;
    int size;
    const wchar_t* expected;
  } const rows[] = {
      {"fits", "Pr\xC3\xBC" "fung", 16, L"Pr\u00FCfung"},
      {"exact fit", "abc", 4, L"abc"},
      // Three units of room: the two bytes of the u-umlaut would be the
      // third and fourth, so the character goes whole.
      {"cut before a two-byte character", "ab\xC3\xBC", 3, L"ab"},
      {"cut inside a three-byte character", "a\xE2\x82\xAC", 3, L"a"},
      {"null text", nullptr, 8, L""},
      {"room for the terminator only", "abc", 1, L""},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.label);
    wchar_t out[16];
    const int units = CBase::Utf8ToUtf16Fixed(row.text, out, row.size);
    EXPECT_EQ(std::wstring(out), row.expected);
    EXPECT_EQ(units, static_cast<int>(std::wstring(row.expected).size()));
  }
}

TEST(FixedText, Utf16ToUtf8KeepsWholeCharactersOnly) {
  struct SRow {
    const char* label;
    const wchar_t* text;
    int size;
    const char* expected;
  } const rows[] = {
      {"fits", L"Pr\u00FCfung", 16, "Pr\xC3\xBC" "fung"},
      {"long ASCII text that just fits", L"abcdefghij", 11, "abcdefghij"},
      {"cut", L"abcdefghij", 8, "abcdefg"},
      {"cut before a three-byte character", L"ab\u20AC", 5, "ab"},
      // Half a pair would come out as a replacement character.
      {"cut before a surrogate pair", L"a\U0001F600bc", 5, "a"},
      {"null text", nullptr, 8, ""},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.label);
    char out[32];
    const int bytes = CBase::Utf16ToUtf8Fixed(row.text, out, row.size);
    EXPECT_EQ(std::string(out), row.expected);
    EXPECT_EQ(bytes, static_cast<int>(std::string(row.expected).size()));
  }
}

}  // namespace
