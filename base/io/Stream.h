// IStream and IBufferedStream: the byte-stream interfaces that every stream of
// the base library implements.
//
// Contract kept by every implementation:
// - Sizes, positions and counts are unsigned 32-bit; times are the 64 bits of
//   a FILETIME (0 for streams without a time, which ignore SetTime).
// - Read delivers up to count bytes and returns how many. When fewer than
//   count can be delivered it returns them if eReadPartial is set, and
//   otherwise raises CFileException (eFileErrorEndOfFile, the stream's name).
//   A count of 0 returns 0 and is never an error.
// - Seek moves relative to an ESeekOrigin and returns the new absolute
//   position; SetPosition takes an absolute one.
// - Write stores count bytes at the position and advances it; 0 does nothing.
//   A Write that raises has advanced the position only past bytes it took for
//   good: an unbuffered stream by none (a file stream puts its file pointer
//   back over a part the system did write), a buffered one past those its
//   buffer took. Writing the rest again, from source + (the new position -
//   the old), or a failed Flush called again, stores each byte exactly once
//   and in order.
// - Failures are raised as CException / CFileException (base/io/Exception.h).
#pragma once

#include <cstdint>

#include "base/text/Utf8String.h"

namespace CBase {

// Flags of IStream::Read. Other bits have no meaning and are passed on.
enum EReadFlags : uint32_t {
  eReadPartial = 0x1,  // a short read returns what it got instead of raising
};

// Origins of IStream::Seek.
enum ESeekOrigin : uint32_t {
  eSeekBegin = 0,
  eSeekCurrent = 1,
  eSeekEnd = 2,
};

class IStream {
 public:
  virtual ~IStream() {}

  // A copy: the full path for file streams, the given name for others.
  virtual CUtf8String GetName() = 0;
  virtual uint64_t GetTime() = 0;
  virtual uint32_t GetSize() = 0;
  virtual void SetSize(uint32_t size) = 0;
  virtual uint32_t GetPosition() = 0;
  virtual void SetPosition(uint32_t position) = 0;
  virtual void SetTime(const uint64_t& time) = 0;
  virtual uint32_t Read(void* destination, uint32_t count, uint32_t flags) = 0;
  virtual uint32_t Seek(int32_t offset, uint32_t origin) = 0;
  virtual void Write(const void* source, uint32_t count) = 0;
};

// A stream that keeps a buffer in front of another stream, either for reading
// or for writing.
class IBufferedStream : public IStream {
 public:
  ~IBufferedStream() override {}

  // true for a read buffer, false for a write buffer.
  virtual bool IsReading() = 0;
  // Hands the bytes waiting in a write buffer to the inner stream. When that
  // raises, all of them still wait, and Flush called again writes each once.
  virtual void Flush() = 0;
};

}  // namespace CBase
