// CException: message, source and line.
#include "base/text/Exception.h"

namespace CBase {

// The message goes into a string member, while the source pointer and line are stored as given and
// carried over unchanged by copies.
CException::CException(const char* message, const char* source, int32_t line)
    : m_message(message), m_source(source), m_line(line) {}

CException::CException(const CUtf8String& message, const char* source, int32_t line)
    : m_message(message), m_source(source), m_line(line) {}

CException::CException(const CException& other) = default;

CException::~CException() {}

}  // namespace CBase
