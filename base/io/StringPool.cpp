// The string pool and the process-wide instance.
#include "base/io/StringPool.h"

#include <cstdlib>
#include <cstring>

#include "base/text/OutOfMemory.h"

namespace CBase {

namespace {

CStringPool g_stringPool;

}  // namespace

CStringPool& GetStringPool() { return g_stringPool; }

CStringPool::CStringPool()
    : m_current(nullptr), m_end(nullptr), m_blockSize(kBlockSize), m_blocks(nullptr), m_set(16) {}

CStringPool::~CStringPool() {
  while (m_blocks != nullptr) {
    SBlock* previous = m_blocks->previous;
    std::free(m_blocks);
    m_blocks = previous;
  }
}

CHashKey CStringPool::Intern(const char* text) {
  if (text == nullptr) text = "";
  return Intern(CHashKey::Make(text));
}

CHashKey CStringPool::Intern(const CHashKey& key) {
  if (const CHashKey* stored = m_set.Find(key)) return *stored;
  const CHashKey copy{key.hash, Copy(key.text != nullptr ? key.text : "")};
  return m_set.Insert(copy);
}

const char* CStringPool::Copy(const char* text) {
  const size_t length = std::strlen(text);
  for (;;) {
    char* start = m_current;
    char* out = m_current;
    const char* in = text;
    while (out < m_end) {
      const char byte = *in++;
      *out++ = byte;
      if (byte == '\0') {
        m_current = out;
        return start;
      }
    }
    // The copy did not fit: the partial one is abandoned and the text starts
    // over in a new block, which is made to hold it when it is long.
    if (length >= SIZE_MAX - 1 - sizeof(SBlock)) ThrowOutOfMemory(static_cast<uint64_t>(length) + 1 + sizeof(SBlock));
    size_t size = length + 1 + sizeof(SBlock);
    if (size < m_blockSize) size = m_blockSize;
    SBlock* block = static_cast<SBlock*>(std::malloc(size));
    if (block == nullptr) ThrowOutOfMemory(size);
    block->previous = m_blocks;
    m_blocks = block;
    m_current = reinterpret_cast<char*>(block + 1);
    m_end = reinterpret_cast<char*>(block) + size;
  }
}

}  // namespace CBase
