// Opening the trace channel's log file by a UTF-8 path.
//
// The log file belongs to the trace channel (Trace.h) until TraceCloseLog or
// the next TraceOpenLog. Opening never changes the caller's last-error code.
#pragma once

namespace CBase {

class CUtf8String;

enum ETraceLogFlags {
  eTraceLogReplace = 0,  // an existing file is replaced by an empty one
  eTraceLogAppend = 2,   // an existing file is kept and written at its end
};

// Closes the open log file, then opens path for writing (others may read it).
// An empty path opens nothing. Returns whether a log file is open afterwards.
bool TraceOpenLog(const CUtf8String& path, int flags);

}  // namespace CBase
