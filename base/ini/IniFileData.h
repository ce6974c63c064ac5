// The content of an INI document: sections of keys with text values, and the
// number of bytes the document's text takes when written.
//
// Names are case-sensitive and ordered by their bytes as C texts (unsigned,
// up to the first NUL), so iteration visits sections, and keys within a
// section, in ascending byte order. Names and values are stored as given;
// nothing here trims or folds case. Sections are never removed one by one,
// only all together by Clear.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "base/text/Utf8String.h"

namespace CBase {

// Byte order of names as C texts. It also compares a stored name with a bare
// C text, so the parser and the setters find a name without building a
// string for it first; all three forms use the same strcmp so they agree.
struct SIniNameLess {
  using is_transparent = void;
  bool operator()(const CUtf8String& a, const CUtf8String& b) const {
    return std::strcmp(a.GetText(), b.GetText()) < 0;
  }
  bool operator()(const CUtf8String& a, const char* b) const { return std::strcmp(a.GetText(), b) < 0; }
  bool operator()(const char* a, const CUtf8String& b) const { return std::strcmp(a, b.GetText()) < 0; }
};

// Key name to value.
using CIniKeyMap = std::map<CUtf8String, CUtf8String, SIniNameLess>;
// Section name to its keys.
using CIniSectionMap = std::map<CUtf8String, CIniKeyMap, SIniNameLess>;

class CIniFileData {
public:
  const CIniSectionMap& GetSections() const { return m_sections; }

  // Bytes that Write needs for the content: exact when every section holds a
  // key; sections without keys are counted but not written, so it is then
  // larger than the text. 0 for an empty document.
  int32_t GetTextLength() const { return m_textLength; }

  // The section of exactly this name (not null), added with no keys when absent.
  CIniKeyMap& GetOrAddSection(const char* name);

  // Adds the key to the section (one of this document's) with a copy of the
  // value, or replaces the existing key's value. key and value must not be null.
  void SetValue(CIniKeyMap& section, const char* key, const char* value);

  // The stored value, or null when section or key is null or absent.
  const CUtf8String* FindValue(const char* section, const char* key) const;

  // Removes every section; the text length becomes 0.
  void Clear();

private:
  CIniSectionMap m_sections;
  int32_t m_textLength = 0;
};

}  // namespace CBase
