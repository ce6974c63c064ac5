// The length of a NUL-terminated text as the library's 32-bit sizes hold it.
//
// A 32-bit process has no room for a longer text; a 64-bit one may hold a
// text of 4 Gi units or more, whose length cut to 32 bits would copy, hash or
// look up a different text. Such a length is refused as a size the library
// cannot have: CException "Out of memory!", after the allocation report.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "base/text/OutOfMemory.h"

namespace CBase {

inline uint32_t TextLength(const char* text) {
  const size_t length = std::strlen(text);
  if (length >= UINT32_MAX) ThrowOutOfMemory(static_cast<unsigned long long>(length) + 1);
  return static_cast<uint32_t>(length);
}

inline uint32_t TextLength(const wchar_t* text) {
  const size_t length = std::wcslen(text);
  if (length >= UINT32_MAX) ThrowOutOfMemory((static_cast<unsigned long long>(length) + 1) * sizeof(wchar_t));
  return static_cast<uint32_t>(length);
}

}  // namespace CBase
