// CException: the base library's exception, thrown by value for general
// failures (exhausted memory, misuse); the stream layer's CFileException
// derives from it. It sits with the string it carries, so that every layer
// above the text can raise and catch it.
//
// The source text is not owned and not copied: pass a static text or null.
#pragma once

#include <cstdint>

#include "base/text/Utf8String.h"

namespace CBase {

class CException {
 public:
  // A null message gives the empty text.
  CException(const char* message, const char* source = nullptr, int32_t line = 0);
  CException(const CUtf8String& message, const char* source = nullptr, int32_t line = 0);
  CException(const CException& other);
  CException& operator=(const CException& other) = default;
  virtual ~CException();

  const CUtf8String& GetMessageText() const { return m_message; }
  const char* GetSource() const { return m_source; }
  int32_t GetLine() const { return m_line; }

 protected:
  CUtf8String m_message;
  const char* m_source;
  int32_t m_line;
};

}  // namespace CBase
