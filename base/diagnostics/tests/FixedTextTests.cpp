#include "base/diagnostics/FixedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <typename From, typename To>
struct SConversion {
  const char* label;
  const From* text;
  int size;  // of the output, in its own characters
  const To* expected;
};

// Converts each row into a buffer of the row's size and compares text and count.
template <typename From, typename To, size_t Count>
void ExpectConversions(const SConversion<From, To> (&rows)[Count], int (*convert)(const From*, To*, int)) {
  for (const SConversion<From, To>& row : rows) {
    SCOPED_TRACE(row.label);
    To out[32];
    const int written = convert(row.text, out, row.size);
    const std::basic_string<To> expected(row.expected);
    EXPECT_EQ(std::basic_string<To>(out), expected);
    EXPECT_EQ(written, static_cast<int>(expected.size()));
  }
}

TEST(FixedText, Utf8ToUtf16KeepsWholeCharactersOnly) {
  const SConversion<char, wchar_t> rows[] = {
      {"fits", "Pr\xC3\xBC" "fung", 16, L"Pr\u00FCfung"},
      {"exact fit", "abc", 4, L"abc"},
      // Three units of room: the two bytes of the u-umlaut would be the
      // third and fourth, so the character goes whole.
      {"cut before a two-byte character", "ab\xC3\xBC", 3, L"ab"},
      {"cut inside a three-byte character", "a\xE2\x82\xAC", 3, L"a"},
      {"null text", nullptr, 8, L""},
      {"room for the terminator only", "abc", 1, L""},
  };
  ExpectConversions(rows, CBase::Utf8ToUtf16Fixed);
}

TEST(FixedText, Utf16ToUtf8KeepsWholeCharactersOnly) {
  const SConversion<wchar_t, char> rows[] = {
      {"fits", L"Pr\u00FCfung", 16, "Pr\xC3\xBC" "fung"},
      {"exact fit", L"abcdefghij", 11, "abcdefghij"},
      {"cut", L"abcdefghij", 8, "abcdefg"},
      {"cut before a three-byte character", L"ab\u20AC", 5, "ab"},
      // Half a pair would come out as a replacement character.
      {"cut before a surrogate pair", L"a\U0001F600bc", 5, "a"},
      {"null text", nullptr, 8, ""},
  };
  ExpectConversions(rows, CBase::Utf16ToUtf8Fixed);
}

}  // namespace
