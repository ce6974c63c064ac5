// CUtf8String: the base library's owned, growable, always NUL-terminated byte
// string holding UTF-8 text.
//
// Rules a caller must know:
// - A string that never needed storage owns no memory and reads as one shared,
//   read-only empty text; copying it allocates nothing.
// - Growth is exact, rounded up to a multiple of 8 bytes; there is no doubling.
//   Formatting (AppendFormat, Format) never grows the string: it writes inside
//   the current capacity and cuts what does not fit, so reserve first. (Output
//   above 1 KB is made in a passing heap block, so that an argument may be
//   the string's own text.)
// - The text may hold any bytes. Copying, appending, Equals and the UTF-16
//   conversion work on GetLength() bytes; operations marked "C text" stop at
//   the first NUL byte as the C runtime does.
// - A null C text reads as the empty text everywhere.
// - Assign, Append and Prepend accept a range of this string's own text as
//   their source (s.Append(s) doubles s); Assign with a range that reaches
//   past the text changes nothing.
// - When a buffer cannot be allocated, CException "Out of memory!" is raised
//   (after the allocator has reported the failed request); the string keeps
//   its previous text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/Compiler.h"

namespace CBase {

class CStringArray;

class CUtf8String {
 public:
  CUtf8String() = default;
  // An empty string with room for capacity bytes (terminator included), so
  // that AppendFormat has somewhere to write.
  explicit CUtf8String(uint32_t capacity);
  CUtf8String(const char* text);
  // The first count bytes of text, but never past its first NUL.
  CUtf8String(const char* text, uint32_t count);
  CUtf8String(const CUtf8String& other);
  // UTF-8 form of the UTF-16 text; a std::wstring ends at its first NUL.
  CUtf8String(const wchar_t* text);
  CUtf8String(const std::wstring& text);
  ~CUtf8String();

  // Never null: the buffer, or the shared empty text.
  const char* GetText() const;
  uint32_t GetLength() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }
  // Size of the owned buffer in bytes (terminator included); 0 without one.
  uint32_t GetCapacity() const { return m_capacity; }
  // The value UpdateHash last stored, or 0 since the text last changed.
  uint32_t GetCachedHash() const { return m_hash; }

  // Makes the capacity at least n bytes, terminator included. Keeps text and
  // cached hash.
  void Reserve(uint32_t n);
  // Reserve(n), then hands out the writable buffer; the cached hash is reset
  // here because the caller is about to change the bytes. Finish with
  // SetLength. Returns null only for n == 0 on a string that has no buffer.
  char* GetBuffer(uint32_t n);
  // Sets the length after writing through GetBuffer; n must be below the
  // capacity.
  void SetLength(uint32_t n);
  // Empties the text and keeps the buffer.
  void Clear();
  // Empties the text and frees the buffer.
  void Release();
  void Swap(CUtf8String& other);

  CUtf8String& Assign(const char* text, uint32_t count);
  CUtf8String& Assign(const char* text);
  CUtf8String& Assign(const CUtf8String& other);
  // count must not exceed other.GetLength().
  CUtf8String& Assign(const CUtf8String& other, uint32_t count);
  CUtf8String& Assign(const wchar_t* text);
  CUtf8String& operator=(const char* text);
  CUtf8String& operator=(const CUtf8String& other);
  CUtf8String& operator=(const wchar_t* text);
  CUtf8String& operator=(const std::wstring& text);

  CUtf8String& Append(const char* text, uint32_t count);
  CUtf8String& Append(const char* text);
  CUtf8String& Append(const CUtf8String& other);
  // count must not exceed other.GetLength().
  CUtf8String& Append(const CUtf8String& other, uint32_t count);
  CUtf8String& operator+=(const char* text);
  CUtf8String& operator+=(const CUtf8String& other);

  // At most the C length of text is prepended.
  CUtf8String& Prepend(const char* text, uint32_t count);
  CUtf8String& Prepend(const char* text);
  CUtf8String& Prepend(const CUtf8String& other);
  CUtf8String& Prepend(const CUtf8String& other, uint32_t count);

  // printf-style (Microsoft run-time conventions: %S is a wide text) output
  // appended inside the current capacity; cut without notice when it does not
  // fit, nothing at all without a buffer. An argument may be this string's
  // own text.
  void AppendFormat(const char* format, ...) CBASE_PRINTF_FORMAT(2, 3);
  void AppendFormatV(const char* format, va_list args);
  // Empties the string, then AppendFormat; the old text is still readable by
  // the arguments while they are formatted.
  void Format(const char* format, ...) CBASE_PRINTF_FORMAT(2, 3);
  void FormatV(const char* format, va_list args);

  // From pos, at most count bytes and never past the first NUL after pos; the
  // empty string when pos is not below the length.
  CUtf8String SubString(uint32_t pos, uint32_t count) const;
  // Copy without leading and trailing spaces (0x20 only).
  CUtf8String Trim() const;

  // Positions are byte indices; -1 means none.
  // First occurrence of the C text at or after start, inside the length. An
  // empty or null text is found at start (when start is below the length).
  int32_t Find(const char* text, uint32_t start = 0) const;
  int32_t Find(const CUtf8String& other, uint32_t start = 0) const;
  int32_t FindChar(char ch) const;      // C text
  int32_t FindLastChar(char ch) const;  // C text
  int32_t FindFirstNotOf(char ch) const;
  int32_t FindLastNotOf(char ch) const;
  // C text; an empty text occurs in every string that has a buffer.
  bool Contains(const char* text) const;

  // ASCII letters folded; false when the string is shorter than count.
  bool StartsWithNoCase(const char* text, uint32_t count) const;
  bool StartsWithNoCase(const CUtf8String& other) const;
  bool EndsWithNoCase(const char* text, uint32_t count) const;
  bool EndsWithNoCase(const CUtf8String& other) const;

  // C text order of unsigned bytes (strcmp); negative, 0 or positive.
  static int Compare(const CUtf8String& a, const CUtf8String& b);
  static int CompareNoCase(const CUtf8String& a, const CUtf8String& b);
  // Equal lengths and bytes, NUL bytes included.
  static bool Equals(const CUtf8String& a, const CUtf8String& b);
  static bool EqualsNoCase(const CUtf8String& a, const CUtf8String& b);

  void ReplaceChar(char from, char to);  // C text
  void RemoveChar(char ch);              // C text
  void ToLower();                        // C text; ASCII letters only, in any locale
  // Replaces the first occurrence of find's C text (what Find matches);
  // nothing when there is none.
  void ReplaceFirst(const CUtf8String& find, const CUtf8String& replacement);
  // Counts the non-empty tokens between the delimiter bytes from start on and,
  // when array is not null, stores each one trimmed. Returns the count. This
  // string and the delimiters may be elements of the array.
  uint32_t Split(const char* delimiters, CStringArray* array, uint32_t start = 0) const;
  // HashPath of the C text, stored as the cached hash; 0 for an empty text.
  uint32_t UpdateHash();

 private:
  void ResetText();
  uint32_t SplitTokens(const char* delimiters, CStringArray* array, uint32_t start) const;

  char* m_buffer = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_length = 0;
  uint32_t m_hash = 0;
};

// Byte-wise order (Compare): the key order of every ordered map or set.
bool operator<(const CUtf8String& a, const CUtf8String& b);

// Reads the stream's words up to its end and assigns them joined by single
// spaces.
std::istream& operator>>(std::istream& stream, CUtf8String& string);

}  // namespace CBase
