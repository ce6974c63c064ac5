#include "base/io/MemoryStream.h"

#include <cstring>

#include "base/io/Exception.h"
#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"

namespace CBase {

namespace {

constexpr uint32_t kMinimumGrowth = 1024;

// Sizes are 32-bit: an end that wraps would make the buffer smaller than the
// bytes about to be copied into it.
uint32_t EndOfRange(const CUtf8String& name, uint32_t start, uint32_t count) {
  if (count > UINT32_MAX - start) {
    ThrowFormatted("Memory stream %s cannot hold more than 4294967295 bytes!", name.GetText());
  }
  return start + count;
}

}  // namespace

CMemoryStream::CMemoryStream() : m_data(nullptr), m_capacity(0), m_size(0), m_position(0) {}

CMemoryStream::~CMemoryStream() { Release(); }

CUtf8String CMemoryStream::GetName() { return m_name; }

uint64_t CMemoryStream::GetTime() { return 0; }

uint32_t CMemoryStream::GetSize() { return m_size; }

void CMemoryStream::SetSize(uint32_t size) { Resize(size, true); }

uint32_t CMemoryStream::GetPosition() { return m_position; }

void CMemoryStream::SetPosition(uint32_t position) { m_position = position < m_size ? position : m_size; }

void CMemoryStream::SetTime(const uint64_t&) {}

uint32_t CMemoryStream::Read(void* destination, uint32_t count, uint32_t flags) {
  if (count == 0 || destination == nullptr) return 0;
  const uint32_t available = m_size - m_position;
  if (count > available) {
    if ((flags & eReadPartial) == 0) ThrowEndOfFile(m_name);
    count = available;
    if (count == 0) return 0;
  }
  std::memcpy(destination, m_data + m_position, count);
  m_position += count;
  return count;
}

uint32_t CMemoryStream::Seek(int32_t offset, uint32_t origin) {
  // The magnitude of a negative offset as unsigned, so that INT32_MIN works.
  const uint32_t back = 0u - static_cast<uint32_t>(offset);
  const uint32_t ahead = static_cast<uint32_t>(offset);
  switch (origin) {
    case eSeekBegin:
      m_position = offset < 0 ? 0 : (ahead < m_size ? ahead : m_size);
      break;
    case eSeekCurrent:
      if (offset >= 0) {
        m_position = ahead > m_size - m_position ? m_size : m_position + ahead;
      } else {
        m_position = back > m_position ? 0 : m_position - back;
      }
      break;
    case eSeekEnd:
      if (offset >= 0) {
        m_position = m_size;
      } else {
        m_position = back > m_size ? 0 : m_size - back;
      }
      break;
    default:
      break;
  }
  return m_position;
}

void CMemoryStream::Write(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return;
  const uint32_t end = EndOfRange(m_name, m_position, count);
  const uint8_t* from = static_cast<const uint8_t*>(source);
  if (m_size < end) {
    // A source inside this buffer (writing the stream's own content) would
    // point into the freed block after the growth; follow it to the new one.
    const uintptr_t address = reinterpret_cast<uintptr_t>(from);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_data);
    const bool inside = m_data != nullptr && address >= begin && address - begin < m_capacity;
    GrowTo(end);
    if (inside) from = m_data + (address - begin);
  }
  // The source may overlap the destination.
  std::memmove(m_data + m_position, from, count);
  m_position = end;
}

void CMemoryStream::SetName(const CUtf8String& name) { m_name = name; }

void CMemoryStream::SetCapacity(uint32_t capacity) {
  if (capacity < m_size) capacity = m_size;
  if (capacity == 0) {
    MemFree(m_data);
    m_data = nullptr;
    m_capacity = 0;
    return;
  }
  if (capacity == m_capacity) return;
  // Allocate first: a failure leaves the old block and fields as they were.
  uint8_t* block = static_cast<uint8_t*>(MemAllocOrThrow(capacity));
  if (m_size > 0) std::memcpy(block, m_data, m_size);
  MemFree(m_data);
  m_data = block;
  m_capacity = capacity;
}

void CMemoryStream::Reserve(uint32_t capacity) {
  if (capacity > m_capacity) SetCapacity(capacity);
}

void CMemoryStream::Resize(uint32_t size, bool zeroFill) {
  if (size <= m_size) {
    m_size = size;
    if (m_position > size) m_position = size;
    return;
  }
  if (size > m_capacity) SetCapacity(size);
  if (zeroFill) std::memset(m_data + m_size, 0, size - m_size);
  m_size = size;
}

void CMemoryStream::GrowTo(uint32_t size) {
  if (size <= m_size) {
    Resize(size, false);
    return;
  }
  if (size > m_capacity) {
    // Doubling saturates instead of wrapping; the request itself is the floor.
    uint32_t capacity = m_capacity > UINT32_MAX / 2 ? UINT32_MAX : m_capacity * 2;
    if (capacity < kMinimumGrowth) capacity = kMinimumGrowth;
    if (capacity < size) capacity = size;
    SetCapacity(capacity);
  }
  m_size = size;
}

void CMemoryStream::Release() {
  Resize(0, false);
  SetCapacity(0);
}

uint8_t* CMemoryStream::Detach() {
  uint8_t* data = m_data;
  m_data = nullptr;
  m_capacity = 0;
  m_size = 0;
  m_position = 0;
  return data;
}

uint32_t CMemoryStream::ReadFrom(IStream& source, uint32_t extraCapacity, bool rewind) {
  const uint32_t sourceSize = source.GetSize();
  m_name = source.GetName();
  try {
    // Only the rest of the source is read, so the content is sized to it:
    // no stale bytes are left behind a source that did not stand at its start.
    const uint32_t sourcePosition = source.GetPosition();
    const uint32_t rest = sourcePosition < sourceSize ? sourceSize - sourcePosition : 0;
    if (extraCapacity > 0) {
      Resize(0, false);
      const uint32_t needed = EndOfRange(m_name, rest, extraCapacity);
      if (needed > m_capacity) SetCapacity(needed);
    }
    Resize(rest, false);
    if (rewind) SetPosition(0);
    return source.Read(m_data, rest, 0);
  } catch (...) {
    Resize(0, false);
    throw;
  }
}

void CMemoryStream::AppendFrom(IStream& source, uint32_t count) {
  if (count == 0) return;
  const uint32_t end = EndOfRange(m_name, m_position, count);
  if (m_size < end) GrowTo(end);
  source.Read(m_data + m_position, count, 0);
  m_position = end;
}

}  // namespace CBase
