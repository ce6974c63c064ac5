// The open-addressing table behind CHashSet and CHashMap.
#include "base/io/HashTable.h"

#include <cstdlib>
#include <cstring>

#include "base/text/OutOfMemory.h"
#include "base/text/TextHash.h"

namespace CBase {

namespace {

const char* TextOf(const CHashKey& key) { return key.text != nullptr ? key.text : ""; }

uint32_t BudgetOf(uint32_t capacity) { return capacity - capacity / 4; }

}  // namespace

CHashKey CHashKey::Make(const char* text) { return CHashKey{HashText(text), text}; }

bool operator==(const CHashKey& a, const CHashKey& b) {
  return a.hash == b.hash && SameText(TextOf(a), TextOf(b));
}

CHashTableCore::CHashTableCore(uint32_t valueSize, uint32_t minimumCapacity) : m_valueSize(valueSize) {
  if (minimumCapacity > 0x80000000u)
    ThrowOutOfMemory(static_cast<uint64_t>(minimumCapacity) * (sizeof(CHashKey) + valueSize + 1));
  uint32_t capacity = 16;
  while (capacity < minimumCapacity) capacity *= 2;
  Allocate(capacity);
}

CHashTableCore::~CHashTableCore() { std::free(m_keys); }

void CHashTableCore::Allocate(uint32_t capacity) {
  // Keys first, then the values, then one used byte per slot. A key is 8
  // bytes and the capacity at least 16, so the values start 8-aligned.
  const uint64_t bytes = static_cast<uint64_t>(capacity) * (sizeof(CHashKey) + m_valueSize + 1);
  void* block = bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
  if (block == nullptr) ThrowOutOfMemory(bytes);
  m_keys = static_cast<CHashKey*>(block);
  m_values = reinterpret_cast<uint8_t*>(m_keys + capacity);
  m_used = m_values + static_cast<size_t>(capacity) * m_valueSize;
  std::memset(m_used, 0, capacity);
  m_capacity = capacity;
  m_budget = static_cast<int32_t>(BudgetOf(capacity));
}

void CHashTableCore::Place(uint32_t slot, const CHashKey& key, const void* value) {
  m_keys[slot] = key;
  if (m_valueSize > 0) {
    uint8_t* target = m_values + static_cast<size_t>(slot) * m_valueSize;
    if (value != nullptr) {
      std::memcpy(target, value, m_valueSize);
    } else {
      std::memset(target, 0, m_valueSize);
    }
  }
  m_used[slot] = 1;
}

uint32_t CHashTableCore::Insert(const CHashKey& key, const void* value) {
  uint32_t slot = FindSlot(key);
  if (m_used[slot] != 0) {
    if (value != nullptr && m_valueSize > 0) {
      std::memmove(m_values + static_cast<size_t>(slot) * m_valueSize, value, m_valueSize);
    }
    return slot;
  }
  void* oldBlock = nullptr;
  if (m_budget - 1 <= 0) {
    oldBlock = Grow();
    slot = FindSlot(key);
  }
  --m_budget;
  Place(slot, key, value);
  // Freed only now: the value may have been read from the old block.
  std::free(oldBlock);
  return slot;
}

void* CHashTableCore::Grow() {
  if (m_capacity >= 0x80000000u)
    ThrowOutOfMemory(static_cast<uint64_t>(m_capacity) * 2 * (sizeof(CHashKey) + m_valueSize + 1));
  CHashKey* oldKeys = m_keys;
  uint8_t* oldValues = m_values;
  uint8_t* oldUsed = m_used;
  const uint32_t oldCapacity = m_capacity;
  Allocate(oldCapacity * 2);  // raises with the old table untouched
  for (uint32_t slot = 0; slot < oldCapacity; ++slot) {
    if (oldUsed[slot] == 0) continue;
    --m_budget;
    Place(FindSlot(oldKeys[slot]), oldKeys[slot], oldValues + static_cast<size_t>(slot) * m_valueSize);
  }
  return oldKeys;
}

void CHashTableCore::Clear() {
  std::memset(m_used, 0, m_capacity);
  m_budget = static_cast<int32_t>(BudgetOf(m_capacity));
}

}  // namespace CBase
