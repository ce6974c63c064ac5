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

  char small[5];
  EXPECT_NE(CBase::GetClipboardText(small, sizeof small), 0);
  EXPECT_STREQ(small, "line");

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

}  // namespace
