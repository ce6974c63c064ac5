// Scratch buffers for building texts piece by piece: CTextBuffer (bytes) and
// CWideTextBuffer (UTF-16 units).
//
// Rules for callers:
// - The first storage lives inside the object (512 bytes or 256 UTF-16 units);
//   only a longer text moves into heap blocks. Blocks are kept until the buffer
//   is destroyed, so the memory behind any pointer taken into the buffer stays
//   allocated for the life of the buffer. What it reads there is narrower:
//   the text PushFrame returns stays as it was, terminated, until that frame
//   is popped; a GetText pointer shows the current text only until the next
//   change. A growing append fills the old storage before it moves on, so the
//   old copy loses its terminator, and SetLength, MapInPlace, ToLower and
//   PopFrame edit in place. Take GetText again after changing the buffer.
// - Because the storage may be inside the object, a buffer is never copied or
//   moved.
// - PushFrame/PopFrame keep a stack of texts in the same storage; pop in the
//   reverse order of pushing.
// - Running out of memory reports the failed request and raises CException
//   "Out of memory!" (ThrowOutOfMemory).
// - A null source text appends nothing. Counts are in characters of the
//   buffer's own type, except where a declaration says bytes.
#pragma once

#include <cstdint>

#include "base/Compiler.h"

namespace CBase {

// A character map takes a narrow character and returns one. CTextBuffer applies
// it to 0x00-0x7F only (UTF-8 sequences pass untouched); CWideTextBuffer to
// characters below 0x100, giving the map the low byte.
using CharMap = char (*)(char character);

char MapIdentity(char character);
// A-Z become a-z.
char MapLower(char character);
// '/' becomes '\'.
char MapSlash(char character);
// '/' becomes '\', and A-Z become a-z.
char MapLowerSlash(char character);

// Compares two terminated texts pairwise after mapping both (null map: identity,
// null text: empty). True once the prefix ends, false at the first difference,
// so a text shorter than the prefix gives false.
bool StartsWithMapped(const char* text, const char* prefix, CharMap map);
bool StartsWithMapped(const wchar_t* text, const wchar_t* prefix, CharMap map);

// What the two buffer types share; use CTextBuffer or CWideTextBuffer.
template <typename TChar, uint32_t InlineCount>
class CBasicTextBuffer {
public:
  CBasicTextBuffer();
  ~CBasicTextBuffer();
  CBasicTextBuffer(const CBasicTextBuffer&) = delete;
  CBasicTextBuffer& operator=(const CBasicTextBuffer&) = delete;

  // Characters in the current text, terminator excluded.
  uint32_t GetLength() const { return m_length; }
  // Characters available from the current text to the end of the storage.
  uint32_t GetCapacity() const { return m_capacity; }

  // Makes room for at least count characters from the start of the current text.
  void Reserve(uint32_t count);
  // The current text, always terminated.
  TChar* GetText();

  void Append(const TChar* text);
  // Exactly count characters, NULs included.
  void Append(const TChar* characters, uint32_t count);
  void Append(TChar character);
  // Each character passes through the map first; a character mapped to 0 ends
  // the append, as does the source's terminator.
  void AppendMapped(const TChar* text, CharMap map);

  // Shortens the text, or lengthens it with 'X' characters (a count negative as
  // a signed 32-bit value is ignored). The terminator is written at count.
  void SetLength(uint32_t count);
  void MapInPlace(CharMap map);
  // A-Z become a-z, up to the first NUL; every other character stays, whatever
  // the C runtime's locale. Returns the text.
  TChar* ToLower();

  // Saves the current text and starts a new one after it in the same storage.
  // Mode 1: the new text starts as a copy of the saved one; otherwise empty.
  // Returns the saved text.
  TChar* PushFrame(int mode);
  // Returns to the saved text. Mode 0 drops the popped text, mode 2 appends it
  // to the saved text, any other mode replaces the saved text with it.
  // Returns the resulting length. Without a saved frame nothing changes.
  uint32_t PopFrame(int mode);

  // Position of the first (last) occurrence of the needle, both sides mapped
  // (null map: identity); -1 when none. A null or empty needle gives 0 in an
  // empty buffer and -1 otherwise.
  int32_t FindMapped(const TChar* needle, CharMap map = nullptr) const;
  int32_t FindLastMapped(const TChar* needle, CharMap map = nullptr) const;

protected:
  // Copies min(count, characters from position on, limit) characters and a
  // terminator; the caller has checked that limit is room minus terminator.
  TChar* CopyOutLimited(TChar* destination, uint32_t limit, uint32_t position, uint32_t count) const;
  // Restores "length + 1 below capacity" and writes the terminator.
  void Terminate();
  // Room for count more characters after the text; count may exceed 32 bits,
  // which raises the out-of-memory exception instead of wrapping.
  void ReserveMore(uint64_t count);

  uint32_t FreeRoom() const { return m_capacity - m_length; }
  TChar* End() { return m_text + m_length; }
  void AddLength(uint32_t count) { m_length += count; }

private:
  struct SBlock {
    SBlock* previous;
  };

  // Needed is counted from the text; moves all saved frames and the text into
  // a new heap block of at least twice the used storage, never below 512.
  void Grow(uint64_t needed);

  SBlock* m_blocks;
  TChar* m_text;
  TChar* m_storage;
  uint32_t m_length;
  uint32_t m_capacity;
  TChar m_inline[InlineCount];
};

extern template class CBasicTextBuffer<char, 512>;
extern template class CBasicTextBuffer<wchar_t, 256>;

// A narrow (byte, UTF-8) scratch buffer.
class CTextBuffer : public CBasicTextBuffer<char, 512> {
public:
  // Appends the UTF-8 form of count UTF-16 units; a failed conversion appends
  // nothing.
  void AppendUtf16(const wchar_t* text, uint32_t count);
  void AppendUtf16(const wchar_t* text);
  // Appends printf-style output (Microsoft C runtime meaning) of any length; a
  // null or rejected format appends nothing. An argument may be this buffer's
  // own text.
  void AppendFormat(const char* format, ...) CBASE_PRINTF_FORMAT(2, 3);

  // Copies at most size - 1 bytes and a terminator; size 0 returns null and
  // writes nothing.
  char* CopyOut(char* destination, uint32_t size) const;
  // The same for at most count characters from position on.
  char* CopyOut(char* destination, uint32_t size, uint32_t position, uint32_t count) const;
};

// A wide (UTF-16) scratch buffer, the form handed to wide Windows calls.
class CWideTextBuffer : public CBasicTextBuffer<wchar_t, 256> {
public:
  // Appends the UTF-16 form of byteCount UTF-8 bytes; a failed conversion
  // appends nothing.
  void AppendUtf8(const char* text, uint32_t byteCount);
  void AppendUtf8(const char* text);

  // The size is in bytes: at most size / 2 - 1 characters and a terminator; a
  // size below 2 returns null and writes nothing.
  wchar_t* CopyOut(wchar_t* destination, uint32_t size) const;
  wchar_t* CopyOut(wchar_t* destination, uint32_t size, uint32_t position, uint32_t count) const;
};

}  // namespace CBase
