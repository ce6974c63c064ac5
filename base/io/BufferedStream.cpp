#include "base/io/BufferedStream.h"

#include <cstring>

#include "base/io/Exception.h"
#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"

namespace CBase {

CBufferedStream::CBufferedStream(IStream* inner, bool reading, bool ownsInner, uint32_t bufferSize, bool aligned)
    : m_ownsInner(ownsInner),
      m_reading(reading),
      m_aligned(aligned),
      m_inner(inner),
      m_position(0),
      m_innerOffset(0) {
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
  // Asked once: from here on every call that moves the inner stream says
  // where it went. A stream without positions (a pipe) refuses the question
  // and is only ever read or written in sequence: its bytes count from 0.
  try {
    m_innerOffset = m_inner->GetPosition();
  } catch (const CException&) {
    m_innerOffset = 0;
  }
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

uint32_t CBufferedStream::Fill(uint32_t flags, uint32_t cursor) {
  const uint32_t read = m_inner->Read(m_buffer.data, m_buffer.size, flags | eReadPartial);
  m_innerOffset += read;
  m_buffer.filled = read;
  m_buffer.offset = cursor - (m_innerOffset - read);
  m_buffer.count = read > m_buffer.offset ? read - m_buffer.offset : 0;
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

uint32_t CBufferedStream::Cursor() const {
  if (!m_reading) return m_innerOffset + m_buffer.count;
  return m_innerOffset - m_buffer.filled + m_buffer.offset;
}

void CBufferedStream::EmptyWindowAt(uint32_t innerOffset, uint32_t cursor) {
  m_innerOffset = innerOffset;
  m_buffer.filled = 0;
  m_buffer.count = 0;
  m_buffer.offset = cursor - innerOffset;
}

uint32_t CBufferedStream::PlaceInner(uint32_t position) {
  // A seek answers with the position the inner stream took (a memory stream
  // stops at its end); it takes signed distances, so the upper half of the
  // positions needs the absolute form and a question.
  if (position < 0x80000000u) return m_inner->Seek(static_cast<int32_t>(position), eSeekBegin);
  m_inner->SetPosition(position);
  return m_inner->GetPosition();
}

void CBufferedStream::Restore(uint32_t cursor) {
  const uint32_t taken = PlaceInner(cursor);
  EmptyWindowAt(taken, taken);
  if (taken != cursor) m_position = taken;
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
  // bytes would land at the new end and a fill would read from there; a read
  // window may hold bytes that are now behind the end.
  if (!m_reading) Flush();
  const uint32_t cursor = Cursor();
  try {
    m_inner->SetSize(size);
  } catch (...) {
    try {
      Restore(cursor);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  Restore(cursor);
}

uint32_t CBufferedStream::GetPosition() { return m_position; }

void CBufferedStream::SetPosition(uint32_t position) {
  if (!m_reading) {
    Flush();
    m_innerOffset = PlaceInner(position);
    m_position = m_innerOffset;
    return;
  }
  const uint32_t inWindow = position - (m_innerOffset - m_buffer.filled);
  if (inWindow < m_buffer.filled) {
    m_buffer.count = m_buffer.filled - inWindow;
    m_buffer.offset = inWindow;
    m_position = position;
    return;
  }
  const uint32_t taken = PlaceInner(position);
  EmptyWindowAt(taken, taken);
  m_position = taken;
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
  try {
    copied = Take(target, wanted);
    while (wanted > 0) {
      // The window is used up, or the position lies outside it (after a seek,
      // or behind the bytes an aligned fill found).
      const uint32_t cursor = Cursor();
      const uint32_t start = m_aligned ? cursor - cursor % m_buffer.size : cursor;
      if (m_innerOffset != start) {
        m_inner->SetPosition(start);
        EmptyWindowAt(start, cursor);
      }
      if (wanted >= m_buffer.size && start == cursor) {
        // Whole blocks go straight to the caller's memory, which saves
        // copying them through the buffer; less than a block is left for it.
        EmptyWindowAt(m_innerOffset, cursor);
        const uint32_t read = m_inner->Read(target, m_buffer.size, flags | eReadPartial);
        m_innerOffset += read;
        target += read;
        copied += read;
        wanted -= read;
        // The inner stream has just said it holds no more: asking it again
        // for a fill would give nothing either, and would cost the first
        // touch of the whole block at every end of file.
        if (read == 0) break;
        continue;
      }
      Fill(flags, cursor);
      const uint32_t taken = Take(target, wanted);
      copied += taken;
      // Nothing at the position: the inner stream ends before it.
      if (taken == 0) break;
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
    m_innerOffset = m_inner->Seek(offset, origin);
    m_position = m_innerOffset;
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
    const uint32_t inWindow = distance - (m_innerOffset - m_buffer.filled);
    if (inWindow < m_buffer.filled) {
      m_buffer.count = m_buffer.filled - inWindow;
      m_buffer.offset = inWindow;
      m_position = distance;
      return m_position;
    }
  }

  // The inner stream moves first; the window is given up only when it did,
  // and the position is the one the inner stream took (a memory stream stops
  // at its ends). An aligned buffer moves to its block when it next reads.
  uint32_t taken = 0;
  if (origin == eSeekCurrent) {
    // Counted from the byte at the position, which need not be where the
    // inner stream stands; the distance is a 32-bit difference taken back as
    // signed.
    taken = m_inner->Seek(static_cast<int32_t>(Cursor() + distance - m_innerOffset), eSeekCurrent);
  } else if (origin == eSeekBegin || origin == eSeekEnd) {
    taken = m_inner->Seek(offset, origin);
  } else {
    // What an origin the interface does not name does is the inner stream's
    // business (a memory stream stays, a file stream seeks from the start),
    // and may depend on where it stands: it stands at the position first.
    const uint32_t cursor = Cursor();
    if (m_innerOffset != cursor) {
      m_inner->SetPosition(cursor);
      EmptyWindowAt(cursor, cursor);
    }
    taken = m_inner->Seek(offset, origin);
  }
  EmptyWindowAt(taken, taken);
  m_position = taken;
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
    // A Flush that raises here leaves the position past the bytes the
    // buffer took, which is where a retry of the rest starts.
    if (m_buffer.count == m_buffer.size) Flush();
    Compact();
    m_position += Put(from, left);
  }
}

bool CBufferedStream::IsReading() { return m_reading; }

void CBufferedStream::Flush() {
  if (m_inner == nullptr) ThrowFormatted("Stream pointer is NULL!");
  if (m_reading) return;
  // A write that raises has taken none of the bytes (a file stream puts its
  // pointer back over a part that landed): all of them still wait, and a
  // Flush called again writes each once.
  m_inner->Write(m_buffer.data, m_buffer.count);
  m_innerOffset += m_buffer.count;
  m_buffer.count = 0;
  Compact();
}

}  // namespace CBase
