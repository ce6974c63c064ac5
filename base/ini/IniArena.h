// CIniArena: the memory of one INI document. Its names, values, map nodes
// and parsed text are carved out of a few large blocks, which are all given
// back at once by Release or destruction; nothing is freed one by one.
//
// Blocks come from MemAlloc; a block that cannot be had raises CException
// "Out of memory!" through ThrowOutOfMemory, with the arena unchanged.
// CIniAllocator lets the standard maps of the document take their nodes from
// an arena; its deallocate does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CBase {

class CIniArena {
public:
  CIniArena() = default;
  ~CIniArena();
  CIniArena(const CIniArena&) = delete;
  CIniArena& operator=(const CIniArena&) = delete;

  // size bytes at a multiple of align (a power of two up to 8), valid until
  // Release. Never null.
  void* Allocate(size_t size, size_t align);
  // Gives every block back; what Allocate handed out is gone.
  void Release();

private:
  struct SBlock;

  // Links a new block of at least size usable bytes; makes it the one that
  // Allocate carves from when current is true.
  uint8_t* NewBlock(size_t size, bool current);

  SBlock* m_blocks = nullptr;
  uint8_t* m_cursor = nullptr;
  uint8_t* m_end = nullptr;
  size_t m_nextBlockSize = 0;
};

template <typename T>
class CIniAllocator {
public:
  using value_type = T;

  explicit CIniAllocator(CIniArena& arena) : m_arena(&arena) {}
  template <typename U>
  CIniAllocator(const CIniAllocator<U>& other) : m_arena(other.GetArena()) {}

  T* allocate(size_t count);
  void deallocate(T*, size_t) {}

  CIniArena* GetArena() const { return m_arena; }

private:
  CIniArena* m_arena;
};

[[noreturn]] void ThrowIniArenaOverflow(size_t count, size_t size);

template <typename T>
T* CIniAllocator<T>::allocate(size_t count) {
  if (count > static_cast<size_t>(-1) / sizeof(T)) ThrowIniArenaOverflow(count, sizeof(T));
  return static_cast<T*>(m_arena->Allocate(count * sizeof(T), alignof(T)));
}

template <typename T, typename U>
bool operator==(const CIniAllocator<T>& a, const CIniAllocator<U>& b) {
  return a.GetArena() == b.GetArena();
}

template <typename T, typename U>
bool operator!=(const CIniAllocator<T>& a, const CIniAllocator<U>& b) {
  return !(a == b);
}

}  // namespace CBase
