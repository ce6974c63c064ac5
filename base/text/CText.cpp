// Bounded C-text copy, append and format; C-text tests and edits; 8-byte fills.
#include "base/text/CText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text/AsciiCase.h"

namespace CBase {
namespace {

// Length of the text, but never read past size bytes of a buffer whose
// terminator may be missing.
unsigned BoundedLength(const char* text, unsigned size) {
  const void* end = std::memchr(text, '\0', size);
  return end ? static_cast<unsigned>(static_cast<const char*>(end) - text) : size;
}

std::uint64_t LoadUnit(const unsigned char* bytes) {
  std::uint64_t unit;
  std::memcpy(&unit, bytes, sizeof unit);
  return unit;
}

void StoreUnit(unsigned char* bytes, std::uint64_t unit) { std::memcpy(bytes, &unit, sizeof unit); }

// One run of the run time's bounded formatter over a copy of the arguments,
// so that they can be formatted again.
int FormatPass(char* destination, unsigned room, const char* format, va_list arguments) {
  va_list pass;
  va_copy(pass, arguments);
  const int result = _vsnprintf_s(destination, room, _TRUNCATE, format, pass);
  va_end(pass);
  return result;
}

// Copies a pass's output into the destination: all of it when the pass
// succeeded (NUL characters from %c included), else the terminated part.
// Returns the pass's result.
int CopyFormatted(char* destination, const char* scratch, unsigned scratchRoom, int result) {
  const unsigned written =
      result >= 0 ? static_cast<unsigned>(result) : static_cast<unsigned>(strnlen(scratch, scratchRoom - 1));
  std::memcpy(destination, scratch, written);
  destination[written] = '\0';
  return result;
}

}  // namespace

char* CopyText(char* destination, unsigned size, const char* source, unsigned maximum) {
  if (!destination || size == 0) return destination;
  const unsigned limit = size - 1 < maximum ? size - 1 : maximum;
  unsigned n = 0;
  if (source) {
    // Measured before anything is written: the source may lie in the
    // destination (AppendText of a buffer onto itself).
    while (n < limit && source[n] != '\0') ++n;
    std::memmove(destination, source, n);
  }
  destination[n] = '\0';
  return destination;
}

char* AppendText(char* destination, unsigned size, const char* source, unsigned maximum) {
  if (!destination || size == 0) return destination;
  const unsigned n = BoundedLength(destination, size);
  // n == size: a full buffer without terminator takes nothing more.
  if (n < size) CopyText(destination + n, size - n, source, maximum);
  return destination;
}

int FormatTruncatedV(char* destination, unsigned room, const char* format, va_list arguments) {
  // Most output fits this scratch, so the usual call takes no heap memory
  // (the failure reports format while memory is short). Cleared first: a
  // failed format may stop without a terminator.
  char local[1024];
  const unsigned localRoom = room < sizeof local ? room : static_cast<unsigned>(sizeof local);
  std::memset(local, 0, localRoom);
  const int result = FormatPass(local, localRoom, format, arguments);
  if (result >= 0 || localRoom == room) return CopyFormatted(destination, local, localRoom, result);

  // Cut by the scratch, or a failed format; only a measure tells which.
  va_list measure;
  va_copy(measure, arguments);
  const int needed = _vscprintf(format, measure);
  va_end(measure);
  if (needed < 0) return CopyFormatted(destination, local, localRoom, result);
  const unsigned heapRoom = static_cast<unsigned>(needed) < room - 1 ? static_cast<unsigned>(needed) + 1 : room;
  char* heap = static_cast<char*>(std::calloc(heapRoom, 1));
  if (heap == nullptr) {
    // No memory for a scratch this long: format in place, as the run time
    // would, which is right unless an argument lies in the destination.
    return FormatPass(destination, room, format, arguments);
  }
  const int copied = CopyFormatted(destination, heap, heapRoom, FormatPass(heap, heapRoom, format, arguments));
  std::free(heap);
  return copied;
}

void FormatTextV(char* destination, unsigned size, const char* format, va_list arguments) {
  if (!destination || size == 0) return;
  // A one-byte buffer holds only the terminator; _vsnprintf_s would refuse a
  // destination size of 0 anyway. The first byte is cleared only now: an
  // argument may be the destination's own text.
  if (!format || size < 2) {
    destination[0] = '\0';
    destination[size - 1] = '\0';
    return;
  }
  FormatTruncatedV(destination, size - 1, format, arguments);
  destination[size - 1] = '\0';
}

void FormatText(char* destination, unsigned size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatTextV(destination, size, format, arguments);
  va_end(arguments);
}

void AppendFormatTextV(char* destination, unsigned size, const char* format, va_list arguments) {
  if (!destination || size == 0 || !format) return;
  const unsigned n = BoundedLength(destination, size);
  if (n + 1 >= size) return;
  FormatTruncatedV(destination + n, size - n - 1, format, arguments);
  destination[size - 1] = '\0';
}

void AppendFormatText(char* destination, unsigned size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendFormatTextV(destination, size, format, arguments);
  va_end(arguments);
}

char* DuplicateText(const char* text, unsigned maximum) {
  if (!text) return nullptr;
  unsigned n = 0;
  while (n < maximum && text[n] != '\0') ++n;
  // nothrow: the caller is told about a failed allocation by a null result.
  char* copy = new (std::nothrow) char[static_cast<size_t>(n) + 1];
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

char* AllocateText(unsigned size) {
  char* text = new (std::nothrow) char[size];
  if (text && size != 0) {
    text[0] = '\0';
    text[size - 1] = '\0';
  }
  return text;
}

void FreeArray(char* array) { delete[] array; }

bool StartsWithText(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  const size_t prefixLength = std::strlen(prefix);
  return std::strlen(text) >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

bool EndsWithText(const char* text, const char* suffix) {
  if (!text || !suffix) return false;
  const size_t textLength = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  return textLength >= suffixLength && std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

int FindCharInText(const char* text, char character) {
  if (!text) return -1;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (text[i] == character) return i;
  }
  return -1;
}

char* LowerText(char* text) {
  if (!text) return nullptr;
  for (char* c = text; *c != '\0'; ++c) *c = FoldAscii(*c);
  return text;
}

void ReplaceCharInText(char* text, char from, char to) {
  if (!text) return;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == from) *c = to;
  }
}

bool EqualBytes(const void* a, unsigned lengthA, const void* b, unsigned lengthB) {
  if (lengthA != lengthB) return false;
  if (lengthA == 0) return true;
  if (!a || !b) return false;
  return std::memcmp(a, b, lengthA) == 0;
}

bool EqualBytesNoCase(const void* a, unsigned lengthA, const void* b, unsigned lengthB) {
  if (lengthA != lengthB) return false;
  if (lengthA == 0) return true;
  if (!a || !b) return false;
  const char* left = static_cast<const char*>(a);
  const char* right = static_cast<const char*>(b);
  for (unsigned i = 0; i < lengthA; ++i) {
    if (FoldAscii(left[i]) != FoldAscii(right[i])) return false;
  }
  return true;
}

void* OrMemory(void* destination, const void* source, unsigned size) {
  if (!destination || !source) return destination;
  unsigned char* out = static_cast<unsigned char*>(destination);
  const unsigned char* in = static_cast<const unsigned char*>(source);
  unsigned units = size / 8;
  for (; units >= 4; units -= 4, out += 32, in += 32) {
    for (unsigned i = 0; i < 32; i += 8) StoreUnit(out + i, LoadUnit(out + i) | LoadUnit(in + i));
  }
  for (; units > 0; --units, out += 8, in += 8) StoreUnit(out, LoadUnit(out) | LoadUnit(in));
  return destination;
}

void* ClearMemory(void* destination, unsigned size) {
  if (!destination) return destination;
  unsigned char* out = static_cast<unsigned char*>(destination);
  unsigned units = size / 8;
  for (; units >= 8; units -= 8, out += 64) std::memset(out, 0, 64);
  for (; units > 0; --units, out += 8) std::memset(out, 0, 8);
  return destination;
}

}  // namespace CBase
