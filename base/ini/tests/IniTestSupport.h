// Helpers shared by the INI tests: documents and stream contents as standard
// strings, so whole results compare in one assertion and print readably.
#pragma once

#include <cstdint>
#include <map>
#include <string>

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

}  // namespace IniTest
