// CUtf16String: the standard wide string (UTF-16) extended by member
// operations only, the form in which every text reaches a wide Windows call.
//
// Rules a caller must know:
// - It adds no field and no virtual operation: store it by value in standard
//   containers and pass it wherever a std::wstring is expected.
// - Construction and assignment from UTF-8 go through MultiByteToWideChar
//   (CP_UTF8, flags 0) over the given byte count, so NUL bytes inside the range
//   become characters. Invalid UTF-8 is converted as Windows does it; nothing
//   is raised, and a failed conversion leaves the string empty.
// - A null UTF-8 source gives the empty string; a null UTF-16 source leaves an
//   assigned string unchanged (and constructs an empty one).
// - Searches report "not found" as -1.
// - AppendFormat never grows the string: it writes inside the current
//   capacity, so reserve first (a default string has room for very few
//   characters). An argument may be the string's own text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace CBase {

class CUtf8String;

class CUtf16String : public std::wstring {
public:
  CUtf16String() = default;
  // Empty, with room for capacity characters.
  explicit CUtf16String(uint32_t capacity);
  CUtf16String(const wchar_t* text);
  CUtf16String(const std::wstring& text);
  CUtf16String(const CUtf16String& other);
  CUtf16String(CUtf16String&& other) noexcept = default;
  // UTF-16 form of UTF-8 text.
  CUtf16String(const char* utf8);
  CUtf16String(const char* utf8, uint32_t byteCount);
  CUtf16String(const CUtf8String& utf8);

  CUtf16String& operator=(const CUtf16String& other) { return Assign(other); }
  CUtf16String& operator=(CUtf16String&& other) noexcept = default;
  CUtf16String& operator=(const std::wstring& other) { return Assign(other.c_str(), other.size()); }
  CUtf16String& operator=(const wchar_t* text) { return Assign(text); }
  CUtf16String& operator=(const char* utf8) { return Assign(utf8); }
  CUtf16String& operator=(const CUtf8String& utf8) { return Assign(utf8); }

  // The terminated text.
  const wchar_t* GetText() const { return c_str(); }
  uint32_t GetLength() const { return static_cast<uint32_t>(size()); }
  // Characters that fit without reallocation, terminator not counted.
  uint32_t GetCapacity() const { return static_cast<uint32_t>(capacity()); }
  bool IsEmpty() const { return empty(); }
  void Reserve(uint32_t count) { reserve(count); }

  // Safe for a source inside this string. Null leaves the string unchanged.
  CUtf16String& Assign(const wchar_t* text, size_t count);
  CUtf16String& Assign(const wchar_t* text);
  CUtf16String& Assign(const CUtf16String& other);
  // The first count characters of other.
  CUtf16String& Assign(const CUtf16String& other, size_t count);
  // UTF-8 to UTF-16 over exactly byteCount bytes; null assigns the empty string.
  CUtf16String& Assign(const char* utf8, uint32_t byteCount);
  CUtf16String& Assign(const char* utf8);
  CUtf16String& Assign(const CUtf8String& utf8);

  // A null text appends nothing.
  CUtf16String& Append(size_t count, wchar_t character);
  CUtf16String& Append(const wchar_t* text);
  CUtf16String& Append(const CUtf16String& other);
  CUtf16String& Append(const wchar_t* text, size_t count);
  // The first count characters of other.
  CUtf16String& Append(const CUtf16String& other, size_t count);
  CUtf16String& Insert(size_t position, wchar_t character);
  CUtf16String& Insert(size_t position, const CUtf16String& other);
  CUtf16String& Insert(size_t position, const CUtf16String& other, size_t offset, size_t count);
  // From position to the end; nothing when position is not below the length.
  CUtf16String& Erase(size_t position);
  CUtf16String& Erase(size_t position, size_t count);

  // The standard searches, with "not found" as -1.
  int32_t Find(wchar_t character, size_t start = 0) const;
  int32_t Find(const CUtf16String& other, size_t start = 0) const;
  // Null searches for the empty string.
  int32_t Find(const wchar_t* text, size_t start = 0) const;
  int32_t FindFirstOf(wchar_t character, size_t start = 0) const;
  int32_t FindFirstOf(const CUtf16String& other, size_t start = 0) const;
  int32_t FindFirstNotOf(wchar_t character, size_t start = 0) const;
  int32_t FindFirstNotOf(const CUtf16String& other, size_t start = 0) const;
  int32_t FindLastOf(wchar_t character, size_t start = npos) const;
  int32_t FindLastOf(const CUtf16String& other, size_t start = npos) const;
  int32_t FindLastNotOf(wchar_t character, size_t start = npos) const;
  int32_t FindLastNotOf(const CUtf16String& other, size_t start = npos) const;

  // The standard substring, ending at its first NUL character. A position
  // beyond the length raises std::out_of_range.
  CUtf16String SubString(size_t position, size_t count = npos) const;

  // Wide printf-style output (Microsoft run-time conventions: %s is a wide
  // text) appended inside the current capacity: at most capacity - length - 2
  // characters, the rest cut without notice. A null format does nothing.
  // Output of more than 255 characters is made in heap memory first; when
  // none can be had, it is cut at 255.
  void AppendFormat(const wchar_t* format, ...);
  void AppendFormatV(const wchar_t* format, va_list args);
  // Empties the string, then AppendFormat; the old text is still readable by
  // the arguments while they are formatted.
  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);

  // Appends every piece between separators, empty ones included; an empty
  // string gives one empty piece.
  void Split(wchar_t separator, std::list<CUtf16String>& pieces) const;
  // Appends only the pieces that a separator ends; the text after the last
  // separator is not delivered.
  void Split(wchar_t separator, std::vector<CUtf16String>& pieces) const;

private:
  // Replaces the text from at on by the output, inside the capacity.
  void FormatAtV(size_t at, const wchar_t* format, va_list args);
};

}  // namespace CBase
