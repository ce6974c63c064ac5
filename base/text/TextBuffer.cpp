// Scratch text buffers with inline storage, heap blocks and saved frames.
#include "base/text/TextBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/WindowsApi.h"
#include "base/text/AsciiCase.h"
#include "base/text/CText.h"
#include "base/text/OutOfMemory.h"
#include "base/text/TextLength.h"

namespace CBase {

namespace {

// A saved frame keeps its length as a 32-bit value after its terminator; in
// characters that is 4 bytes or 2 UTF-16 units. The value may sit unaligned.
template <typename TChar>
constexpr uint32_t kSavedLengthChars = sizeof(uint32_t) / sizeof(TChar);

// Terminator, saved length and the next text's terminator.
template <typename TChar>
constexpr uint32_t kFrameOverhead = 1 + kSavedLengthChars<TChar>;

constexpr uint32_t kMinimumStorage = 512;

// The maps only see characters their buffer type lets through; everything
// else passes unchanged so multi-byte sequences are never altered.
inline char ApplyMap(char character, CharMap map) {
  return static_cast<unsigned char>(character) < 0x80 ? map(character) : character;
}

inline wchar_t ApplyMap(wchar_t character, CharMap map) {
  if (character >= 0x100) return character;
  return static_cast<wchar_t>(static_cast<unsigned char>(map(static_cast<char>(character))));
}

template <typename TChar>
bool StartsWithMappedImpl(const TChar* text, const TChar* prefix, CharMap map) {
  if (map == nullptr) map = MapIdentity;
  if (prefix == nullptr) return true;
  static const TChar kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  for (;; ++text, ++prefix) {
    // Each text ends at its own terminator, whatever the map makes of NUL.
    if (*prefix == 0) return true;
    const TChar expected = ApplyMap(*prefix, map);
    if (expected == 0) return true;
    if (*text == 0 || ApplyMap(*text, map) != expected) return false;
  }
}

}  // namespace

char MapIdentity(char character) { return character; }

char MapLower(char character) { return FoldAscii(character); }

char MapSlash(char character) { return character == '/' ? '\\' : character; }

char MapLowerSlash(char character) { return MapLower(MapSlash(character)); }

bool StartsWithMapped(const char* text, const char* prefix, CharMap map) {
  return StartsWithMappedImpl(text, prefix, map);
}

bool StartsWithMapped(const wchar_t* text, const wchar_t* prefix, CharMap map) {
  return StartsWithMappedImpl(text, prefix, map);
}

template <typename TChar, uint32_t InlineCount>
CBasicTextBuffer<TChar, InlineCount>::CBasicTextBuffer()
    : m_blocks(nullptr), m_text(m_inline), m_storage(m_inline), m_length(0), m_capacity(InlineCount) {
  m_inline[0] = 0;
}

template <typename TChar, uint32_t InlineCount>
CBasicTextBuffer<TChar, InlineCount>::~CBasicTextBuffer() {
  while (m_blocks != nullptr) {
    SBlock* previous = m_blocks->previous;
    std::free(m_blocks);
    m_blocks = previous;
  }
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Grow(uint64_t needed) {
  const uint64_t offset = static_cast<uint64_t>(m_text - m_storage);
  uint64_t size = offset + needed;
  if (size < 2 * (offset + m_capacity)) size = 2 * (offset + m_capacity);
  if (size < kMinimumStorage) size = kMinimumStorage;

  // Sizes are 32-bit; a request that does not fit must fail, not wrap into a
  // small block that the caller would then overrun.
  const uint64_t bytes = sizeof(SBlock) + size * sizeof(TChar);
  const bool fits = size <= UINT32_MAX && bytes <= SIZE_MAX;
  SBlock* block = fits ? static_cast<SBlock*>(std::malloc(static_cast<size_t>(bytes))) : nullptr;
  if (block == nullptr) ThrowOutOfMemory(bytes);

  block->previous = m_blocks;
  m_blocks = block;
  TChar* storage = reinterpret_cast<TChar*>(block + 1);
  std::memcpy(storage, m_storage, static_cast<size_t>(offset + m_length) * sizeof(TChar));
  // The old storage stays as it is (callers may still read from it); the
  // copy gets its own terminator so the text is valid at once.
  m_storage = storage;
  m_text = storage + offset;
  m_capacity = static_cast<uint32_t>(size - offset);
  m_text[m_length] = 0;
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Reserve(uint32_t count) {
  if (m_capacity < count) Grow(count);
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::ReserveMore(uint64_t count) {
  const uint64_t needed = static_cast<uint64_t>(m_length) + count;
  if (needed > m_capacity) Grow(needed);
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Terminate() {
  if (m_length + 1 >= m_capacity) Grow(static_cast<uint64_t>(m_capacity) + 2);
  m_text[m_length] = 0;
}

template <typename TChar, uint32_t InlineCount>
TChar* CBasicTextBuffer<TChar, InlineCount>::GetText() {
  Terminate();
  return m_text;
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Append(const TChar* text) {
  AppendMapped(text, nullptr);
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Append(const TChar* characters, uint32_t count) {
  if (characters == nullptr) return;
  ReserveMore(count);
  // memmove: the characters may come from this buffer's own storage.
  std::memmove(m_text + m_length, characters, static_cast<size_t>(count) * sizeof(TChar));
  m_length += count;
  Terminate();
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::Append(TChar character) {
  if (m_length >= m_capacity) Grow(2 * static_cast<uint64_t>(m_capacity));
  m_text[m_length++] = character;
  Terminate();
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::AppendMapped(const TChar* text, CharMap map) {
  if (text == nullptr) return;
  const bool mapped = map != nullptr && map != MapIdentity;
  if (text >= m_storage && text < m_text + m_capacity) {
    // A source inside the current storage would be overtaken by its own copy
    // (its terminator overwritten), so measure it first and copy that much.
    uint32_t count = 0;
    const uint32_t limit = static_cast<uint32_t>(m_text + m_capacity - text);
    while (count < limit && text[count] != 0) ++count;
    ReserveMore(count);
    TChar* destination = End();
    uint32_t copied = 0;
    for (; copied < count; ++copied) {
      const TChar character = mapped ? ApplyMap(text[copied], map) : text[copied];
      if (character == 0) break;
      destination[copied] = character;
    }
    m_length += copied;
    Terminate();
    return;
  }
  for (;;) {
    // Copy into the free room until the source ends or the room is full; the
    // length is not known in advance, so the buffer grows as the copy goes.
    TChar* destination = m_text + m_length;
    const uint32_t room = m_capacity - m_length;
    uint32_t copied = 0;
    bool ended = false;
    while (copied < room) {
      const TChar source = *text;
      const TChar character = mapped ? ApplyMap(source, map) : source;
      // The source's own terminator always ends the copy, even under a map
      // that turns 0 into something else.
      if (source == 0 || character == 0) {
        ended = true;
        break;
      }
      destination[copied++] = character;
      ++text;
    }
    m_length += copied;
    if (ended) break;
    Grow(2 * static_cast<uint64_t>(m_capacity));
  }
  Terminate();
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::SetLength(uint32_t count) {
  if (count > m_length) {
    if (static_cast<int32_t>(count) < 0) return;
    Reserve(count + 1);
    for (uint32_t i = m_length; i < count; ++i) m_text[i] = 'X';
  }
  m_length = count;
  m_text[m_length] = 0;
}

template <typename TChar, uint32_t InlineCount>
void CBasicTextBuffer<TChar, InlineCount>::MapInPlace(CharMap map) {
  if (map == nullptr) return;
  for (uint32_t i = 0; i < m_length; ++i) m_text[i] = ApplyMap(m_text[i], map);
}

template <typename TChar, uint32_t InlineCount>
TChar* CBasicTextBuffer<TChar, InlineCount>::ToLower() {
  Terminate();
  // Not _strlwr_s/_wcslwr_s: they follow the C runtime's locale, which may
  // lower bytes of a UTF-8 sequence, and every key of the file table must
  // fold like MapLower.
  for (TChar* character = m_text; *character != 0; ++character) *character = FoldAscii(*character);
  return m_text;
}

template <typename TChar, uint32_t InlineCount>
TChar* CBasicTextBuffer<TChar, InlineCount>::PushFrame(int mode) {
  constexpr uint32_t overhead = kFrameOverhead<TChar>;
  if (m_capacity < m_length + overhead + 1) Grow(static_cast<uint64_t>(m_length) + overhead + 1);

  const uint32_t savedLength = m_length;
  m_text[savedLength] = 0;
  std::memcpy(m_text + savedLength + 1, &savedLength, sizeof(savedLength));

  const uint32_t step = savedLength + overhead;
  m_text += step;
  m_capacity -= step;
  m_length = 0;
  m_text[0] = 0;

  if (mode == 1) Append(m_text - step, savedLength);
  // Found again after the copy: a Grow inside it moved the frames.
  return m_text - step;
}

template <typename TChar, uint32_t InlineCount>
uint32_t CBasicTextBuffer<TChar, InlineCount>::PopFrame(int mode) {
  // Reading a saved length in front of the storage would walk off the
  // buffer; an unbalanced pop leaves everything as it is.
  if (m_text == m_storage) return m_length;

  constexpr uint32_t overhead = kFrameOverhead<TChar>;
  TChar* const popped = m_text;
  const uint32_t poppedLength = m_length;

  uint32_t savedLength;
  std::memcpy(&savedLength, m_text - kSavedLengthChars<TChar>, sizeof(savedLength));
  const uint32_t step = savedLength + overhead;
  m_text -= step;
  m_capacity += step;
  m_length = savedLength;
  m_text[m_length] = 0;

  if (mode == 0) return m_length;
  if (mode != 2) m_length = 0;
  // The popped text lies after the destination in the same storage, so the
  // room is there; the regions may overlap.
  std::memmove(m_text + m_length, popped, static_cast<size_t>(poppedLength) * sizeof(TChar));
  m_length += poppedLength;
  Terminate();
  return m_length;
}

template <typename TChar, uint32_t InlineCount>
TChar* CBasicTextBuffer<TChar, InlineCount>::CopyOutLimited(TChar* destination, uint32_t limit, uint32_t position,
                                                          uint32_t count) const {
  uint32_t available = position < m_length ? m_length - position : 0;
  if (count > available) count = available;
  if (count > limit) count = limit;
  if (count != 0) std::memcpy(destination, m_text + position, static_cast<size_t>(count) * sizeof(TChar));
  destination[count] = 0;
  return destination;
}

template <typename TChar, uint32_t InlineCount>
int32_t CBasicTextBuffer<TChar, InlineCount>::FindMapped(const TChar* needle, CharMap map) const {
  if (map == nullptr) map = MapIdentity;
  if (needle == nullptr || needle[0] == 0) return m_length == 0 ? 0 : -1;
  for (uint32_t i = 0; m_text[i] != 0; ++i) {
    if (StartsWithMappedImpl(m_text + i, needle, map)) return static_cast<int32_t>(i);
  }
  return -1;
}

template <typename TChar, uint32_t InlineCount>
int32_t CBasicTextBuffer<TChar, InlineCount>::FindLastMapped(const TChar* needle, CharMap map) const {
  if (map == nullptr) map = MapIdentity;
  if (needle == nullptr || needle[0] == 0) return m_length == 0 ? 0 : -1;
  for (uint32_t i = m_length; i-- > 0;) {
    if (StartsWithMappedImpl(m_text + i, needle, map)) return static_cast<int32_t>(i);
  }
  return -1;
}

template class CBasicTextBuffer<char, 512>;
template class CBasicTextBuffer<wchar_t, 256>;

// Five 32-bit fields in front of the inline storage, on the 32-bit target.
static_assert(sizeof(void*) != 4 || sizeof(CTextBuffer) == 20 + 512, "CTextBuffer layout");
static_assert(sizeof(void*) != 4 || sizeof(CWideTextBuffer) == 20 + 256 * 2, "CWideTextBuffer layout");
static_assert(sizeof(wchar_t) == 2, "UTF-16 code units");

void CTextBuffer::AppendUtf16(const wchar_t* text, uint32_t count) {
  if (text == nullptr) return;
  // Three bytes per UTF-16 unit is the longest UTF-8 form (a surrogate pair
  // takes four bytes for two units).
  ReserveMore(3 * static_cast<uint64_t>(count));
  const int written = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), End(),
                                            static_cast<int>(FreeRoom()), nullptr, nullptr);
  if (written > 0) AddLength(static_cast<uint32_t>(written));
  Terminate();
}

void CTextBuffer::AppendUtf16(const wchar_t* text) {
  if (text == nullptr) return;
  AppendUtf16(text, TextLength(text));
}

void CTextBuffer::AppendFormat(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int size = _vscprintf(format, measure);
  va_end(measure);
  if (size > 0) {
    ReserveMore(static_cast<uint64_t>(size) + 1);
    // Made apart and copied in, so an argument may be this buffer's own text.
    const int written = FormatTruncatedV(End(), static_cast<unsigned>(size) + 1, format, args);
    // Only what the formatter reports written counts; a rejected format
    // leaves the text as it was.
    if (written > 0) AddLength(static_cast<uint32_t>(written));
  }
  va_end(args);
  Terminate();
}

char* CTextBuffer::CopyOut(char* destination, uint32_t size) const {
  return CopyOut(destination, size, 0, UINT32_MAX);
}

char* CTextBuffer::CopyOut(char* destination, uint32_t size, uint32_t position, uint32_t count) const {
  if (destination == nullptr || size == 0) return nullptr;
  return CopyOutLimited(destination, size - 1, position, count);
}

void CWideTextBuffer::AppendUtf8(const char* text, uint32_t byteCount) {
  if (text == nullptr) return;
  // UTF-8 never yields more UTF-16 units than it has bytes.
  ReserveMore(byteCount);
  const int written = ::MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(byteCount), End(),
                                            static_cast<int>(FreeRoom()));
  if (written > 0) AddLength(static_cast<uint32_t>(written));
  Terminate();
}

void CWideTextBuffer::AppendUtf8(const char* text) {
  if (text == nullptr) return;
  AppendUtf8(text, TextLength(text));
}

wchar_t* CWideTextBuffer::CopyOut(wchar_t* destination, uint32_t size) const {
  return CopyOut(destination, size, 0, UINT32_MAX);
}

wchar_t* CWideTextBuffer::CopyOut(wchar_t* destination, uint32_t size, uint32_t position, uint32_t count) const {
  if (destination == nullptr || size < 2) return nullptr;
  return CopyOutLimited(destination, size / 2 - 1, position, count);
}

}  // namespace CBase
