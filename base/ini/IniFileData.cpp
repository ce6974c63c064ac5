#include "base/ini/IniFileData.h"

#include <cstring>
#include <iterator>
#include <tuple>

namespace CBase {

namespace {

// "[" and "]" and a line break; every section but the first also has the
// empty line in front of it.
constexpr int32_t kFirstSectionFrame = 4;
constexpr int32_t kLaterSectionFrame = 6;
// " = " and a line break.
constexpr int32_t kKeyFrame = 5;

int32_t LengthOf(const CIniText& text) { return static_cast<int32_t>(text.GetLength()); }

// Where name belongs in the map: the existing entry, or the hint to insert
// at. Parsed files mostly list names in ascending order, so the end is tried
// before a search.
template <typename TMap>
typename TMap::iterator Place(TMap& map, const CIniText& name, bool& found) {
  const SIniNameLess less;
  if (map.empty() || less(std::prev(map.end())->first, name)) {
    found = false;
    return map.end();
  }
  const auto it = map.lower_bound(name);
  found = it != map.end() && !less(name, it->first);
  return it;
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
  bool found = false;
  const auto it = Place(m_sections, view, found);
  if (found) return it->second;
  return GetOrAddSectionInPlace(Copy(view.GetText(), view.GetLength()));
}

CIniKeyMap& CIniFileData::GetOrAddSectionInPlace(const CIniText& name) {
  bool found = false;
  auto it = Place(m_sections, name, found);
  if (found) return it->second;

  const int32_t frame = m_sections.empty() ? kFirstSectionFrame : kLaterSectionFrame;
  it = m_sections.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(name),
                               std::forward_as_tuple(SIniNameLess(), CIniKeyMap::allocator_type(m_arena)));
  m_textLength += LengthOf(name) + frame;
  return it->second;
}

void CIniFileData::SetValue(CIniKeyMap& section, const char* key, const char* value) {
  const CIniText keyView = CIniText::Of(key);
  const uint32_t valueLength = static_cast<uint32_t>(std::strlen(value));
  bool found = false;
  const auto it = Place(section, keyView, found);
  if (found) {
    const int32_t oldLength = LengthOf(it->second);
    Replace(it->second, value, valueLength);
    m_textLength += LengthOf(it->second) - oldLength;
    return;
  }
  // The value first: when the key's copy then fails, nothing has been added.
  const CIniText storedValue = Copy(value, valueLength);
  const CIniText storedKey = Copy(keyView.GetText(), keyView.GetLength());
  section.emplace_hint(it, storedKey, storedValue);
  m_textLength += LengthOf(storedKey) + LengthOf(storedValue) + kKeyFrame;
}

void CIniFileData::SetValueInPlace(CIniKeyMap& section, const CIniText& key, const CIniText& value) {
  bool found = false;
  const auto it = Place(section, key, found);
  if (found) {
    m_textLength += LengthOf(value) - LengthOf(it->second);
    it->second = value;
    return;
  }
  section.emplace_hint(it, key, value);
  m_textLength += LengthOf(key) + LengthOf(value) + kKeyFrame;
}

const CIniText* CIniFileData::FindValue(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  const auto sectionIt = m_sections.find(CIniText::Of(section));
  if (sectionIt == m_sections.end()) return nullptr;
  const auto keyIt = sectionIt->second.find(CIniText::Of(key));
  if (keyIt == sectionIt->second.end()) return nullptr;
  return &keyIt->second;
}

void CIniFileData::Clear() {
  m_sections.clear();
  m_arena.Release();
  m_textLength = 0;
}

}  // namespace CBase
