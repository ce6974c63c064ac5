// CUtf16String: conversions from UTF-8, searches, bounded formatting, splitting.
#include "base/text/Utf16String.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "base/WindowsApi.h"
#include "base/text/TextLength.h"
#include "base/text/Utf8String.h"

namespace CBase {

namespace {

// The standard library signals "not found" with npos, the largest size_t; callers here get -1
// instead, and a match at the very start stays 0.
inline int32_t ToResult(size_t position) {
  return position == std::wstring::npos ? -1 : static_cast<int32_t>(position);
}

// The bounded wide formatter into a scratch of room characters (room > 0).
// Returns the formatter's result (negative when it cut the output or stopped
// at a rejected format) and sets length to the characters it left, the
// terminated part in both failures. The scratch is cleared first, as a failed
// format may stop without a terminator.
int FormatPass(wchar_t* scratch, size_t room, const wchar_t* format, va_list args, size_t& length) {
  std::wmemset(scratch, 0, room);
  const int result = _vsnwprintf_s(scratch, room, _TRUNCATE, format, args);
  length = result >= 0 ? static_cast<size_t>(result) : wcsnlen(scratch, room - 1);
  return result;
}

}  // namespace

// Only room is reserved and the text stays empty. That room matters later: AppendFormatV takes the
// current capacity as its limit.
CUtf16String::CUtf16String(uint32_t capacity) { reserve(capacity); }

CUtf16String::CUtf16String(const wchar_t* text) { Assign(text); }

CUtf16String::CUtf16String(const std::wstring& text) : std::wstring(text) {}

CUtf16String::CUtf16String(const CUtf16String& other) : std::wstring() { Assign(other); }

CUtf16String::CUtf16String(const char* utf8) { Assign(utf8); }

CUtf16String::CUtf16String(const char* utf8, uint32_t byteCount) { Assign(utf8, byteCount); }

CUtf16String::CUtf16String(const CUtf8String& utf8) { Assign(utf8); }

// A null source leaves the old text in place, whereas the UTF-8 overloads clear it. Exactly count
// units are read, NULs included.
CUtf16String& CUtf16String::Assign(const wchar_t* text, size_t count) {
  if (text == nullptr) return *this;
  // Built apart first, so the source may lie inside this string.
  std::wstring copy(text, count);
  std::wstring::operator=(std::move(copy));
  return *this;
}

CUtf16String& CUtf16String::Assign(const wchar_t* text) {
  if (text == nullptr) return *this;
  return Assign(text, std::wcslen(text));
}

// Passing the size keeps embedded NULs, and the separate copy made by the overload makes
// self-assignment harmless.
CUtf16String& CUtf16String::Assign(const CUtf16String& other) { return Assign(other.c_str(), other.size()); }

CUtf16String& CUtf16String::Assign(const CUtf16String& other, size_t count) {
  assign(other, 0, count);
  return *this;
}

// Converts in two passes, the first with no buffer to learn the size, the second to write. The
// bytes C3 A9 measure as one unit, so the string is resized to 1 and then filled. Clearing first
// means that null, empty, oversized or failed input leaves an empty string.
CUtf16String& CUtf16String::Assign(const char* utf8, uint32_t byteCount) {
  clear();
  // The conversion takes an int; a larger count would turn into -1, which
  // means "up to the terminator" instead of the range asked for.
  if (utf8 == nullptr || byteCount == 0 || byteCount > INT_MAX) return *this;
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(byteCount), nullptr, 0);
  if (units <= 0) return *this;
  resize(static_cast<size_t>(units));
  const int written = ::MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(byteCount), &(*this)[0], units);
  // A failed second pass must not leave the zero units that the first resize added.
  resize(written > 0 ? static_cast<size_t>(written) : 0);
  return *this;
}

CUtf16String& CUtf16String::Assign(const char* utf8) {
  if (utf8 == nullptr) {
    clear();
    return *this;
  }
  return Assign(utf8, TextLength(utf8));
}

CUtf16String& CUtf16String::Assign(const CUtf8String& utf8) { return Assign(utf8.GetText(), utf8.GetLength()); }

CUtf16String& CUtf16String::Append(size_t count, wchar_t character) {
  append(count, character);
  return *this;
}

CUtf16String& CUtf16String::Append(const wchar_t* text) {
  if (text != nullptr) append(text);
  return *this;
}

CUtf16String& CUtf16String::Append(const CUtf16String& other) {
  append(other);
  return *this;
}

CUtf16String& CUtf16String::Append(const wchar_t* text, size_t count) {
  if (text != nullptr) append(text, count);
  return *this;
}

CUtf16String& CUtf16String::Append(const CUtf16String& other, size_t count) {
  append(other, 0, count);
  return *this;
}

CUtf16String& CUtf16String::Insert(size_t position, wchar_t character) {
  insert(position, 1, character);
  return *this;
}

CUtf16String& CUtf16String::Insert(size_t position, const CUtf16String& other) {
  insert(position, other);
  return *this;
}

CUtf16String& CUtf16String::Insert(size_t position, const CUtf16String& other, size_t offset, size_t count) {
  insert(position, other, offset, count);
  return *this;
}

