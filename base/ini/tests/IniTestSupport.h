// Helpers shared by the INI tests: documents and stream contents as standard
// strings, so whole results compare in one assertion and print readably.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"
#include "base/io/tests/IoTestSupport.h"

namespace IniTest {

// A document as plain strings: section name to key name to raw value.
using Doc = std::map<std::string, std::map<std::string, std::string>>;

inline std::string Text(const CBase::CUtf8String& s) { return std::string(s.GetText(), s.GetLength()); }
inline std::string Text(const CBase::CIniText& s) { return std::string(s.GetText(), s.GetLength()); }

inline Doc ToDoc(const CBase::CIniFile& ini) {
  Doc doc;
  for (const auto& section : ini.GetData().GetSections()) {
    auto& keys = doc[Text(section.first)];
    for (const auto& key : section.second) keys[Text(key.first)] = Text(key.second);
  }
  return doc;
}

using IoTest::Content;

// Writes the bytes into the stream and rewinds it, as callers hand a stream over.
inline void Fill(CBase::CMemoryStream& stream, const std::string& bytes) {
  stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.SetPosition(0);
}

inline void ParseText(CBase::CIniFile& ini, const std::string& bytes) {
  CBase::CMemoryStream stream;
  Fill(stream, bytes);
  ini.Parse(stream);
}

inline Doc ParseToDoc(const std::string& bytes) {
  CBase::CIniFile ini;
  ParseText(ini, bytes);
  return ToDoc(ini);
}

inline std::string WriteText(const CBase::CIniFile& ini) {
  CBase::CMemoryStream stream;
  ini.Write(stream);
  return Content(stream);
}

// The value as GetString gives it: without leading and trailing spaces.
inline std::string TrimSpaces(const std::string& value) {
  const size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// Empty when the document's lookups agree with doc: every key found, by
// HasValue and both GetStrings, with its trimmed value, and the names beside
// it (the other case of its first byte, a byte more or less, a section name
// a byte longer or shorter) found exactly when doc holds them. Otherwise the
// first disagreement.
inline std::string LookupMismatch(const CBase::CIniFile& ini, const Doc& doc) {
  auto holds = [&](const std::string& section, const std::string& key) {
    const auto s = doc.find(section);
    return s != doc.end() && s->second.count(key) != 0;
  };
  const CBase::CUtf8String fallback("no such key");
  for (const auto& section : doc) {
    for (const auto& key : section.second) {
      const std::string& s = section.first;
      const std::string& k = key.first;
      const std::string where = "[" + s + "] " + k;
      if (!ini.HasValue(s.c_str(), k.c_str())) return "HasValue misses " + where;
      const std::string value = TrimSpaces(key.second);
      if (Text(ini.GetString(s.c_str(), k.c_str())) != value ||
          Text(ini.GetString(s.c_str(), k.c_str(), fallback)) != value)
        return "GetString gives another value for " + where;
      std::string otherCase = k;
      if (!otherCase.empty()) otherCase[0] = static_cast<char>(otherCase[0] ^ 0x20);
      const std::pair<std::string, std::string> beside[] = {{s, otherCase},
                                                            {s, k + "0"},
                                                            {s, k.empty() ? k : k.substr(1)},
                                                            {s + "0", k},
                                                            {s.empty() ? s : s.substr(1), k}};
      for (const auto& b : beside) {
        if (ini.HasValue(b.first.c_str(), b.second.c_str()) != holds(b.first, b.second))
          return "HasValue answers wrongly for [" + b.first + "] " + b.second;
      }
    }
  }
  return std::string();
}

}  // namespace IniTest
