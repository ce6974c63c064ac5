#include "base/ini/IniFileData.h"

#include <cstring>
#include <iterator>
#include <tuple>

#include "base/text/TextLength.h"

namespace CBase {

namespace {

// "[" and "]" and a line break; every section but the first also has the
// empty line in front of it.
constexpr int32_t kFirstSectionFrame = 4;
constexpr int32_t kLaterSectionFrame = 6;
// " = " and a line break.
constexpr int32_t kKeyFrame = 5;

int32_t LengthOf(const CIniText& text) { return static_cast<int32_t>(text.GetLength()); }

// Where a name that the map lacks is to be inserted. Parsed files mostly list
// names in ascending order, so the end is tried before a search.
template <typename TMap>
typename TMap::iterator InsertHint(TMap& map, const CIniText& name) {
  if (map.empty() || SIniNameLess()(std::prev(map.end())->first, name)) return map.end();
  return map.lower_bound(name);
}

}  // namespace

CIniFileData::CIniFileData() : m_sections(SIniNameLess(), CIniSectionMap::allocator_type(m_arena)) {}

char* CIniFileData::AllocateText(uint32_t size) { return static_cast<char*>(m_arena.Allocate(size, 1)); }

CIniText CIniFileData::Copy(const char* text, uint32_t length) {
  char* room = AllocateText(length + 1);
  std::memcpy(room, text, length);
  room[length] = '\0';
  return CIniText(room, length, length + 1);
}

void CIniFileData::Replace(CIniText& stored, const char* text, uint32_t length) {
  if (length < stored.GetCapacity()) {
    // memmove: the new text may be a part of the old one.
    std::memmove(stored.GetWritableText(), text, length);
    stored.GetWritableText()[length] = '\0';
    stored = CIniText(stored.GetWritableText(), length, stored.GetCapacity());
    return;
  }
  // Twice the room, so that a value set again and again as it grows costs
  // the arena no more than a few times its final length.
  const uint32_t capacity = length + 1 > 2 * stored.GetCapacity() ? length + 1 : 2 * stored.GetCapacity();
  char* room = AllocateText(capacity);
  std::memcpy(room, text, length);
  room[length] = '\0';
  stored = CIniText(room, length, capacity);
}

CIniKeyMap& CIniFileData::GetOrAddSection(const char* name) {
  const CIniText view = CIniText::Of(name);
  if (CIniKeyMap* keys = m_index.FindSection(view.GetText(), view.GetLength())) return *keys;
  return AddSection(Copy(view.GetText(), view.GetLength()));
}

CIniKeyMap& CIniFileData::GetOrAddSectionInPlace(const CIniText& name) {
  if (CIniKeyMap* keys = m_index.FindSection(name.GetText(), name.GetLength())) return *keys;
  return AddSection(name);
}

CIniKeyMap& CIniFileData::AddSection(const CIniText& name) {
  m_index.ReserveSection();
  const int32_t frame = m_sections.empty() ? kFirstSectionFrame : kLaterSectionFrame;
  const auto it = m_sections.emplace_hint(InsertHint(m_sections, name), std::piecewise_construct,
                                          std::forward_as_tuple(name),
                                          std::forward_as_tuple(SIniNameLess(), CIniKeyMap::allocator_type(m_arena)));
  m_index.AddSection(*it);
  m_textLength += LengthOf(name) + frame;
  return it->second;
}

void CIniFileData::SetValue(CIniKeyMap& section, const char* key, const char* value) {
  const CIniText keyView = CIniText::Of(key);
  const uint32_t valueLength = TextLength(value);
  if (CIniKeyMap::value_type* entry = FindEntry(section, keyView)) {
    const int32_t oldLength = LengthOf(entry->second);
    Replace(entry->second, value, valueLength);
    m_textLength += LengthOf(entry->second) - oldLength;
    return;
  }
  // The value first: when the key's copy then fails, nothing has been added.
  const CIniText storedValue = Copy(value, valueLength);
  AddKey(section, Copy(keyView.GetText(), keyView.GetLength()), storedValue);
}

void CIniFileData::SetValueInPlace(CIniKeyMap& section, const CIniText& key, const CIniText& value) {
  if (CIniKeyMap::value_type* entry = FindEntry(section, key)) {
    m_textLength += LengthOf(value) - LengthOf(entry->second);
    entry->second = value;
    return;
  }
  AddKey(section, key, value);
}

CIniKeyMap::value_type* CIniFileData::FindEntry(CIniKeyMap& section, const CIniText& key) const {
  if (m_keysIndexed) return m_index.FindKey(section, key.GetText(), key.GetLength());
  // Parsed keys mostly come in ascending order: a key after the last one is new.
  if (section.empty() || SIniNameLess()(std::prev(section.end())->first, key)) return nullptr;
  const auto it = section.find(key);
  return it != section.end() ? &*it : nullptr;
}

void CIniFileData::AddKey(CIniKeyMap& section, const CIniText& key, const CIniText& value) {
  if (m_keysIndexed) m_index.ReserveKey();
  const auto it = section.emplace_hint(InsertHint(section, key), key, value);
  if (m_keysIndexed) m_index.AddKey(section, *it);
  m_textLength += LengthOf(key) + LengthOf(value) + kKeyFrame;
}

const CIniText* CIniFileData::FindValue(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  CIniKeyMap* keys = m_index.FindSection(section, TextLength(section));
  if (keys == nullptr) return nullptr;
  const CIniKeyMap::value_type* entry = FindEntry(*keys, CIniText::Of(key));
  return entry != nullptr ? &entry->second : nullptr;
}

void CIniFileData::DeferKeyIndex() { m_keysIndexed = false; }

void CIniFileData::IndexKeys() {
  if (m_keysIndexed) return;
  uint32_t keyCount = 0;
  for (const auto& section : m_sections) keyCount += static_cast<uint32_t>(section.second.size());
  m_keysIndexed = m_index.IndexKeys(m_sections, keyCount);
}

void CIniFileData::Clear() {
  m_sections.clear();
  m_index.Clear();
  m_keysIndexed = true;
  m_arena.Release();
  m_textLength = 0;
}

}  // namespace CBase
