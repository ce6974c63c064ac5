/*
 * Opens the log file through Win32 and hands its handle to the trace sink.
 */
#include "base/diagnostics/TraceLog.h"

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace CBase {

bool TraceOpenLog(const CUtf8String& path, int flags) {
  // Close first: a handle opened here shares only reading, so reopening the same path would fail
  // while it is held.
  TraceCloseLog();
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!path.IsEmpty()) {
    // CreateFileW can change the code even on success, to ERROR_ALREADY_EXISTS for a kept file.
    const DWORD savedError = ::GetLastError();
    const CUtf16String widePath(path);
    const bool append = (flags & eTraceLogAppend) != 0;
    file = ::CreateFileW(widePath.GetText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && append) ::SetFilePointer(file, 0, nullptr, FILE_END);
    ::SetLastError(savedError);
  }
  TraceAttachLog(file);
  return TraceHasLog();
}

}  // namespace CBase
