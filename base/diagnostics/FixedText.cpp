#include "base/diagnostics/FixedText.h"

#include <cstring>
#include <cwchar>

#include "base/WindowsApi.h"

namespace CBase {

int Utf8ToUtf16Fixed(const char* text, wchar_t* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = L'\0';
  if (text == nullptr) return 0;
  int bytes = static_cast<int>(std::strlen(text));
  // Every UTF-8 byte gives at most one UTF-16 unit, so size - 1 bytes always
  // fit; step back to the start of a character so none is split.
  if (bytes > size - 1) {
    bytes = size - 1;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  }
  const int units = bytes > 0 ? ::MultiByteToWideChar(CP_UTF8, 0, text, bytes, out, size - 1) : 0;
  out[units > 0 ? units : 0] = L'\0';
  return units > 0 ? units : 0;
}

int Utf16ToUtf8Fixed(const wchar_t* text, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (text == nullptr) return 0;
  int units = static_cast<int>(std::wcslen(text));
  if (units == 0) return 0;
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, units, out, size - 1, nullptr, nullptr);
  if (bytes == 0) {
    // Too long: a unit gives at most three bytes (a surrogate pair four for
    // two units), so this many units always fit.
    units = (size - 1) / 3;
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    bytes = units > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, text, units, out, size - 1, nullptr, nullptr) : 0;
  }
  out[bytes > 0 ? bytes : 0] = '\0';
  return bytes > 0 ? bytes : 0;
}

}  // namespace CBase
