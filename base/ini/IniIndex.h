// CIniIndex: the hash index of an INI document, beside its ordered maps, so
// that a lookup costs a few probes instead of a walk down two trees whose
// names lie all over the document's text.
//
// Names match exactly, byte for byte (no case folding), as in the maps. The
// index points at the maps' nodes and owns nothing of them; the document adds
// every section and key to both, and never removes one but by Clear.
//
// A small document's index lives inside the object; a larger one's tables
// come from MemAlloc and are freed by Clear and the destructor. Reserve
// raises CException "Out of memory!" when a table cannot grow, with the index
// unchanged; the Add that follows it cannot fail.
#pragma once

#include <cstdint>

#include "base/ini/IniMaps.h"

namespace CBase {

// Open addressing with linear probing over a table of TSlot (a record with a
// 32-bit hash and an IsUsed()), at most three quarters full. A hash's first
// probe is its place in the table's range (hash * capacity / 2^32), so any
// capacity serves and slots are visited in the order of their hashes' high
// bits. The first kInline slots are kept in the object.
template <typename TSlot, uint32_t kInline>
class CIniSlotTable {
public:
  CIniSlotTable() { Reset(); }
  ~CIniSlotTable() { FreeSlots(); }
  CIniSlotTable(const CIniSlotTable&) = delete;
  CIniSlotTable& operator=(const CIniSlotTable&) = delete;

  // Room for one more slot.
  void Reserve() {
    if ((static_cast<uint64_t>(m_count) + 1) * 4 > static_cast<uint64_t>(m_capacity) * 3) Grow();
  }
  // After Reserve.
  void Add(const TSlot& slot) {
    Place(m_slots, m_capacity, slot);
    ++m_count;
  }
  // The used slot of this hash for which matches(slot) holds, or null.
  template <typename TMatch>
  const TSlot* Find(uint32_t hash, const TMatch& matches) const {
    for (uint32_t i = Home(hash, m_capacity);; i = Next(i, m_capacity)) {
      const TSlot& slot = m_slots[i];
      if (!slot.IsUsed()) return nullptr;
      if (slot.hash == hash && matches(slot)) return &slot;
    }
  }
  // Empty again, back in the object.
  void Clear() {
    FreeSlots();
    Reset();
  }
  // Empty, with room for count Adds without growth (and a third more). False,
  // and empty in the object, when the table cannot be had.
  bool ClearFor(uint32_t count);

private:
  static uint32_t Home(uint32_t hash, uint32_t capacity) {
    return static_cast<uint32_t>((static_cast<uint64_t>(hash) * capacity) >> 32);
  }
  static uint32_t Next(uint32_t i, uint32_t capacity) { return i + 1 == capacity ? 0 : i + 1; }
  static void Place(TSlot* slots, uint32_t capacity, const TSlot& slot) {
    uint32_t i = Home(slot.hash, capacity);
    while (slots[i].IsUsed()) i = Next(i, capacity);
    slots[i] = slot;
  }
  void Reset();
  // Moves the slots to a new table of the given capacity; raises.
  void Grow();
  // A table of capacity free slots from MemAlloc, or null.
  static TSlot* NewSlots(uint32_t capacity);
  void FreeSlots();

  TSlot m_inline[kInline];
  TSlot* m_slots = m_inline;
  uint32_t m_capacity = kInline;
  uint32_t m_count = 0;
};

class CIniIndex {
public:
  // The section of this exact name, or null; length is the name's.
  CIniKeyMap* FindSection(const char* name, uint32_t length) const;
  // The entry of this exact key name in the section, or null. The index
  // refers to the maps' nodes without owning them, hence not const.
  CIniKeyMap::value_type* FindKey(const CIniKeyMap& section, const char* key, uint32_t length) const;

  void ReserveSection() { m_sections.Reserve(); }
  void ReserveKey() { m_keys.Reserve(); }
  // A section or key that the maps have just been given; after the Reserve.
  void AddSection(CIniSectionMap::value_type& section);
  void AddKey(const CIniKeyMap& section, CIniKeyMap::value_type& entry);

  // Indexes every key of the sections (keyCount in all) anew, in one table
  // of the right size: a parse adds its keys to the maps alone and indexes
  // them here at its end, in the order of their places in the table, so that
  // a large table is written front to back rather than at random. False, with
  // no key indexed, when the table cannot be had; nothing is raised.
  bool IndexKeys(CIniSectionMap& sections, uint32_t keyCount);

  void Clear();

private:
  struct SSectionSlot {
    uint32_t hash;
    uint32_t length;
    const char* name;
    CIniKeyMap* keys;  // null: the slot is free
    bool IsUsed() const { return keys != nullptr; }
  };
  // In a 32-bit process the section's address is part of the hash in a way
  // that two sections never give one name the same hash (see KeyHash), so a
  // slot whose hash and name match is the section's: it need not name the
  // section. A 64-bit address does not fit the hash whole; there the slot
  // names its section too.
  struct SKeySlot {
    uint32_t hash;
    CIniKeyMap::value_type* entry;  // null: the slot is free
#if UINTPTR_MAX > 0xFFFFFFFFu
    const CIniKeyMap* section;
#endif
    bool IsUsed() const { return entry != nullptr; }
  };
  static SKeySlot MakeKeySlot(const CIniKeyMap& section, CIniKeyMap::value_type& entry);

  // Keys of an edition file and their sections fit the slots in the object.
  CIniSlotTable<SSectionSlot, 8> m_sections;
  CIniSlotTable<SKeySlot, 32> m_keys;
};

}  // namespace CBase
