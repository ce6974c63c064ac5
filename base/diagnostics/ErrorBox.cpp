/*
 * Shows a modal error box, first minimising the active window if it exactly covers the primary
 * screen.
 */
#include "base/diagnostics/ErrorBox.h"

#include "base/WindowsApi.h"
#include "base/text/Utf16String.h"

namespace CBase {

bool IsFullScreenWindow(HWND window) {
  if (window == nullptr) return false;
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return false;
  RECT rectangle;
  if (!::GetWindowRect(window, &rectangle)) return false;
  // Exact equality is required: on a 1920 by 1080 screen, a window from -8, -8 to 1928, 1088
  // covers everything yet gives false.
  return rectangle.left == 0 && rectangle.top == 0 && rectangle.right == width && rectangle.bottom == height;
}

int ShowErrorBox(const char*, int, const char*, const char* message) {
  HWND owner = ::GetActiveWindow();
  if (owner != nullptr && IsFullScreenWindow(owner)) ::ShowWindow(owner, SW_MINIMIZE);
  const CUtf16String text(message != nullptr ? message : "");
  ::MessageBoxW(owner, text.GetText(), L"Error", MB_ICONERROR | MB_SETFOREGROUND);
  return 0;
}

}  // namespace CBase
