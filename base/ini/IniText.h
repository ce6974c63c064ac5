// CIniText: a name or a value of an INI document, kept in the document's
// arena (base/ini/IniArena.h). It refers to those bytes and owns nothing; it
// stays valid as long as the document holds it, until Clear or the next
// Parse.
//
// The text is always terminated and holds no NUL byte inside its length, so
// it is a C text as it stands. SIniNameLess orders texts by their unsigned
// bytes, shorter first on a common start: the order of strcmp.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/text/TextLength.h"

namespace CBase {

class CIniText {
public:
  // The empty text.
  CIniText() = default;
  // length bytes at text, followed by a NUL; capacity is the number of
  // writable bytes there (terminator included), 0 for none.
  CIniText(char* text, uint32_t length, uint32_t capacity) : m_text(text), m_length(length), m_capacity(capacity) {}

  // A view of a C text for lookups; it must not be stored in a document.
  static CIniText Of(const char* text) {
    const uint32_t length = TextLength(text);
    return CIniText(const_cast<char*>(text), length, 0);
  }

  // Never null.
  const char* GetText() const { return m_text; }
  uint32_t GetLength() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }
  // Writable bytes at GetText(), terminator included; 0 for the empty text.
  uint32_t GetCapacity() const { return m_capacity; }
  char* GetWritableText() const { return m_text; }

private:
  char* m_text = const_cast<char*>("");
  uint32_t m_length = 0;
  uint32_t m_capacity = 0;
};

struct SIniNameLess {
  bool operator()(const CIniText& a, const CIniText& b) const {
    const uint32_t common = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
    const int order = std::memcmp(a.GetText(), b.GetText(), common);
    return order != 0 ? order < 0 : a.GetLength() < b.GetLength();
  }
};

}  // namespace CBase
