// CBlockPool: block table growth and item addresses.
#include "base/text/BlockPool.h"

#include <cstddef>
#include <new>

#include "base/text/OutOfMemory.h"

namespace CBase {

// Items are reached through a table of block pointers: GetItem splits an index into block and
// slot, has Reserve lengthen the table when the block lies beyond it, and allocates the block on
// its first use. Growth replaces only the table, so addresses already handed out stay valid. Byte
// sizes are multiplied in 64 bits before they are narrowed to size_t.
void* NewTableBytes(uint32_t count, size_t itemSize) {
  const uint64_t bytes = static_cast<uint64_t>(count) * itemSize;
  // The allocation function itself: a new[] expression refuses tables above
  // 2 GiB with std::bad_array_new_length.
  void* table = bytes <= SIZE_MAX ? ::operator new[](static_cast<size_t>(bytes), std::nothrow) : nullptr;
  if (table == nullptr) ThrowOutOfMemory(bytes);
  return table;
}

CBlockPool::CBlockPool(uint32_t itemSize, uint32_t itemsPerBlock)
    : m_itemSize(itemSize), m_itemsPerBlock(itemsPerBlock != 0 ? itemsPerBlock : 1) {}

CBlockPool::~CBlockPool() {
  for (uint32_t i = 0; i < m_blockCount; ++i) ::operator delete(m_blocks[i]);
  delete[] m_blocks;
}

void CBlockPool::Reserve(uint32_t items) {
  const uint32_t needed = items / m_itemsPerBlock + (items % m_itemsPerBlock != 0 ? 1 : 0);
  if (m_blockCount >= needed) return;
  const uint64_t doubled = static_cast<uint64_t>(m_blockCount) * 2;
  const uint32_t count = doubled > needed ? static_cast<uint32_t>(doubled) : needed;
  // Allocated before a member changes, so a throw here leaves the old table and count intact.
  unsigned char** blocks = NewTable<unsigned char*>(count);
  for (uint32_t i = 0; i < m_blockCount; ++i) blocks[i] = m_blocks[i];
  // Null marks a block not allocated yet: GetItem tests for it, and the destructor can delete it
  // harmlessly.
  for (uint32_t i = m_blockCount; i < count; ++i) blocks[i] = nullptr;
  delete[] m_blocks;
  m_blocks = blocks;
  m_blockCount = count;
}

void* CBlockPool::GetItem(uint32_t i) {
  const uint32_t block = i / m_itemsPerBlock;
  // Reserve (i + 1) without the wrap of i + 1 at the top of the range.
  if (block >= m_blockCount) Reserve(i == 0xFFFFFFFFu ? i : i + 1);
  if (m_blocks[block] == nullptr) {
    const uint64_t bytes = static_cast<uint64_t>(m_itemsPerBlock) * m_itemSize;
    void* memory = bytes <= SIZE_MAX ? ::operator new(static_cast<size_t>(bytes), std::nothrow) : nullptr;
    if (memory == nullptr) ThrowOutOfMemory(bytes);
    m_blocks[block] = static_cast<unsigned char*>(memory);
  }
  // With 32 items per block, item 70 is slot 6 of block 2.
  return m_blocks[block] + static_cast<size_t>(i % m_itemsPerBlock) * m_itemSize;
}

}  // namespace CBase
