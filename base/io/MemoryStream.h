// CMemoryStream: an IStream over one growable heap buffer that it owns.
//
// Positions never leave the content: SetPosition and Seek clamp to [0, size]
// and never fail. Reading past the end raises end of file unless eReadPartial
// is set. Resize, ReadFrom and SetCapacity size the buffer exactly; growth by
// Write and AppendFrom doubles it (at least 1024 bytes). Bytes between the
// size and the capacity have no defined value unless an operation clears them.
// The buffer comes from MemAllocOrThrow; a failed allocation raises "Out of
// memory!" and leaves the stream as it was. Content that would pass 4 GiB - 1
// bytes raises CException instead of wrapping.
#pragma once

#include <cstdint>

#include "base/io/Stream.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CMemoryStream : public IStream {
 public:
  CMemoryStream();
  ~CMemoryStream() override;
  CMemoryStream(const CMemoryStream&) = delete;
  CMemoryStream& operator=(const CMemoryStream&) = delete;

  CUtf8String GetName() override;
  uint64_t GetTime() override;  // always 0
  uint32_t GetSize() override;
  void SetSize(uint32_t size) override;  // Resize (size, zero-fill)
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;  // clamped to the size
  void SetTime(const uint64_t& time) override;  // ignored
  // A null destination or a count of 0 returns 0. A short read without
  // eReadPartial raises before anything is copied; the position stays.
  uint32_t Read(void* destination, uint32_t count, uint32_t flags) override;
  // Clamped to [0, size]; an unknown origin leaves the position unchanged.
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  // A null source or a count of 0 does nothing.
  void Write(const void* source, uint32_t count) override;

  // The buffer (null while the capacity is 0). Valid until the next operation
  // that changes the capacity.
  uint8_t* GetData() { return m_data; }
  const uint8_t* GetData() const { return m_data; }
  uint32_t GetCapacity() const { return m_capacity; }
  void SetName(const CUtf8String& name);

  // Reallocates to exactly the larger of capacity and size (the content is
  // never cut); 0 with an empty stream frees the buffer.
  void SetCapacity(uint32_t capacity);
  // SetCapacity (capacity) when it is above the current capacity.
  void Reserve(uint32_t capacity);
  // Shrinking keeps the capacity and pulls the position back to the size.
  // Growing allocates exactly size bytes when needed; the new bytes are zeroed
  // only with zeroFill. The position stays.
  void Resize(uint32_t size, bool zeroFill);
  // As Resize without zero fill, but growth doubles the capacity (at least
  // 1024, at least size).
  void GrowTo(uint32_t size);
  // Empties the stream and frees the buffer.
  void Release();
  // Hands the buffer to the caller, who frees it with MemFree; the stream is
  // left empty without a buffer. Null when there is no buffer.
  uint8_t* Detach();

  // Replaces the content by the rest of the source (from its position to its
  // size) and takes the source's name; returns the number of bytes read.
  // extraCapacity > 0 leaves at least that many bytes of room after the
  // content. rewind sets this stream's position to 0. When anything raises on
  // the way, this stream is left empty (the capacity stays) and the exception
  // passes on.
  uint32_t ReadFrom(IStream& source, uint32_t extraCapacity, bool rewind);
  // Reads count bytes of the source into this stream at the position and
  // advances past them. When the source raises, the size has already grown
  // and the position is unchanged.
  void AppendFrom(IStream& source, uint32_t count);

 private:
  uint8_t* m_data;
  uint32_t m_capacity;
  uint32_t m_size;
  uint32_t m_position;
  CUtf8String m_name;
};

}  // namespace CBase
