// CUtf8String: storage, conversion from UTF-16, search, comparison and editing.
#include "base/text/Utf8String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/WindowsApi.h"
#include "base/memory/Memory.h"
#include "base/text/AsciiCase.h"
#include "base/text/CText.h"
#include "base/text/OutOfMemory.h"
#include "base/text/StringArray.h"
#include "base/text/TextHash.h"
#include "base/text/TextLength.h"

namespace CBase {

// A pointer and three 32-bit fields: on x86 a string costs 16 bytes wherever
// it is embedded, and a pool block of CStringArray holds 32 of them in 512
// bytes; on x86-64 the pointer's alignment makes it 24.
static_assert(sizeof(CUtf8String) == (sizeof(void*) == 4 ? 16 : 24), "CUtf8String is buffer, capacity, length and hash");

namespace {

// The text of every string without a buffer. Nothing writes it.
const char kEmptyText[1] = {0};

// a + b + 1 for a size request; a sum past 32 bits is out of memory at once
// instead of wrapping to a small buffer that the copy would then overrun.
uint32_t RequestSize(uint32_t a, uint32_t b) {
  const uint64_t sum = static_cast<uint64_t>(a) + b + 1;
  if (sum > 0xFFFFFFFFu) ThrowOutOfMemory(sum);
  return static_cast<uint32_t>(sum);
}

// _strnicmp in the "C" locale, whatever locale the run time has been given
// (under code page 1252 it would match 0xC3 with 0xE3, the lead bytes of
// different UTF-8 letters): at most count bytes, ASCII letters folded,
// ending at a NUL in both.
bool EqualFoldedPrefix(const char* a, const char* b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const char folded = FoldAscii(a[i]);
    if (folded != FoldAscii(b[i])) return false;
    if (folded == 0) return true;
  }
  return true;
}

}  // namespace

CUtf8String::CUtf8String(uint32_t capacity) { Reserve(capacity); }

CUtf8String::CUtf8String(const char* text) { Assign(text); }

CUtf8String::CUtf8String(const char* text, uint32_t count) {
  if (text != nullptr) Assign(text, static_cast<uint32_t>(strnlen(text, count)));
}

CUtf8String::CUtf8String(const CUtf8String& other) { Assign(other.GetText(), other.m_length); }

CUtf8String::CUtf8String(const wchar_t* text) { Assign(text); }

CUtf8String::CUtf8String(const std::wstring& text) { Assign(text.c_str()); }

CUtf8String::~CUtf8String() { MemFree(m_buffer); }

const char* CUtf8String::GetText() const { return m_buffer != nullptr ? m_buffer : kEmptyText; }

void CUtf8String::Reserve(uint32_t n) {
  if (m_capacity >= n) return;
  // Rounding wraps for the last seven sizes, which no 32-bit process has.
  const uint64_t rounded = (static_cast<uint64_t>(n) + 7u) & ~static_cast<uint64_t>(7u);
  if (rounded > 0xFFFFFFFFu) ThrowOutOfMemory(rounded);
  const uint32_t capacity = static_cast<uint32_t>(rounded);
  // On failure this string keeps its old text.
  char* buffer = static_cast<char*>(MemAllocOrThrow(capacity));
  if (m_buffer != nullptr) {
    memcpy(buffer, m_buffer, m_length);
    buffer[m_length] = 0;
    MemFree(m_buffer);
  } else {
    buffer[0] = 0;
  }
  m_buffer = buffer;
  m_capacity = capacity;
}

char* CUtf8String::GetBuffer(uint32_t n) {
  Reserve(n);
  m_hash = 0;
  return m_buffer;
}

void CUtf8String::SetLength(uint32_t n) {
  if (m_buffer == nullptr) return;
  m_length = n;
  m_buffer[n] = 0;
}

void CUtf8String::ResetText() {
  m_length = 0;
  if (m_buffer != nullptr) m_buffer[0] = 0;
  m_hash = 0;
}

void CUtf8String::Clear() { ResetText(); }

void CUtf8String::Release() {
  ResetText();
  MemFree(m_buffer);
  m_buffer = nullptr;
  m_capacity = 0;
}

void CUtf8String::Swap(CUtf8String& other) {
  std::swap(m_buffer, other.m_buffer);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_length, other.m_length);
  std::swap(m_hash, other.m_hash);
}

