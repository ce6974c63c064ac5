/*
 * Checks a full-screen test and a modal error box against real windows. The box blocks its caller,
 * so the second test shows it from a helper thread while the test thread finds it, reads its
 * state, presses OK and joins.
 */
#include "base/diagnostics/ErrorBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/WindowsApi.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"

namespace {

// WS_POPUP adds no frame, so the window rectangle is exactly the one passed in; without WS_VISIBLE
// it stays hidden until ShowWindow.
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

TEST(ErrorBox, ShowsTheMessageUnderTheCaptionErrorOverTheActiveWindow) {
  struct {
    const char* message;
    const wchar_t* shown;
    bool fullScreenWindow;  // the box's thread has a full-screen active window
  } rows[] = {
      {"Disk full.", L"Disk full.", false},  // no window: the box has no owner
      {nullptr, L"", true},                  // the window is minimised and owns the box
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message ? row.message : "<null>");
    int result = -1;
    // The box takes the active window of its own thread, so that thread makes
    // the window.
    std::atomic<HWND> window{nullptr};
    std::thread shower([&] {
      HWND own = nullptr;
      if (row.fullScreenWindow) {
        own = MakeWindow(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        ShowWindow(own, SW_SHOW);
        SetActiveWindow(own);
      }
      // Stored before the blocking call, so the test thread sees the final value once the box is
      // up.
      window = own;
      result = CBase::ShowErrorBox("file", 1, "expression", row.message);
      if (own != nullptr) DestroyWindow(own);
    });
    HWND box = Testing::WaitForMessageBox(L"Error");
    std::wstring text;
    bool iconic = false;
    HWND owner = nullptr;
    if (box != nullptr) {
      text = Testing::MessageBoxText(box);
      // Must be read before OK is pressed, because the helper thread then destroys the window.
      iconic = window != nullptr && IsIconic(window);
      owner = GetWindow(box, GW_OWNER);
      Testing::AnswerMessageBoxOk(box);
    }
    // Joining precedes the ASSERT, as returning with a joinable std::thread would terminate the
    // process; it also makes result ready to read.
    shower.join();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text, row.shown);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(iconic, row.fullScreenWindow);
    // In the row without a window both sides are null, meaning no owner.
    EXPECT_EQ(owner, window.load());
  }
}

}  // namespace
