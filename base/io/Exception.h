// CException and CFileException: the exceptions of the base library, thrown
// by value, and the free functions through which the stream layer raises them.
//
// A CFileException composes its message from its kind and file name when it is
// constructed, and is caught by a handler for CException. The source text of
// a CException is not owned and not copied: pass a static text or null.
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

enum EFileError : int32_t {
  eFileErrorNone = 0,       // a Win32 failure whose error code reads 0
  eFileErrorGeneric = 1,    // any other Win32 failure; an open mode without a creation kind
  eFileErrorNotFound = 2,   // file or path missing
  eFileErrorEndOfFile = 3,  // a read that cannot deliver all requested bytes
  eFileErrorInvalid = 4,
  eFileErrorMode = 5,       // reading a write buffer or writing a read buffer
};

class CFileException : public CException {
 public:
  explicit CFileException(EFileError kind);
  CFileException(EFileError kind, const CUtf8String& fileName);
  CFileException(EFileError kind, const char* fileName);
  CFileException(const CFileException& other);
  CFileException& operator=(const CFileException& other) = default;
  ~CFileException() override;

  EFileError GetKind() const { return m_kind; }
  const CUtf8String& GetFileName() const { return m_fileName; }

 private:
  void ComposeMessage();

  EFileError m_kind;
  CUtf8String m_fileName;
};

// The error kind of a Win32 error code (GetLastError).
EFileError FileErrorFromWin32(uint32_t code);

// Raise CFileException (FileErrorFromWin32 (code), fileName).
[[noreturn]] void ThrowFileError(uint32_t code, const CUtf8String& fileName);
// Raise CFileException (eFileErrorEndOfFile, fileName).
[[noreturn]] void ThrowEndOfFile(const CUtf8String& fileName);
// Raise CException with the formatted text (at most 4094 characters, the rest
// cut), a null source and line 0; a null format gives an empty message.
// Microsoft run-time conventions: %S is a wide text.
[[noreturn]] void ThrowFormatted(const char* format, ...);

}  // namespace CBase