CUtf8String& CUtf8String::Assign(const char* text, uint32_t count) {
  if (count == 0 || text == nullptr) {
    Clear();
    return *this;
  }
  if (m_buffer != nullptr && text >= m_buffer && text < m_buffer + m_capacity) {
    // A range of our own text: it already fits, so no reallocation can pull
    // the source away; a range reaching past the text changes nothing.
    const uint32_t offset = static_cast<uint32_t>(text - m_buffer);
    if (offset <= m_length && count <= m_length - offset) {
      memmove(m_buffer, text, count);
      m_length = count;
      m_buffer[count] = 0;
      m_hash = 0;
    }
    return *this;
  }
  Reserve(RequestSize(count, 0));
  memcpy(m_buffer, text, count);
  m_length = count;
  m_buffer[count] = 0;
  m_hash = 0;
  return *this;
}

CUtf8String& CUtf8String::Assign(const char* text) {
  return Assign(text, text != nullptr ? TextLength(text) : 0);
}

CUtf8String& CUtf8String::Assign(const CUtf8String& other) {
  if (&other == this) return *this;
  return Assign(other.GetText(), other.m_length);
}

CUtf8String& CUtf8String::Assign(const CUtf8String& other, uint32_t count) {
  // Reading past the other string's terminator would copy foreign memory.
  return Assign(other.GetText(), std::min(count, other.m_length));
}

CUtf8String& CUtf8String::Assign(const wchar_t* text) {
  Clear();
  if (text == nullptr) return *this;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return *this;
  Reserve(static_cast<uint32_t>(size));
  const int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, m_buffer, static_cast<int>(m_capacity), nullptr,
                                          nullptr);
  // A conversion that fails after a good size query must not leave
  // unwritten bytes counted as text.
  if (written <= 0) {
    m_buffer[0] = 0;
    return *this;
  }
  m_length = static_cast<uint32_t>(written - 1);
  m_buffer[m_length] = 0;
  return *this;
}

CUtf8String& CUtf8String::operator=(const char* text) { return Assign(text); }
CUtf8String& CUtf8String::operator=(const CUtf8String& other) { return Assign(other); }
CUtf8String& CUtf8String::operator=(const wchar_t* text) { return Assign(text); }
CUtf8String& CUtf8String::operator=(const std::wstring& text) { return Assign(text.c_str()); }

CUtf8String& CUtf8String::Append(const char* text, uint32_t count) {
  if (count == 0 || text == nullptr) return *this;
  // s.Append(s) and friends: remember where the source sits in our buffer,
  // because Reserve may move it.
  const bool own = m_buffer != nullptr && text >= m_buffer && text < m_buffer + m_capacity;
  const uint32_t offset = own ? static_cast<uint32_t>(text - m_buffer) : 0;
  if (own && (offset > m_length || count > m_length - offset)) return *this;
  Reserve(RequestSize(m_length, count));
  if (own) text = m_buffer + offset;
  memmove(m_buffer + m_length, text, count);
  m_length += count;
  m_buffer[m_length] = 0;
  m_hash = 0;
  return *this;
}

CUtf8String& CUtf8String::Append(const char* text) {
  return Append(text, text != nullptr ? TextLength(text) : 0);
}

CUtf8String& CUtf8String::Append(const CUtf8String& other) { return Append(other.GetText(), other.m_length); }

CUtf8String& CUtf8String::Append(const CUtf8String& other, uint32_t count) {
  return Append(other.GetText(), std::min(count, other.m_length));
}

CUtf8String& CUtf8String::operator+=(const char* text) { return Append(text); }
CUtf8String& CUtf8String::operator+=(const CUtf8String& other) { return Append(other); }

CUtf8String& CUtf8String::Prepend(const char* text, uint32_t count) {
  // The new text is built apart from this one, so a source inside our own
  // buffer is safe here.
  CUtf8String result(text, count);
  result.Append(*this);
  Swap(result);
  m_hash = 0;
  return *this;
}

CUtf8String& CUtf8String::Prepend(const char* text) {
  if (text == nullptr) return *this;
  return Prepend(text, TextLength(text));
}

CUtf8String& CUtf8String::Prepend(const CUtf8String& other) { return Prepend(other.GetText(), other.m_length); }

