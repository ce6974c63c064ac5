/*
 * Runs the clipboard helpers against the real system clipboard, so the tests overwrite its content
 * and each sets up what it checks. Text goes in through CopyTextToClipboard and is read back
 * through GetClipboardText and through direct Win32 calls, so a mistake shared by both helpers
 * still shows.
 */
#include "base/diagnostics/Clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "base/WindowsApi.h"

namespace {

TEST(Clipboard, TextRoundTripsAndIsCutToTheBuffer) {
  CBase::CopyTextToClipboard("line one\nline two");
  char buffer[64];
  EXPECT_NE(CBase::GetClipboardText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "line one\nline two");

  // The system agrees on what is on the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "line one\nline two");
  GlobalUnlock(data);
  CloseClipboard();

  // Five bytes hold four characters and the terminator, so the copy ends after "line".
  char small[5];
  EXPECT_NE(CBase::GetClipboardText(small, sizeof small), 0);
  EXPECT_STREQ(small, "line");

  // Null replaces the earlier text with an empty one, and reading that still counts as success.
  CBase::CopyTextToClipboard(nullptr);
  EXPECT_NE(CBase::GetClipboardText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(Clipboard, BadBufferGivesZeroAndEmptyClipboardAnEmptyText) {
  char buffer[8] = "keep";
  EXPECT_EQ(CBase::GetClipboardText(nullptr, 8), 0);
  EXPECT_EQ(CBase::GetClipboardText(buffer, 0), 0);
  EXPECT_STREQ(buffer, "keep");

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_NE(CBase::GetClipboardText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

// The clipboard's content in one format, as bytes; empty when it has none.
std::string ClipboardBytes(UINT format) {
  std::string bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  HANDLE data = GetClipboardData(format);
  if (data != nullptr) {
    const char* locked = static_cast<const char*>(GlobalLock(data));
    // GlobalSize may exceed the text, so the result can carry the terminator and padding; callers
    // compare up to the first zero.
    if (locked != nullptr) bytes.assign(locked, GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

TEST(Clipboard, UnicodeReadersGetUtf16AndCfTextKeepsTheUtf8Bytes) {
  struct SCase {
    const char* name;
    const char* utf8;
    std::wstring utf16;
  } const cases[] = {
      {"umlaut", "Pr\xC3\xBC" "fung\n", L"Pr\u00FC" L"fung\n"},
      {"outside the basic plane", "a\xF0\x9F\x98\x80", L"a\xD83D\xDE00"},
      {"invalid UTF-8", "x\xFFy", L"x\uFFFDy"},
      {"empty", "", L""},
      {"null", nullptr, L""},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    CBase::CopyTextToClipboard(row.utf8);
    const std::string wide = ClipboardBytes(CF_UNICODETEXT);
    // Room for the terminator keeps the pointer read below inside the block: "a" and a surrogate
    // pair need (3 + 1) * 2 = 8 bytes.
    ASSERT_GE(wide.size(), (row.utf16.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(row.utf16, std::wstring(reinterpret_cast<const wchar_t*>(wide.data())));
    // Windows derives a missing CF_TEXT through a code page, so matching UTF-8 bytes show that the
    // copy supplied both formats.
    const std::string narrow = ClipboardBytes(CF_TEXT);
    EXPECT_STREQ(row.utf8 != nullptr ? row.utf8 : "", narrow.c_str());
  }
}

}  // namespace
