// CBlockPool: raw storage for items of one size, allocated in blocks of a
// fixed number of items, so that an item never moves once handed out.
//
// The pool hands out uninitialised memory; constructing and destroying what
// lives there is the caller's business. Blocks stay allocated until the pool
// goes. Memory that cannot be had, a byte size past 32 bits included, raises
// the library's out-of-memory CException (ThrowOutOfMemory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace CBase {

// An uninitialised table of count items of itemSize bytes from operator
// new[], released with delete[] like a new[] table of plain values. Memory
// that cannot be had, a size past 32 bits included, raises ThrowOutOfMemory
// instead of std::bad_alloc.
void* NewTableBytes(uint32_t count, size_t itemSize);

template <typename T>
T* NewTable(uint32_t count) {
  static_assert(std::is_trivially_destructible<T>::value, "delete[] must need no element count");
  return static_cast<T*>(NewTableBytes(count, sizeof(T)));
}

class CBlockPool {
 public:
  CBlockPool(uint32_t itemSize, uint32_t itemsPerBlock = 32);
  ~CBlockPool();
  CBlockPool(const CBlockPool&) = delete;
  CBlockPool& operator=(const CBlockPool&) = delete;

  // Makes the block table cover items items; allocates no block.
  void Reserve(uint32_t items);
  // The address of item i, allocating its block (uncleared) when needed. The
  // address stays the same for the life of the pool.
  void* GetItem(uint32_t i);


 private:
  friend class CBlockPoolTestAccess;  // the tests look at the table and its blocks

  uint32_t m_itemSize;
  uint32_t m_itemsPerBlock;
  unsigned char** m_blocks = nullptr;  // owned, as is every non-null entry
  uint32_t m_blockCount = 0;
};

}  // namespace CBase
