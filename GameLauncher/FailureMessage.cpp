#include "GameLauncher/FailureMessage.h"

#include <cstring>

#include "base/WindowsApi.h"

namespace Launcher {

void FormatFailureMessage(wchar_t* buffer, uint32_t stage, uint32_t lastError, bool reinstallHint) {
  std::memset(buffer, 0, kFailureMessageUnits * sizeof(wchar_t));
  // wsprintfW, not swprintf: mingw's swprintf reads %s as a narrow string.
  // The first %s gets one space, which gives the two spaces before "game".
  wsprintfW(buffer, L"Failed to start Vandrel %sgame executable (error code %02x%04x)!%s", L" ",
            static_cast<unsigned>(stage), static_cast<unsigned>(lastError),
            reinstallHint ? L"\n\nRe-installing the game may fix this problem." : L"");
}

}  // namespace Launcher
