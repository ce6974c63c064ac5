// CFileException: the stream layer's exception, and the free functions
// through which the stream layer raises it and CException.
//
// A CFileException composes its message from its kind and file name when it is
// constructed, and is caught by a handler for CException (base/text/Exception.h,
// included here for every caller of the stream layer).
#pragma once

#include <cstdint>

#include "base/text/Exception.h"
#include "base/text/Utf8String.h"

namespace CBase {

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
