// CStringPool: keeps each distinct text once, in blocks that live as long as
// the pool, so that tables can key on a hash and a pointer.
//
// Rules a caller must know:
// - Interned texts are never removed or moved; their pointers stay valid until
//   the pool is destroyed (the process-wide pool: until process exit).
// - Texts are copied into 4096-byte blocks; a text too long for one gets a
//   block of its own, exactly sized.
// - No lock: the process-wide pool is used by one thread at a time.
// - When a block cannot be had, CException "Out of memory!" is raised.
#pragma once

#include <cstdint>

#include "base/io/HashTable.h"

namespace CBase {

class CStringPool {
 public:
  static constexpr uint32_t kBlockSize = 4096;

  CStringPool();
  ~CStringPool();
  CStringPool(const CStringPool&) = delete;
  CStringPool& operator=(const CStringPool&) = delete;

  // The pool's key equal to (HashText (text), text); a null text is the
  // empty text.
  CHashKey Intern(const char* text);
  // The stored key equal to the given one; when there is none, the text is
  // copied into the pool and (hash, copy) stored and returned.
  CHashKey Intern(const CHashKey& key);

 private:
  friend struct SStringPoolTestAccess;

  struct SBlock {
    SBlock* previous;
  };

  const char* Copy(const char* text);

  char* m_current;
  char* m_end;
  uint32_t m_blockSize;
  SBlock* m_blocks;
  CHashSet m_set;
};

// The one pool of the process, made during static initialisation and
// destroyed at exit; the file index interns its keys here.
CStringPool& GetStringPool();

}  // namespace CBase
