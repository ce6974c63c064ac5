#include "base/diagnostics/Clipboard.h"

#include <cstring>

#include "base/WindowsApi.h"

namespace CBase {
namespace {

// Allocates movable global memory of size bytes, lets fill write it and hands
// it to the open clipboard as format. The clipboard owns the memory once it
// accepts it; memory it refuses is freed here.
template <typename Fill>
void PutOnClipboard(UINT format, size_t size, Fill fill) {
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return;
  void* bytes = ::GlobalLock(memory);
  if (bytes == nullptr) {
    ::GlobalFree(memory);
    return;
  }
  fill(bytes);
  ::GlobalUnlock(memory);
  if (::SetClipboardData(format, memory) == nullptr) ::GlobalFree(memory);
}

}  // namespace

void CopyTextToClipboard(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  PutOnClipboard(CF_TEXT, length + 1, [&](void* bytes) { std::memcpy(bytes, text, length + 1); });
  // The system would make the UTF-16 form from CF_TEXT by the ANSI code page,
  // so put it too. The conversion writes straight into the clipboard's memory:
  // a report runs with the heap exhausted. Invalid UTF-8 becomes U+FFFD.
  const int sourceLength = static_cast<int>(length);
  const int units = sourceLength != 0 ? ::MultiByteToWideChar(CP_UTF8, 0, text, sourceLength, nullptr, 0) : 0;
  PutOnClipboard(CF_UNICODETEXT, (static_cast<size_t>(units) + 1) * sizeof(wchar_t), [&](void* bytes) {
    wchar_t* wide = static_cast<wchar_t*>(bytes);
    if (units != 0) ::MultiByteToWideChar(CP_UTF8, 0, text, sourceLength, wide, units);
    wide[units] = L'\0';
  });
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
