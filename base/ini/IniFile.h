// An INI document in memory: named sections of named keys with text values,
// filled from text by Parse, read and changed by typed getters and setters,
// turned back into text by Write.
//
// Section and key names are case-sensitive byte strings. Neither comments nor
// the order of the parsed text are kept: Write gives a canonical text with
// sections and keys sorted by their bytes. Nothing fails: absent data (and a
// null section or key) is answered by the default, false or the empty string;
// setters given a null name do nothing. Exhausted memory raises CException
// "Out of memory!".
#pragma once

#include <memory>

#include "base/ini/IniFileData.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CMemoryStream;

class CIniFile {
public:
  CIniFile();
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Replaces the whole content by the document that the stream's text
  // defines. The text is the stream's whole content, from its first byte,
  // whatever its position: bytes as they are, or UTF-16 LE after a leading
  // FF FE mark, which is read as UTF-8 (an unpaired surrogate becomes
  // U+FFFD; an odd last byte is a last unit with a high byte of 0). The
  // stream's bytes are not changed; its position is left at its end. Text
  // that fits no rule is passed over; only exhausted memory raises.
  void Parse(CMemoryStream& stream);

  // Replaces the stream's content by the document's canonical text, from its
  // first byte (no mark, no terminator); sections without keys are left out.
  // The stream's position stays unless it would lie beyond the new end.
  void Write(CMemoryStream& stream) const;

  // Removes every section; the text length becomes 0.
  void Clear();

  // True when the section exists and holds the key (whatever its value).
  bool HasValue(const char* section, const char* key) const;
  // atoi of the stored value as it is (leading white space skipped, 0 for
  // text that is no number); the default only when the key is absent.
  int GetInt(const char* section, const char* key, int defaultValue) const;
  // atof of the stored value, narrowed to float; the default only when absent.
  float GetFloat(const char* section, const char* key, float defaultValue) const;
  // The stored value without leading and trailing spaces (0x20 only); the
  // empty string when absent.
  CUtf8String GetString(const char* section, const char* key) const;
  // As above when the key is present, even with an empty value; otherwise an
  // untrimmed copy of the default.
  CUtf8String GetString(const char* section, const char* key, const CUtf8String& defaultValue) const;

  // The value's decimal text.
  void SetInt(const char* section, const char* key, int value);
  // The value with six decimals ("%f").
  void SetFloat(const char* section, const char* key, float value);
  // A copy of the value; nothing when value is null.
  void SetString(const char* section, const char* key, const char* value);

  // The content, for callers that walk it; valid while the document lives.
  const CIniFileData& GetData() const { return *m_data; }

private:
  std::unique_ptr<CIniFileData> m_data;
};

}  // namespace CBase
