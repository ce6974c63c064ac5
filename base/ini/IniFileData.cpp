#include "base/ini/IniFileData.h"

#include <tuple>
#include <utility>

namespace CBase {

namespace {

// "[" and "]" and a line break; every section but the first also has the
// empty line in front of it.
constexpr int32_t kFirstSectionFrame = 4;
constexpr int32_t kLaterSectionFrame = 6;
// " = " and a line break.
constexpr int32_t kKeyFrame = 5;

int32_t LengthOf(const CUtf8String& text) { return static_cast<int32_t>(text.GetLength()); }

}  // namespace

CIniKeyMap& CIniFileData::GetOrAddSection(const char* name) {
  auto it = m_sections.lower_bound(name);
  if (it != m_sections.end() && !m_sections.key_comp()(name, it->first)) return it->second;

  const int32_t frame = m_sections.empty() ? kFirstSectionFrame : kLaterSectionFrame;
  it = m_sections.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple());
  // Counted from the stored name, which is what Write copies out.
  m_textLength += LengthOf(it->first) + frame;
  return it->second;
}

void CIniFileData::SetValue(CIniKeyMap& section, const char* key, const char* value) {
  auto it = section.lower_bound(key);
  if (it != section.end() && !section.key_comp()(key, it->first)) {
    const int32_t oldLength = LengthOf(it->second);
    it->second = value;
    m_textLength += LengthOf(it->second) - oldLength;
    return;
  }
  it = section.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(value));
  m_textLength += LengthOf(it->first) + LengthOf(it->second) + kKeyFrame;
}

const CUtf8String* CIniFileData::FindValue(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  const auto sectionIt = m_sections.find(section);
  if (sectionIt == m_sections.end()) return nullptr;
  const auto keyIt = sectionIt->second.find(key);
  if (keyIt == sectionIt->second.end()) return nullptr;
  return &keyIt->second;
}

void CIniFileData::Clear() {
  m_sections.clear();
  m_textLength = 0;
}

}  // namespace CBase
