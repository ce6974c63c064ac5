// A slow, plain model of the INI rules, for differential tests: the document
// that a text defines and the canonical text of a document, on standard
// strings. Written from the rules, not from the parser: one forward scan,
// character by character, with no cuts in place and no cached searches.
//
// The open choices follow the library: a CR alone ends a line like CR LF, and
// a key name that no '=' follows is dropped and the scan goes on with the
// next line. Names and values are C texts in the document, so a NUL byte in
// the text ends the name or value it falls into.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace IniModel {

using Doc = std::map<std::string, std::map<std::string, std::string>>;

inline bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// UTF-8 of one code point.
inline void AppendUtf8(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The bytes the rules scan: after a UTF-16 LE mark the UTF-8 form of the
// units (an unpaired surrogate as U+FFFD, a last odd byte as the unit of that
// low byte and a high byte of 0), else the bytes as they are.
inline std::string WorkingText(const std::string& bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::vector<uint32_t> units;
  for (size_t i = 2; i < bytes.size(); i += 2) {
    const uint32_t low = static_cast<unsigned char>(bytes[i]);
    const uint32_t high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    units.push_back(low | high << 8);
  }
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(text, 0xFFFD);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

inline std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// The start of the line after position from, or npos when no line break follows.
inline size_t NextLine(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
  }
  return std::string::npos;
}

inline Doc Parse(const std::string& bytes) {
  const std::string text = WorkingText(bytes);
  Doc doc;
  std::map<std::string, std::string>* section = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '[') {
      const size_t close = text.find(']', pos + 1);
      if (close == std::string::npos) break;
      section = &doc[UpToNul(text.substr(pos + 1, close - pos - 1))];
      pos = close + 1;
    } else if (c == ';') {
      pos = NextLine(text, pos);
    } else if (section != nullptr && IsNameChar(c)) {
      size_t nameEnd = pos;
      while (nameEnd < text.size() && IsNameChar(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
      if (nameEnd == text.size()) break;
      const size_t equals = text.find('=', nameEnd);
      if (equals == std::string::npos) {
        pos = NextLine(text, nameEnd);
        continue;
      }
      size_t valueEnd = equals + 1;
      while (valueEnd < text.size() && text[valueEnd] != '\r' && text[valueEnd] != '\n' && text[valueEnd] != ';')
        ++valueEnd;
      (*section)[text.substr(pos, nameEnd - pos)] = UpToNul(text.substr(equals + 1, valueEnd - equals - 1));
      pos = valueEnd < text.size() ? NextLine(text, valueEnd) : std::string::npos;
    } else {
      ++pos;
    }
  }
  return doc;
}

// Sections with keys in byte order, "k = v" lines, CR LF, an empty line after
// each written section while fewer have been written than the document holds.
inline std::string Write(const Doc& doc) {
  std::string text;
  size_t written = 0;
  for (const auto& section : doc) {
    if (section.second.empty()) continue;
    text += "[" + section.first + "]\r\n";
    for (const auto& key : section.second) text += key.first + " = " + key.second + "\r\n";
    if (++written < doc.size()) text += "\r\n";
  }
  return text;
}

// The text length the document counts: every section, every key.
inline int64_t TextLength(const Doc& doc) {
  int64_t length = 0;
  bool first = true;
  for (const auto& section : doc) {
    length += static_cast<int64_t>(section.first.size()) + (first ? 4 : 6);
    first = false;
    for (const auto& key : section.second) length += static_cast<int64_t>(key.first.size() + key.second.size()) + 5;
  }
  return length;
}

}  // namespace IniModel
