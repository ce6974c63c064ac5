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
    // Too long: the most units whose UTF-8 form fits, found by bisection,
    // never ending between the two halves of a surrogate pair.
    int fits = 0;
    int above = units;
    while (fits < above) {
      const int middle = fits + (above - fits + 1) / 2;
      int take = middle;
      if (text[take - 1] >= 0xD800 && text[take - 1] <= 0xDBFF) --take;
      const int needed = take > fits ? ::WideCharToMultiByte(CP_UTF8, 0, text, take, nullptr, 0, nullptr, nullptr) : 0;
      if (needed > 0 && needed <= size - 1)
        fits = take;
      else
        above = middle - 1;
    }
    bytes = fits > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, text, fits, out, size - 1, nullptr, nullptr) : 0;
  }
  out[bytes > 0 ? bytes : 0] = '\0';
  return bytes > 0 ? bytes : 0;
}

}  // namespace CBase
