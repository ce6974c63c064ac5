// The single exit for failed assertions and fatal errors: a time-stamped
// report in the trace channel, the same text on the clipboard and in a
// task-modal message box; then back to the caller (assertion) or the end of
// the process with exit code 1, without exit-time clean-up (fatal error).
//
// Reports are serialised by one re-entrant lock. A report raised while the
// same thread shows one (for instance from the report callback) is logged as
// a short second-chance note; one raised inside that only reaches the
// debugger output, so a failing report cannot recurse without end. While a
// report runs, its lines go to the trace channel's report callback in place
// of the line callback, which is put back when the report ends. The report's
// own code allocates no heap memory (its texts are on the stack), so it still
// works when the heap is exhausted; the message box, the clipboard and, for a
// fatal error, DbgHelp's stack walk allocate inside the system and may fail.
#pragma once

#include "base/Compiler.h"

namespace CBase {

// Report flags.
enum EReportFlags {
  // With eReportAssertion: a debug error instead of an assertion.
  eReportDebug = 0x01,
  // Set by the C runtime handlers together with eReportDebug; no effect.
  eReportRuntime = 0x20,
  // An assertion: the report returns. Clear: a fatal error.
  eReportAssertion = 0x40,
};

// Writes the report; returns false (no break into a debugger is asked for).
// Does not return from the first report of a fatal error. A location that
// the user silenced (CTRL held while pressing OK) returns false at once.
bool ReportFailure(int flags, const char* fileName, int line, const char* expression, const char* message);

// ReportFailure with a printf-style message, cut to 1023 bytes.
bool ReportFailureFormat(int flags, const char* fileName, int line, const char* expression, const char* format, ...)
    CBASE_PRINTF_FORMAT(5, 6);

}  // namespace CBase