// The standard erase throws std::out_of_range for a position past the end; the check turns that
// into a no-op. The two-argument overload has no such check and does throw.
CUtf16String& CUtf16String::Erase(size_t position) {
  if (position < size()) erase(position);
  return *this;
}

CUtf16String& CUtf16String::Erase(size_t position, size_t count) {
  erase(position, count);
  return *this;
}

int32_t CUtf16String::Find(wchar_t character, size_t start) const { return ToResult(find(character, start)); }

int32_t CUtf16String::Find(const CUtf16String& other, size_t start) const { return ToResult(find(other, start)); }

// A null text becomes an empty string here, which matches at start as long as start is not past
// the end.
int32_t CUtf16String::Find(const wchar_t* text, size_t start) const {
  return ToResult(find(CUtf16String(text), start));
}

int32_t CUtf16String::FindFirstOf(wchar_t character, size_t start) const {
  return ToResult(find_first_of(character, start));
}

int32_t CUtf16String::FindFirstOf(const CUtf16String& other, size_t start) const {
  return ToResult(find_first_of(other, start));
}

int32_t CUtf16String::FindFirstNotOf(wchar_t character, size_t start) const {
  return ToResult(find_first_not_of(character, start));
}

int32_t CUtf16String::FindFirstNotOf(const CUtf16String& other, size_t start) const {
  return ToResult(find_first_not_of(other, start));
}

// The search runs backwards from start, so in "a/b/c" a '/' sought from 2 is found at 1. A start
// past the end means the last character.
int32_t CUtf16String::FindLastOf(wchar_t character, size_t start) const {
  return ToResult(find_last_of(character, start));
}

int32_t CUtf16String::FindLastOf(const CUtf16String& other, size_t start) const {
  return ToResult(find_last_of(other, start));
}

int32_t CUtf16String::FindLastNotOf(wchar_t character, size_t start) const {
  return ToResult(find_last_not_of(character, start));
}

int32_t CUtf16String::FindLastNotOf(const CUtf16String& other, size_t start) const {
  return ToResult(find_last_not_of(other, start));
}

// Going through c_str() ends the result at the first NUL inside the range. A position past the end
// throws; an overlong count is clamped.
CUtf16String CUtf16String::SubString(size_t position, size_t count) const {
  return CUtf16String(substr(position, count).c_str());
}

void CUtf16String::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CUtf16String::AppendFormatV(const wchar_t* format, va_list args) {
  if (format == nullptr) return;
  FormatAtV(size(), format, args);
}

void CUtf16String::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CUtf16String::FormatV(const wchar_t* format, va_list args) {
  if (format == nullptr) {
    clear();
    return;
  }
  // The old text stays until the output replaces it: an argument may be it.
  FormatAtV(0, format, args);
}

void CUtf16String::FormatAtV(size_t at, const wchar_t* format, va_list args) {
  const size_t capacityNow = capacity();
  if (capacityNow <= at + 1) return;
  const size_t room = capacityNow - at - 1;

  // Most output fits this scratch, so the usual call takes no heap memory.
  // Output is made apart and copied in, so an argument may be this string's
  // own text, which writing in place would overwrite while it is read.
  wchar_t local[256];
  const size_t localRoom = room < 256 ? room : 256;
  size_t length = 0;
  va_list pass;
  va_copy(pass, args);
  const int result = FormatPass(local, localRoom, format, pass, length);
  va_end(pass);
  const wchar_t* output = local;
  std::unique_ptr<wchar_t[]> heap;
  if (result < 0 && localRoom < room) {
    // Cut by the scratch, or a rejected format: only a measure tells which.
    va_copy(pass, args);
    const int needed = _vscwprintf(format, pass);
    va_end(pass);
    // Without memory for a scratch this long, the cut output is what there is.
    if (needed >= 0) {
      const size_t heapRoom = static_cast<size_t>(needed) < room ? static_cast<size_t>(needed) + 1 : room;
      heap.reset(new (std::nothrow) wchar_t[heapRoom]);
      if (heap) {
        va_copy(pass, args);
        FormatPass(heap.get(), heapRoom, format, pass, length);
        va_end(pass);
        output = heap.get();
      }
    }
  }
  resize(at);
  append(output, length);
}

// Adds to whatever the list already holds. Adjacent separators give empty pieces: "a,,b" yields
// "a", "" and "b".
void CUtf16String::Split(wchar_t separator, std::list<CUtf16String>& pieces) const {
  size_t start = 0;
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i] == separator) {
      pieces.push_back(SubString(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last separator is always added, even when empty, so an empty string yields
  // one empty piece.
  pieces.push_back(SubString(start, size() - start));
}

// Here a piece is added only when its closing separator is met: "a,b," yields "a" and "b".
void CUtf16String::Split(wchar_t separator, std::vector<CUtf16String>& pieces) const {
  size_t start = 0;
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i] == separator) {
      pieces.push_back(SubString(start, i - start));
      start = i + 1;
    }
  }
}

}  // namespace CBase
