#include "base/diagnostics/Clipboard.h"

#include <cstring>

#include "base/WindowsApi.h"

namespace CBase {

void CopyTextToClipboard(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, length + 1);
  if (memory != nullptr) {
    char* bytes = static_cast<char*>(::GlobalLock(memory));
    if (bytes != nullptr) {
      if (length != 0) std::memcpy(bytes, text, length);
      bytes[length] = '\0';
      ::GlobalUnlock(memory);
      // The clipboard owns the memory once it accepts it.
      if (::SetClipboardData(CF_TEXT, memory) == nullptr) ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

int GetClipboardText(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (!::OpenClipboard(nullptr)) return 0;
  HANDLE data = ::GetClipboardData(CF_TEXT);
  if (data != nullptr) {
    const char* text = static_cast<const char*>(::GlobalLock(data));
    if (text != nullptr) {
      // The block may hold more than the text; stop at its terminator or its end.
      const size_t available = ::GlobalSize(data);
      size_t length = 0;
      while (length + 1 < static_cast<size_t>(size) && length < available && text[length] != '\0') ++length;
      std::memcpy(buffer, text, length);
      buffer[length] = '\0';
      ::GlobalUnlock(data);
    }
  }
  return ::CloseClipboard();
}

}  // namespace CBase
