// The content of an INI document: sections of keys with text values, and the
// number of bytes the document's text takes when written.
//
// Names are case-sensitive and ordered by their bytes as C texts (unsigned,
// up to the first NUL), so iteration visits sections, and keys within a
// section, in ascending byte order. Names and values are stored as given (as
// C texts: a value ends at its first NUL); nothing here trims or folds case.
// Sections are never removed one by one, only all together by Clear.
//
// Every byte of the content (names, values, map nodes, the parsed text) lives
// in the document's arena, so a key costs no allocation of its own; a value
// that is set again reuses its bytes when the new text fits. Lookups go
// through a hash index of every section and key (base/ini/IniIndex.h), whose
// tables are the only other memory a large document takes. Running out of
// memory raises CException "Out of memory!" and adds nothing.
#pragma once

#include <cstdint>

#include "base/ini/IniArena.h"
#include "base/ini/IniIndex.h"
#include "base/ini/IniMaps.h"
#include "base/ini/IniText.h"

namespace CBase {

class CIniFileData {
public:
  CIniFileData();
  CIniFileData(const CIniFileData&) = delete;
  CIniFileData& operator=(const CIniFileData&) = delete;

  const CIniSectionMap& GetSections() const { return m_sections; }

  // Bytes that Write needs for the content: exact when every section holds a
  // key; sections without keys are counted but not written, so it is then
  // larger than the text. 0 for an empty document.
  int32_t GetTextLength() const { return m_textLength; }

  // The section of exactly this name (not null), added with no keys and a
  // copy of the name when absent.
  CIniKeyMap& GetOrAddSection(const char* name);

  // Adds the key to the section (one of this document's) with a copy of the
  // value, or replaces the existing key's value. key and value must not be null.
  void SetValue(CIniKeyMap& section, const char* key, const char* value);

  // The stored value, or null when section or key is null or absent.
  const CIniText* FindValue(const char* section, const char* key) const;

  // Removes every section and gives the arena back; the text length becomes 0.
  void Clear();

  // For the parser, which cuts names and values out of a text of its own:
  // writable room for size bytes that lives as long as the content.
  char* AllocateText(uint32_t size);
  // As above, with texts that already lie in room from AllocateText; they
  // are kept as they are, not copied.
  CIniKeyMap& GetOrAddSectionInPlace(const CIniText& name);
  void SetValueInPlace(CIniKeyMap& section, const CIniText& key, const CIniText& value);
  // Keys go to the maps alone from here, and are found there, until
  // IndexKeys indexes them all in one go. A document whose index cannot be
  // had (its memory is short) keeps finding its keys in the maps: slower,
  // never wrong.
  void DeferKeyIndex();
  void IndexKeys();

private:
  // The key's entry in the section, from the index or, while keys are not
  // indexed, from the map; null when absent.
  CIniKeyMap::value_type* FindEntry(CIniKeyMap& section, const CIniText& key) const;
  // A section or key that is not there yet, added to the map and the index.
  CIniKeyMap& AddSection(const CIniText& name);
  void AddKey(CIniKeyMap& section, const CIniText& key, const CIniText& value);
  // A copy of the text in the arena.
  CIniText Copy(const char* text, uint32_t length);
  void Replace(CIniText& stored, const char* text, uint32_t length);

  // Declared first: the maps' nodes live in it, so it goes last.
  CIniArena m_arena;
  CIniSectionMap m_sections;
  CIniIndex m_index;
  // Whether the index holds every key; sections it always holds.
  bool m_keysIndexed = true;
  int32_t m_textLength = 0;
};

}  // namespace CBase
