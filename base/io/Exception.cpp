/*
 * Turns error kinds, Win32 codes and format strings into exceptions of the stream layer. The
 * CFileException constructors store kind and name, then compose the message once from both. The
 * free functions end in a throw, except for the mapping from Win32 codes, which only picks the
 * kind.
 */
#include "base/io/Exception.h"

#include <cstdarg>
#include <cstdio>

namespace CBase {

// The base starts without a text because the message depends on members that are initialised after
// it.
CFileException::CFileException(EFileError kind) : CException(static_cast<const char*>(nullptr)), m_kind(kind) {
  ComposeMessage();
}

CFileException::CFileException(EFileError kind, const CUtf8String& fileName)
    : CException(static_cast<const char*>(nullptr)), m_kind(kind), m_fileName(fileName) {
  ComposeMessage();
}

CFileException::CFileException(EFileError kind, const char* fileName)
    : CException(static_cast<const char*>(nullptr)), m_kind(kind), m_fileName(fileName) {
  ComposeMessage();
}

CFileException::CFileException(const CFileException& other) = default;

CFileException::~CFileException() {}

void CFileException::ComposeMessage() {
  const char* head = "A file error occurred";
  const char* opening = " (\"";
  const char* closing = "\")";
  const char* tail = "!";
  switch (m_kind) {
    case eFileErrorNotFound:
      head = "File ";
      opening = "\"";
      closing = "\"";
      tail = " not found!";
      break;
    case eFileErrorEndOfFile:
      head = "End of file";
      opening = " \"";
      closing = "\"";
      tail = "!";
      break;
    case eFileErrorInvalid:
      head = "File ";
      opening = "\"";
      closing = "\"";
      tail = " is invalid!";
      break;
    case eFileErrorMode:
      head = "Read/write Operation on file ";
      opening = "\"";
      closing = "\"";
      tail = " is not allowed by its mode!";
      break;
    default:
      break;
  }
  m_message.Reserve(256);
  m_message = head;
  if (!m_fileName.IsEmpty()) {
    m_message += opening;
    m_message += m_fileName;
    m_message += closing;
  }
  m_message += tail;
}

// Unlisted codes, such as 5 for access denied, become generic. The invalid and mode kinds never
// come from here.
EFileError FileErrorFromWin32(uint32_t code) {
  switch (code) {
    case 0:
      return eFileErrorNone;
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
    case 6:    // ERROR_INVALID_HANDLE
    case 18:   // ERROR_NO_MORE_FILES
    case 107:  // ERROR_DISK_CHANGE
      return eFileErrorNotFound;
    case 38:  // ERROR_HANDLE_EOF
      return eFileErrorEndOfFile;
    default:
      return eFileErrorGeneric;
  }
}

// Throws even for code 0, with the kind eFileErrorNone and the generic wording.
void ThrowFileError(uint32_t code, const CUtf8String& fileName) {
  throw CFileException(FileErrorFromWin32(code), fileName);
}

void ThrowEndOfFile(const CUtf8String& fileName) { throw CFileException(eFileErrorEndOfFile, fileName); }

// Raises the base class, so a handler for CFileException does not catch it.
void ThrowFormatted(const char* format, ...) {
  char buffer[4096];
  buffer[0] = 0;
  buffer[sizeof buffer - 1] = 0;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    // One byte less than the buffer: at most 4094 characters survive the cut.
    _vsnprintf_s(buffer, sizeof buffer - 1, _TRUNCATE, format, args);
    va_end(args);
  }
  throw CException(buffer, nullptr, 0);
}

}  // namespace CBase
