// CHashKey and the open-addressing tables over it: CHashSet (keys only) and
// CHashMap (keys to a fixed-size, trivially copyable value).
//
// Rules a caller must know:
// - A key is a hash and a pointer to a terminated text; the tables never own
//   or copy the text, so it has to outlive the table (intern it in the
//   CStringPool). Keys are equal when hashes and texts (strcmp) are equal.
// - Tables hold a power-of-two number of slots, at least 16, with linear
//   probing. Fewer than 75 % of the slots are ever taken: the insertion that
//   would reach that doubles the table. Nothing is ever removed except by
//   Clear, which keeps the capacity.
// - Keys, values and used flags live in one malloc block owned by the table.
//   When it cannot be had, CException "Out of memory!" is raised and the table
//   is left as it was.
// - A slot number or a pointer into a table is valid until the next
//   insertion of a new key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace CBase {

struct CHashKey {
  uint32_t hash;
  const char* text;  // not owned

  // HashText (text) as the hash.
  static CHashKey Make(const char* text);
};

bool operator==(const CHashKey& a, const CHashKey& b);

// Byte-wise equality of two terminated texts, inline for the probes.
inline bool SameText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

// The untyped table behind CHashSet and CHashMap: values are valueSize raw
// bytes per slot (none for a set).
class CHashTableCore {
 public:
  CHashTableCore(uint32_t valueSize, uint32_t minimumCapacity);
  ~CHashTableCore();
  CHashTableCore(const CHashTableCore&) = delete;
  CHashTableCore& operator=(const CHashTableCore&) = delete;

  // The slot holding the key, or the free slot where it would go.
  uint32_t FindSlot(const CHashKey& key) const {
    const char* const text = key.text != nullptr ? key.text : "";
    return FindSlotWhere(key.hash, [this, text](uint32_t slot) {
      const char* const stored = m_keys[slot].text;
      return SameText(stored != nullptr ? stored : "", text);
    });
  }
  // FindSlot with the caller's test of equal texts: same (slot) is asked of
  // occupied slots whose key has the hash, and says whether it holds the key
  // sought. A caller that knows more of its keys than their texts (their
  // lengths, say) can compare faster than byte by byte.
  template <typename TSame>
  uint32_t FindSlotWhere(uint32_t hash, TSame same) const {
    const uint32_t mask = m_capacity - 1;
    // A quarter of the slots always stays free, so the probe ends.
    for (uint32_t slot = hash;; ++slot) {
      slot &= mask;
      if (m_used[slot] == 0) return slot;
      if (m_keys[slot].hash == hash && same(slot)) return slot;
    }
  }
  // The slot of the key after the insertion. A key already present keeps its
  // stored key; its value is overwritten when value is not null.
  uint32_t Insert(const CHashKey& key, const void* value);
  void Clear();

  uint32_t GetCapacity() const { return m_capacity; }
  // New keys that still fit before the table doubles.
  int32_t GetBudget() const { return m_budget; }
  uint32_t GetCount() const { return m_capacity - m_capacity / 4 - static_cast<uint32_t>(m_budget); }
  bool IsUsed(uint32_t slot) const { return m_used[slot] != 0; }
  const CHashKey& GetKey(uint32_t slot) const { return m_keys[slot]; }
  void* GetValue(uint32_t slot) { return m_values + static_cast<size_t>(slot) * m_valueSize; }
  const void* GetValue(uint32_t slot) const { return m_values + static_cast<size_t>(slot) * m_valueSize; }

 private:
  // Takes a block for capacity slots, all free; raises when there is none.
  void Allocate(uint32_t capacity);
  void Place(uint32_t slot, const CHashKey& key, const void* value);
  // Moves every key into a table of twice the capacity and returns the old
  // block, which the caller frees.
  void* Grow();

  int32_t m_budget = 0;
  uint32_t m_capacity = 0;
  uint8_t* m_used = nullptr;
  CHashKey* m_keys = nullptr;  // the start of the owned block
  uint8_t* m_values = nullptr;
  uint32_t m_valueSize;
};

// What the set and the map share: the slots, the keys and the growth figures.
class CHashTableBase {
 public:
  uint32_t FindSlot(const CHashKey& key) const { return m_table.FindSlot(key); }
  void Clear() { m_table.Clear(); }

  uint32_t GetCapacity() const { return m_table.GetCapacity(); }
  int32_t GetBudget() const { return m_table.GetBudget(); }
  uint32_t GetCount() const { return m_table.GetCount(); }
  bool IsUsed(uint32_t slot) const { return m_table.IsUsed(slot); }
  const CHashKey& GetKey(uint32_t slot) const { return m_table.GetKey(slot); }

 protected:
  CHashTableBase(uint32_t valueSize, uint32_t minimumCapacity) : m_table(valueSize, minimumCapacity) {}
  ~CHashTableBase() = default;

  CHashTableCore m_table;
};

class CHashSet : public CHashTableBase {
 public:
  explicit CHashSet(uint32_t minimumCapacity = 16) : CHashTableBase(0, minimumCapacity) {}

  // The stored key equal to the given one, or null.
  const CHashKey* Find(const CHashKey& key) const {
    const uint32_t slot = m_table.FindSlot(key);
    return m_table.IsUsed(slot) ? &m_table.GetKey(slot) : nullptr;
  }
  // The stored key: the one already there, or the given one.
  const CHashKey& Insert(const CHashKey& key) { return m_table.GetKey(m_table.Insert(key, nullptr)); }
};

template <typename TValue>
class CHashMap : public CHashTableBase {
  static_assert(std::is_trivially_copyable<TValue>::value, "values are moved as raw bytes");

 public:
  explicit CHashMap(uint32_t minimumCapacity = 16) : CHashTableBase(sizeof(TValue), minimumCapacity) {}

  // The value of the key, or null.
  TValue* Find(const CHashKey& key) {
    const uint32_t slot = m_table.FindSlot(key);
    return m_table.IsUsed(slot) ? GetValue(slot) : nullptr;
  }
  const TValue* Find(const CHashKey& key) const {
    const uint32_t slot = m_table.FindSlot(key);
    return m_table.IsUsed(slot) ? GetValue(slot) : nullptr;
  }
  // The value in the slot that FindSlotWhere (hash, same) finds, or null;
  // same (stored key text, value) tells the key sought.
  template <typename TSame>
  TValue* FindWhere(uint32_t hash, TSame same) {
    return const_cast<TValue*>(static_cast<const CHashMap*>(this)->FindWhere(hash, same));
  }
  template <typename TSame>
  const TValue* FindWhere(uint32_t hash, TSame same) const {
    const uint32_t slot = m_table.FindSlotWhere(
        hash, [this, &same](uint32_t at) { return same(m_table.GetKey(at).text, *GetValue(at)); });
    return m_table.IsUsed(slot) ? GetValue(slot) : nullptr;
  }
  // Stores the value under the key (overwriting the value of a present key,
  // whose stored key stays) and returns the stored value.
  TValue& Insert(const CHashKey& key, const TValue& value) { return *GetValue(m_table.Insert(key, &value)); }

  TValue* GetValue(uint32_t slot) { return static_cast<TValue*>(m_table.GetValue(slot)); }
  const TValue* GetValue(uint32_t slot) const { return static_cast<const TValue*>(m_table.GetValue(slot)); }
};

}  // namespace CBase
