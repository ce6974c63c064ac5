#include "base/diagnostics/ErrorBox.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/WindowsApi.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"

namespace {

HWND MakeWindow(int x, int y, int width, int height) {
  return CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, x, y, width, height, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST(ErrorBox, FullScreenMeansExactlyTheWholeScreen) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(width, 0);
  struct {
    const char* label;
    int x, y, w, h;
    bool fullScreen;
  } rows[] = {
      {"whole screen", 0, 0, width, height, true},
      {"one pixel short", 0, 0, width - 1, height, false},
      {"shifted", 1, 0, width, height, false},
      {"small", 10, 10, 200, 100, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    HWND window = MakeWindow(row.x, row.y, row.w, row.h);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CBase::IsFullScreenWindow(window), row.fullScreen);
    DestroyWindow(window);
  }
  EXPECT_FALSE(CBase::IsFullScreenWindow(nullptr));
}

TEST(ErrorBox, ShowsTheMessageUnderTheCaptionError) {
  struct {
    const char* message;
    const wchar_t* shown;
  } rows[] = {{"Disk full.", L"Disk full."}, {nullptr, L""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message ? row.message : "<null>");
    int result = -1;
    std::thread shower([&] { result = CBase::ShowErrorBox("file", 1, "expression", row.message); });
    HWND box = Testing::WaitForMessageBox(L"Error");
    std::wstring text;
    if (box != nullptr) {
      text = Testing::MessageBoxText(box);
      Testing::AnswerMessageBoxOk(box);
    }
    shower.join();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text, row.shown);
    EXPECT_EQ(result, 0);
  }
}

}  // namespace
