#include "base/ini/IniArena.h"

#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"

namespace CBase {

namespace {

// The first block is small, as most documents are (an edition file holds a
// handful of keys); later ones double up to a size that the heap still serves
// from its own pages. Requests of more than a quarter of that get a block of
// their own, so that little is left unused at the end of a block.
constexpr size_t kFirstBlockSize = 1024;
constexpr size_t kLargestBlockSize = 256 * 1024;
constexpr size_t kOwnBlockAbove = kLargestBlockSize / 4;

uint8_t* AlignUp(uint8_t* pointer, size_t align) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
  return reinterpret_cast<uint8_t*>((value + align - 1) & ~static_cast<uintptr_t>(align - 1));
}

}  // namespace

struct alignas(8) CIniArena::SBlock {
  SBlock* next;
};

CIniArena::~CIniArena() { Release(); }

void ThrowIniArenaOverflow(size_t count, size_t size) {
  ThrowOutOfMemory(static_cast<unsigned long long>(count) * size);
}

uint8_t* CIniArena::NewBlock(size_t size, bool current) {
  const unsigned long long total = static_cast<unsigned long long>(size) + sizeof(SBlock);
  if (total > 0xFFFFFFFFull) ThrowOutOfMemory(total);
  void* memory = MemAlloc(static_cast<unsigned>(total));
  if (memory == nullptr) ThrowOutOfMemory(total);

  SBlock* block = static_cast<SBlock*>(memory);
  uint8_t* data = reinterpret_cast<uint8_t*>(block + 1);
  if (current || m_blocks == nullptr) {
    block->next = m_blocks;
    m_blocks = block;
  } else {
    // Behind the block being carved, which keeps its room for small requests.
    block->next = m_blocks->next;
    m_blocks->next = block;
  }
  if (current) {
    m_cursor = data;
    m_end = data + size;
  }
  return data;
}

void* CIniArena::Allocate(size_t size, size_t align) {
  uint8_t* start = AlignUp(m_cursor, align);
  if (m_cursor != nullptr && start <= m_end && size <= static_cast<size_t>(m_end - start)) {
    m_cursor = start + size;
    return start;
  }
  // Block data starts at a multiple of 8, so an own block needs no slack.
  if (size > kOwnBlockAbove) return NewBlock(size, false);

  m_nextBlockSize = m_nextBlockSize == 0 ? kFirstBlockSize : m_nextBlockSize;
  size_t blockSize = m_nextBlockSize;
  while (blockSize < size) blockSize *= 2;
  uint8_t* data = NewBlock(blockSize, true);
  if (m_nextBlockSize < kLargestBlockSize) m_nextBlockSize *= 2;
  m_cursor = data + size;
  return data;
}

void CIniArena::Release() {
  while (m_blocks != nullptr) {
    SBlock* next = m_blocks->next;
    MemFree(m_blocks);
    m_blocks = next;
  }
  m_cursor = nullptr;
  m_end = nullptr;
  m_nextBlockSize = 0;
}

}  // namespace CBase
