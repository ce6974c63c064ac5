#include "base/io/BufferedStream.h"

#include <cstring>

#include "base/io/Exception.h"
#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"

namespace CBase {

CBufferedStream::CBufferedStream(IStream* inner, bool reading, bool ownsInner, uint32_t bufferSize, bool aligned)
    : m_ownsInner(ownsInner), m_reading(reading), m_aligned(aligned), m_inner(inner), m_position(0) {
  m_buffer.size = bufferSize;
  m_buffer.data = nullptr;
  m_buffer.count = 0;
  m_buffer.offset = 0;
  m_buffer.filled = 0;
  m_buffer.reading = reading;
  if (m_inner == nullptr) ThrowFormatted("Stream pointer is NULL!");
  // An empty block could never make progress: writes would loop for ever and
  // aligned positions would divide by zero.
  if (bufferSize == 0) ThrowFormatted("Buffer of stream %s has a size of 0!", m_inner->GetName().GetText());
  m_buffer.data = static_cast<uint8_t*>(MemAllocOrThrow(bufferSize));
}

CBufferedStream::~CBufferedStream() {
  if (!m_reading) {
    // A destructor must not raise; callers that care about write errors call
    // Flush themselves before letting go.
    try {
      Flush();
    } catch (...) {
    }
  }
  if (m_ownsInner) delete m_inner;
  MemFree(m_buffer.data);
}

void CBufferedStream::ThrowModeError() { throw CFileException(eFileErrorMode, m_inner->GetName()); }

uint32_t CBufferedStream::Fill(uint32_t flags, uint32_t start) {
  const uint32_t read = m_inner->Read(m_buffer.data, m_buffer.size, flags | eReadPartial);
  m_buffer.count = read;
  m_buffer.filled = read;
  m_buffer.offset = start;
  return read;
}

void CBufferedStream::Compact() {
  if (m_buffer.offset > 0 && m_buffer.count > 0) {
    std::memmove(m_buffer.data, m_buffer.data + m_buffer.offset, m_buffer.count);
  }
  m_buffer.offset = 0;
}

uint32_t CBufferedStream::Take(uint8_t*& destination, uint32_t& wanted) {
  const uint32_t taken = m_buffer.count < wanted ? m_buffer.count : wanted;
  if (taken > 0) std::memcpy(destination, m_buffer.data + m_buffer.offset, taken);
  m_buffer.offset += taken;
  m_buffer.count -= taken;
  destination += taken;
  wanted -= taken;
  // A read buffer keeps its offset so that seeks can reach the consumed bytes.
  if (!m_buffer.reading && m_buffer.count == 0) m_buffer.offset = 0;
  return taken;
}

uint32_t CBufferedStream::Put(const uint8_t*& source, uint32_t& wanted) {
  if (m_buffer.count == 0) m_buffer.offset = 0;
  const uint32_t room = m_buffer.size - m_buffer.offset - m_buffer.count;
  const uint32_t put = room < wanted ? room : wanted;
  if (put > 0) std::memcpy(m_buffer.data + m_buffer.offset + m_buffer.count, source, put);
  m_buffer.count += put;
  source += put;
  wanted -= put;
  return put;
}

void CBufferedStream::DropWindowAt(uint32_t innerOffset) {
  const uint32_t rem = m_aligned ? innerOffset % m_buffer.size : 0;
  m_inner->SetPosition(innerOffset - rem);
  m_buffer.count = 0;
  m_buffer.filled = 0;
  m_buffer.offset = rem;
}

uint32_t CBufferedStream::InnerOffsetOfPosition() {
  // A read buffer's inner stream stands behind the window, whose start is
  // offset bytes before the position; a flushed write buffer's stands at it.
  const uint32_t innerPosition = m_inner->GetPosition();
  if (!m_reading) return innerPosition;
  return innerPosition - m_buffer.filled + m_buffer.offset;
}

CUtf8String CBufferedStream::GetName() {
  if (m_inner == nullptr) ThrowFormatted("Stream pointer is NULL!");
  return m_inner->GetName();
}

uint64_t CBufferedStream::GetTime() { return m_inner->GetTime(); }

uint32_t CBufferedStream::GetSize() { return m_inner->GetSize(); }

void CBufferedStream::SetSize(uint32_t size) {
  // The Win32 file stream leaves its position at the new size, and may have
  // moved it when SetEndOfFile then failed. Without putting it back, waiting
  // bytes would land at the new end and a fill would read from there.
  if (!m_reading) Flush();
  const uint32_t innerOffset = InnerOffsetOfPosition();
  try {
    m_inner->SetSize(size);
  } catch (...) {
    try {
      ServeInnerOffset(innerOffset);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  ServeInnerOffset(innerOffset);
}

void CBufferedStream::ServeInnerOffset(uint32_t innerOffset) {
  if (m_reading) {
    // A read window may hold bytes that are now behind the end.
    DropWindowAt(innerOffset);
  } else {
    m_inner->SetPosition(innerOffset);
  }
}

uint32_t CBufferedStream::GetPosition() { return m_position; }

void CBufferedStream::SetPosition(uint32_t position) {
  if (!m_reading) {
    Flush();
    m_inner->SetPosition(position);
    m_position = position;
    return;
  }
  const uint32_t inWindow = position - (m_position - m_buffer.offset);
  if (inWindow < m_buffer.filled) {
    m_buffer.count = m_buffer.filled - inWindow;
    m_buffer.offset = inWindow;
    m_position = position;
    return;
  }
  DropWindowAt(position);
  m_position = position;
}

void CBufferedStream::SetTime(const uint64_t& time) {
  // Bytes written after the time was set would set it once more.
  if (!m_reading) Flush();
  m_inner->SetTime(time);
}

uint32_t CBufferedStream::Read(void* destination, uint32_t count, uint32_t flags) {
  if (!m_reading) ThrowModeError();
  if (count == 0) return 0;
  if (destination == nullptr) {
    ThrowFormatted("Read operation on stream %s with NULL destination buffer!", GetName().GetText());
  }
  uint8_t* target = static_cast<uint8_t*>(destination);
  uint32_t wanted = count;
  uint32_t copied = 0;
  bool atEnd = false;
  try {
    if (m_buffer.filled == 0 && m_buffer.offset != 0) {
      // An aligned seek left the position inside a block not read yet.
      const uint32_t start = m_buffer.offset;
      const uint32_t read = Fill(flags, start);
      m_buffer.count = read > start ? read - start : 0;
    }
    copied = Take(target, wanted);
    if (wanted >= m_buffer.size) {
      // The buffer is empty now. Whole blocks go straight to the caller's
      // memory, which saves copying them through the buffer; less than a
      // block is left for the buffer.
      m_buffer.count = 0;
      m_buffer.filled = 0;
      m_buffer.offset = 0;
      while (wanted >= m_buffer.size) {
        const uint32_t read = m_inner->Read(target, m_buffer.size, flags | eReadPartial);
        if (read == 0) {
          // The inner stream has just said it holds no more: asking it again
          // for a fill would give nothing either, and would cost the first
          // touch of the whole block at every end of file.
          atEnd = true;
          break;
        }
        target += read;
        copied += read;
        wanted -= read;
      }
    }
    while (wanted > 0 && !atEnd) {
      const uint32_t read = Fill(flags, 0);
      copied += Take(target, wanted);
      if (read == 0) break;
    }
  } catch (...) {
    // Keep the position with the bytes already handed over, so that the
    // window and the inner stream still agree with it.
    m_position += copied;
    throw;
  }
  m_position += copied;
  if (wanted > 0 && (flags & eReadPartial) == 0) ThrowEndOfFile(m_inner->GetName());
  return copied;
}

uint32_t CBufferedStream::Seek(int32_t offset, uint32_t origin) {
  if (!m_reading) {
    if (origin == eSeekCurrent && offset == 0) return m_position;
    Flush();
    m_position = m_inner->Seek(offset, origin);
    return m_position;
  }

  const uint32_t distance = static_cast<uint32_t>(offset);
  if (origin == eSeekCurrent) {
    const uint32_t inWindow = m_buffer.offset + distance;
    if (inWindow < m_buffer.filled) {
      m_buffer.count = m_buffer.filled - inWindow;
      m_buffer.offset = inWindow;
      m_position += distance;
      return m_position;
    }
  } else if (origin == eSeekBegin) {
    const uint32_t inWindow = distance - (m_position - m_buffer.offset);
    if (inWindow < m_buffer.filled) {
      m_buffer.count = m_buffer.filled - inWindow;
      m_buffer.offset = inWindow;
      m_position = distance;
      return m_position;
    }
  }

  // The inner stream moves first; the window is given up only when it did.
  // Distances to the inner stream are 32-bit differences taken back as signed.
  uint32_t position = 0;
  uint32_t rem = 0;
  if (origin == eSeekCurrent) {
    const uint32_t innerPosition = m_inner->GetPosition();
    // Counted from the byte at the position, which lies offset bytes into a
    // window that ends at the inner position.
    const uint32_t target = innerPosition - m_buffer.filled + m_buffer.offset + distance;
    rem = m_aligned ? target % m_buffer.size : 0;
    position = m_inner->Seek(static_cast<int32_t>(target - rem - innerPosition), eSeekCurrent) + rem;
  } else if (origin == eSeekBegin) {
    rem = m_aligned ? distance % m_buffer.size : 0;
    position = m_inner->Seek(static_cast<int32_t>(distance - rem), eSeekBegin) + rem;
  } else {
    rem = m_aligned ? (GetSize() + distance) % m_buffer.size : 0;
    position = m_inner->Seek(static_cast<int32_t>(distance - rem), origin) + rem;
  }
  m_buffer.count = 0;
  m_buffer.filled = 0;
  m_buffer.offset = rem;
  m_position = position;
  return m_position;
}

void CBufferedStream::Write(const void* source, uint32_t count) {
  if (m_reading) ThrowModeError();
  if (count == 0) return;
  if (source == nullptr) {
    ThrowFormatted("Write operation on stream %s with NULL source buffer!", GetName().GetText());
  }
  const uint8_t* from = static_cast<const uint8_t*>(source);
  uint32_t left = count;
  while (left > 0) {
    if (m_buffer.count == m_buffer.size) Flush();
    Compact();
    m_position += Put(from, left);
  }
}

bool CBufferedStream::IsReading() { return m_reading; }

void CBufferedStream::Flush() {
  if (m_inner == nullptr) ThrowFormatted("Stream pointer is NULL!");
  if (m_reading) return;
  m_inner->Write(m_buffer.data, m_buffer.count);
  m_buffer.count = 0;
  Compact();
}

}  // namespace CBase