CUtf8String& CUtf8String::Prepend(const CUtf8String& other, uint32_t count) {
  return Prepend(other.GetText(), std::min(count, other.m_length));
}

void CUtf8String::AppendFormatV(const char* format, va_list args) {
  if (format == nullptr || m_buffer == nullptr) return;
  char* const destination = m_buffer + m_length;
  const uint32_t room = m_capacity - m_length;
  // Made apart and copied in, so an argument may be this string's own text.
  int count = FormatTruncatedV(destination, room, format, args);
  if (count < 0) {
    // Cut output fills the room; a formatter failure may have written less
    // (or nothing), and bytes it never wrote must not become text.
    count = static_cast<int>(strnlen(destination, room - 1));
  }
  if (count == 0) {
    *destination = 0;
    return;
  }
  m_length += static_cast<uint32_t>(count);
  m_buffer[m_length] = 0;
  m_hash = 0;
}

void CUtf8String::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CUtf8String::FormatV(const char* format, va_list args) {
  if (format == nullptr || m_buffer == nullptr) {
    ResetText();
    return;
  }
  // The text stays in the buffer until the output replaces it: an argument
  // may be this very text.
  m_length = 0;
  m_hash = 0;
  AppendFormatV(format, args);
}

void CUtf8String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

CUtf8String CUtf8String::SubString(uint32_t pos, uint32_t count) const {
  if (pos >= m_length) return CUtf8String();
  return CUtf8String(m_buffer + pos, count);
}

CUtf8String CUtf8String::Trim() const {
  const int32_t first = FindFirstNotOf(' ');
  if (first < 0) return CUtf8String();
  const int32_t last = FindLastNotOf(' ');
  return SubString(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1));
}

int32_t CUtf8String::Find(const char* text, uint32_t start) const {
  if (start >= m_length) return -1;
  if (text == nullptr) text = kEmptyText;
  const uint32_t n = TextLength(text);
  if (n > m_length) return -1;
  for (uint32_t p = start; p <= m_length - n; ++p) {
    if (memcmp(m_buffer + p, text, n) == 0) return static_cast<int32_t>(p);
  }
  return -1;
}

int32_t CUtf8String::Find(const CUtf8String& other, uint32_t start) const { return Find(other.GetText(), start); }

int32_t CUtf8String::FindChar(char ch) const {
  if (m_buffer == nullptr) return -1;
  const char* found = strchr(m_buffer, ch);
  return found != nullptr ? static_cast<int32_t>(found - m_buffer) : -1;
}

int32_t CUtf8String::FindLastChar(char ch) const {
  if (m_buffer == nullptr) return -1;
  const char* found = strrchr(m_buffer, ch);
  return found != nullptr ? static_cast<int32_t>(found - m_buffer) : -1;
}

