#include "base/ini/IniIndex.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"

namespace CBase {

namespace {

uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Every bit of the input moves about half the bits of the result, so the low
// bits that pick a slot depend on the whole name.
uint32_t Spread(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Names are read four bytes at a time; their bytes are all there is to it.
uint32_t HashName(const char* text, uint32_t length) {
  uint32_t h = 0x9747B28Cu ^ length;
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t word;
    std::memcpy(&word, text + i, 4);
    h = RotateLeft(h ^ (word * 0xCC9E2D51u), 13) * 5 + 0xE6546B64u;
  }
  uint32_t tail = 0;
  for (uint32_t shift = 0; i < length; ++i, shift += 8)
    tail |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << shift;
  return Spread(h ^ (tail * 0x1B873593u));
}

// A key's hash in its section. Multiplying by an odd number, xor with the
// name's hash and Spread are all one-to-one on 32 bits, so for one name two
// sections (two addresses, which a 32-bit process keeps in 32 bits) always
// give two hashes: a matching hash and name are this section's key. A 64-bit
// address is folded to 32 bits, and its slot names the section as well.
uint32_t KeyHash(const CIniKeyMap& section, const char* key, uint32_t length) {
  const uint64_t address = reinterpret_cast<uintptr_t>(&section);
  const uint32_t salt = static_cast<uint32_t>(address ^ (address >> 32)) * 0x9E3779B1u;
  return Spread(HashName(key, length) ^ salt);
}

struct SMemFree {
  void operator()(void* block) const { MemFree(block); }
};

bool SameText(const CIniText& text, const char* bytes, uint32_t length) {
  return text.GetLength() == length && std::memcmp(text.GetText(), bytes, length) == 0;
}

}  // namespace

template <typename TSlot, uint32_t kInline>
void CIniSlotTable<TSlot, kInline>::Reset() {
  for (TSlot& slot : m_inline) slot = TSlot();
  m_slots = m_inline;
  m_capacity = kInline;
  m_count = 0;
}

template <typename TSlot, uint32_t kInline>
TSlot* CIniSlotTable<TSlot, kInline>::NewSlots(uint32_t capacity) {
  if (capacity > 0xFFFFFFFFu / sizeof(TSlot)) return nullptr;
  TSlot* slots = static_cast<TSlot*>(MemAlloc(capacity * static_cast<unsigned>(sizeof(TSlot))));
  if (slots != nullptr) {
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = TSlot();
  }
  return slots;
}

template <typename TSlot, uint32_t kInline>
void CIniSlotTable<TSlot, kInline>::Grow() {
  const uint32_t capacity = m_capacity <= 0x7FFFFFFFu ? m_capacity * 2 : 0;
  TSlot* slots = capacity != 0 ? NewSlots(capacity) : nullptr;
  if (slots == nullptr) ThrowOutOfMemory(static_cast<unsigned long long>(m_capacity) * 2 * sizeof(TSlot));
  for (uint32_t i = 0; i < m_capacity; ++i) {
    if (m_slots[i].IsUsed()) Place(slots, capacity, m_slots[i]);
  }
  FreeSlots();
  m_slots = slots;
  m_capacity = capacity;
}

template <typename TSlot, uint32_t kInline>
bool CIniSlotTable<TSlot, kInline>::ClearFor(uint32_t count) {
  Clear();
  if (static_cast<uint64_t>(count) * 4 <= static_cast<uint64_t>(kInline) * 3) return true;
  // Two thirds full, below the three quarters at which Reserve grows it.
  const uint64_t capacity = static_cast<uint64_t>(count) + count / 2 + 1;
  TSlot* slots = capacity <= 0xFFFFFFFFu ? NewSlots(static_cast<uint32_t>(capacity)) : nullptr;
  if (slots == nullptr) return false;
  m_slots = slots;
  m_capacity = static_cast<uint32_t>(capacity);
  return true;
}

template <typename TSlot, uint32_t kInline>
void CIniSlotTable<TSlot, kInline>::FreeSlots() {
  if (m_slots != m_inline) MemFree(m_slots);
  m_slots = m_inline;
}

// The two tables of the index; their members are defined here only.
template class CIniSlotTable<CIniIndex::SSectionSlot, 8>;
template class CIniSlotTable<CIniIndex::SKeySlot, 32>;

CIniKeyMap* CIniIndex::FindSection(const char* name, uint32_t length) const {
  const SSectionSlot* slot = m_sections.Find(HashName(name, length), [&](const SSectionSlot& s) {
    return s.length == length && std::memcmp(s.name, name, length) == 0;
  });
  return slot != nullptr ? slot->keys : nullptr;
}

CIniKeyMap::value_type* CIniIndex::FindKey(const CIniKeyMap& section, const char* key, uint32_t length) const {
  const SKeySlot* slot = m_keys.Find(KeyHash(section, key, length), [&](const SKeySlot& s) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    if (s.section != &section) return false;
#endif
    return SameText(s.entry->first, key, length);
  });
  return slot != nullptr ? slot->entry : nullptr;
}

void CIniIndex::AddSection(CIniSectionMap::value_type& section) {
  const CIniText& name = section.first;
  m_sections.Add({HashName(name.GetText(), name.GetLength()), name.GetLength(), name.GetText(), &section.second});
}

CIniIndex::SKeySlot CIniIndex::MakeKeySlot(const CIniKeyMap& section, CIniKeyMap::value_type& entry) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  return {KeyHash(section, entry.first.GetText(), entry.first.GetLength()), &entry, &section};
#else
  return {KeyHash(section, entry.first.GetText(), entry.first.GetLength()), &entry};
#endif
}

void CIniIndex::AddKey(const CIniKeyMap& section, CIniKeyMap::value_type& entry) {
  m_keys.Add(MakeKeySlot(section, entry));
}

bool CIniIndex::IndexKeys(CIniSectionMap& sections, uint32_t keyCount) {
  if (!m_keys.ClearFor(keyCount)) return false;
  // A table of a few thousand slots is small enough to be written in any
  // order; a larger one is written in the order of the keys' first probes,
  // front to back, after a sort of the keys by the top byte of their hashes.
  constexpr uint32_t kSortAbove = 4096;
  const std::unique_ptr<SKeySlot, SMemFree> keys(
      keyCount > kSortAbove ? static_cast<SKeySlot*>(MemAlloc(keyCount * static_cast<unsigned>(sizeof(SKeySlot))))
                            : nullptr);
  uint32_t count = 0;
  uint32_t ends[256] = {};
  for (auto& section : sections) {
    for (auto& entry : section.second) {
      const SKeySlot slot = MakeKeySlot(section.second, entry);
      if (keys == nullptr) {
        m_keys.Add(slot);
      } else {
        keys.get()[count++] = slot;
        ++ends[slot.hash >> 24];
      }
    }
  }
  if (keys == nullptr) return true;

  // In place, each key moved once into the run of its byte (a counting sort
  // that follows the cycles of the permutation).
  SKeySlot* const all = keys.get();
  uint32_t next[256];
  for (uint32_t b = 0, start = 0; b < 256; ++b) {
    next[b] = start;
    start += ends[b];
    ends[b] = start;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    while (next[b] < ends[b]) {
      SKeySlot moving = all[next[b]];
      for (uint32_t to = moving.hash >> 24; to != b; to = moving.hash >> 24) std::swap(moving, all[next[to]++]);
      all[next[b]++] = moving;
    }
  }
  for (uint32_t i = 0; i < count; ++i) m_keys.Add(all[i]);
  return true;
}

void CIniIndex::Clear() {
  m_sections.Clear();
  m_keys.Clear();
}

}  // namespace CBase
