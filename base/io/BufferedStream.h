// CBufferedStream: one memory block in front of another stream, for reading
// or for writing (fixed at construction), so that the inner stream sees few,
// large calls.
//
// A read buffer fills itself in whole-block reads, serves small reads and
// seeks inside the last block from memory, and passes requests larger than
// the block straight into the caller's memory. A write buffer hands its bytes
// to the inner stream in whole-block writes and the rest at Flush, at a
// position change or at destruction. Aligned mode reads the inner stream only
// from multiples of the block size: a seek goes to the very position, and the
// next fill starts at the block that holds it.
//
// Rules for callers:
// - Reading a write buffer or writing a read buffer raises CFileException
//   (eFileErrorMode). Null buffers with a count above 0 raise CException.
// - The position starts at 0 whatever the inner stream's position is, and
//   counts from there until the first SetPosition or Seek, which take and
//   give the inner stream's own positions. Bytes still go where they belong
//   in the inner stream all along.
// - Positions are the ones the inner stream took: over one that keeps its
//   positions inside its content (a memory stream), a seek or SetPosition
//   past the end gives the end, as the inner stream alone would.
// - A write buffer whose Flush raised still holds every waiting byte (the
//   inner stream takes none of a failed write): Flush again writes each once.
// - Every operation calls the inner stream first and changes its own state
//   only when that call succeeded: after a raised error the stream still
//   reads, or writes, at its position.
// - GetSize does not count bytes still waiting in a write buffer.
// - Destruction flushes a write buffer and swallows any failure of that
//   flush: call Flush first to see write errors.
// - With ownsInner the inner stream is destroyed with this one. When the
//   constructor raises, the inner stream is left to the caller.
#pragma once

#include <cstdint>

#include "base/io/Stream.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CBufferedStream : public IBufferedStream {
 public:
  // Raises CException "Stream pointer is NULL!" for a null inner stream,
  // "Buffer of stream <name> has a size of 0!" for an empty block, and
  // "Out of memory!" when the block cannot be had.
  CBufferedStream(IStream* inner, bool reading, bool ownsInner, uint32_t bufferSize, bool aligned);
  ~CBufferedStream() override;
  CBufferedStream(const CBufferedStream&) = delete;
  CBufferedStream& operator=(const CBufferedStream&) = delete;

  CUtf8String GetName() override;
  uint64_t GetTime() override;
  uint32_t GetSize() override;
  // Bytes waiting in a write buffer are written first; the inner stream is
  // then put back at this stream's position, which SetSize does not change
  // (also when the inner SetSize raised).
  void SetSize(uint32_t size) override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;
  // A write buffer writes its waiting bytes first, so that they do not
  // change the time again.
  void SetTime(const uint64_t& time) override;
  // A read that wants at least a whole block while the buffer holds nothing
  // of it goes straight into the destination, a block at a time.
  // A short read without eReadPartial raises end of file after the bytes
  // there were have been copied and the position moved past them.
  uint32_t Read(void* destination, uint32_t count, uint32_t flags) override;
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  void Write(const void* source, uint32_t count) override;

  bool IsReading() override;
  // Writes the waiting bytes of a write buffer; nothing for a read buffer.
  void Flush() override;

 private:
  struct SBuffer {
    uint32_t size;
    uint8_t* data;
    // Read buffer: bytes not yet consumed. Write buffer: bytes waiting.
    uint32_t count;
    // Read buffer: first unconsumed byte. Write buffer: always 0.
    uint32_t offset;
    // Read buffer: bytes delivered by the last fill, the window.
    uint32_t filled;
    bool reading;
  };

  // Reads a block at the inner offset into the buffer; the window then holds
  // it, and cursor (the inner position of the next byte wanted) lies offset
  // bytes into it, possibly behind what the fill found.
  uint32_t Fill(uint32_t flags, uint32_t cursor);
  void Compact();
  uint32_t Take(uint8_t*& destination, uint32_t& wanted);
  uint32_t Put(const uint8_t*& source, uint32_t& wanted);
  // The inner stream's position of the byte at this stream's position: a
  // read buffer's lies offset bytes into the window that ends at the inner
  // offset; a write buffer's behind the waiting bytes.
  uint32_t Cursor() const;
  // The inner stream stands at innerOffset with nothing read there yet, and
  // the next byte wanted is at cursor (not before innerOffset).
  void EmptyWindowAt(uint32_t innerOffset, uint32_t cursor);
  // Moves the inner stream to an absolute position; returns the one it took.
  uint32_t PlaceInner(uint32_t position);
  // After the inner stream was moved behind this one's back (SetSize): puts
  // it back at the cursor, with an empty window, and takes its position when
  // it could not go there.
  void Restore(uint32_t cursor);
  [[noreturn]] void ThrowModeError();

  bool m_ownsInner;
  bool m_reading;
  bool m_aligned;
  IStream* m_inner;
  uint32_t m_position;
  // Where the inner stream stands, in its own positions: taken at
  // construction and moved with every call that moves it. Nothing else tells
  // where the window lies, nor from where a relative seek counts.
  uint32_t m_innerOffset;
  SBuffer m_buffer;
};

}  // namespace CBase