int32_t CUtf8String::FindFirstNotOf(char ch) const {
  for (uint32_t i = 0; i < m_length; ++i) {
    if (m_buffer[i] != ch) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CUtf8String::FindLastNotOf(char ch) const {
  for (uint32_t i = m_length; i > 0; --i) {
    if (m_buffer[i - 1] != ch) return static_cast<int32_t>(i - 1);
  }
  return -1;
}

bool CUtf8String::Contains(const char* text) const {
  if (m_buffer == nullptr) return false;
  if (text == nullptr || *text == 0) return true;
  return strstr(m_buffer, text) != nullptr;
}

bool CUtf8String::StartsWithNoCase(const char* text, uint32_t count) const {
  if (m_length < count) return false;
  if (count == 0) return true;
  return EqualFoldedPrefix(m_buffer, text != nullptr ? text : kEmptyText, count);
}

bool CUtf8String::StartsWithNoCase(const CUtf8String& other) const {
  return StartsWithNoCase(other.GetText(), other.m_length);
}

bool CUtf8String::EndsWithNoCase(const char* text, uint32_t count) const {
  if (m_length < count) return false;
  if (count == 0) return true;
  return EqualFoldedPrefix(m_buffer + (m_length - count), text != nullptr ? text : kEmptyText, count);
}

bool CUtf8String::EndsWithNoCase(const CUtf8String& other) const {
  return EndsWithNoCase(other.GetText(), other.m_length);
}

int CUtf8String::Compare(const CUtf8String& a, const CUtf8String& b) { return strcmp(a.GetText(), b.GetText()); }

int CUtf8String::CompareNoCase(const CUtf8String& a, const CUtf8String& b) {
  // By hand rather than _stricmp: Wine's msvcrt compares the bytes as signed
  // chars, which would order non-ASCII text apart from Compare.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.GetText());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.GetText());
  for (;; ++x, ++y) {
    const int cx = static_cast<unsigned char>(FoldAscii(static_cast<char>(*x)));
    const int cy = static_cast<unsigned char>(FoldAscii(static_cast<char>(*y)));
    if (cx != cy || cx == 0) return cx - cy;
  }
}

bool CUtf8String::Equals(const CUtf8String& a, const CUtf8String& b) {
  return EqualBytes(a.GetText(), a.m_length, b.GetText(), b.m_length);
}

bool CUtf8String::EqualsNoCase(const CUtf8String& a, const CUtf8String& b) {
  return EqualBytesNoCase(a.GetText(), a.m_length, b.GetText(), b.m_length);
}

void CUtf8String::ReplaceChar(char from, char to) {
  if (m_length == 0) return;
  for (char* p = m_buffer; *p != 0; ++p) {
    if (*p == from) *p = to;
  }
  m_hash = 0;
}

void CUtf8String::RemoveChar(char ch) {
  if (m_length == 0) return;
  char* out = m_buffer;
  for (const char* in = m_buffer; *in != 0; ++in) {
    if (*in != ch) *out++ = *in;
  }
  *out = 0;
  m_length = static_cast<uint32_t>(out - m_buffer);
  m_hash = 0;
}

void CUtf8String::ToLower() {
  if (m_buffer == nullptr) return;
  // Not _strlwr_s: it follows the C runtime's locale, which may lower bytes
  // of a UTF-8 sequence.
  for (char* p = m_buffer; *p != 0; ++p) *p = FoldAscii(*p);
  m_hash = 0;
}

void CUtf8String::ReplaceFirst(const CUtf8String& find, const CUtf8String& replacement) {
  const int32_t p = Find(find, 0);
  if (p < 0) return;
  const uint32_t pos = static_cast<uint32_t>(p);
  // Find matched the C text of find: a find that holds a NUL byte covers
  // fewer bytes here than its length, and the remainder must start after
  // what was matched, not past the end of this text.
  const uint32_t found = TextLength(find.GetText());
  const CUtf8String before = SubString(0, pos);
  // The result is sized exactly, because formatting never grows a string.
  CUtf8String result(RequestSize(m_length - found, replacement.m_length));
  result.Format("%s%s%s", before.GetText(), replacement.GetText(), GetText() + pos + found);
  Assign(result);
}

uint32_t CUtf8String::Split(const char* delimiters, CStringArray* array, uint32_t start) const {
  if (array == nullptr) return SplitTokens(delimiters, nullptr, start);
  // This string and the delimiters may be elements of the array, which the
  // split empties first: work on copies of both.
  const CUtf8String text(*this);
  const CUtf8String delimiterText(delimiters);
  return text.SplitTokens(delimiterText.GetText(), array, start);
}

uint32_t CUtf8String::SplitTokens(const char* delimiters, CStringArray* array, uint32_t start) const {
  if (array != nullptr) array->Resize(0);
  if (delimiters == nullptr) delimiters = kEmptyText;
  const size_t delimiterCount = strlen(delimiters);
  uint32_t count = 0;
  uint32_t tokenStart = start;
  // memchr rather than strchr: a NUL byte in the text is no delimiter.
  for (uint64_t i = start; i <= m_length; ++i) {
    const uint32_t at = static_cast<uint32_t>(i);
    if (at != m_length && memchr(delimiters, m_buffer[at], delimiterCount) == nullptr) continue;
    if (tokenStart < at) {
      ++count;
      if (array != nullptr) {
        array->Resize(count);
        (*array)[count - 1] = SubString(tokenStart, at - tokenStart).Trim();
      }
    }
    tokenStart = at + 1;
  }
  return count;
}

uint32_t CUtf8String::UpdateHash() {
  m_hash = m_buffer != nullptr ? HashPath(m_buffer, TextHashNoLimit) : 0;
  return m_hash;
}

bool operator<(const CUtf8String& a, const CUtf8String& b) { return CUtf8String::Compare(a, b) < 0; }

}  // namespace CBase
