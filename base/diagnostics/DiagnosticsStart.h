// Starting an application's diagnostics: the log file, the crash handlers and
// the log header that identifies the build and the machine.
//
// StartDiagnostics may be called again: it closes the previous log file,
// opens the new one and installs the handlers again. Single-threaded, like the
// trace channel it sets up.
#pragma once

#include "base/diagnostics/MiniDump.h"

namespace CBase {

class CUtf8String;

enum EDiagnosticsFlags {
  // Recorded for the application (IsErrorReportSuppressed); the diagnostics
  // themselves do not act on it.
  eDiagnosticsSuppressErrorReports = 1,
  // Keep an existing log file and write at its end instead of replacing it.
  eDiagnosticsAppendLog = 2,
};

// Opens the log file at logPath, or, for a null or empty path, beside the
// executable with its extension replaced by ".log" (Play.exe logs to
// Play.log). Installs the crash handlers whether or not the log opened, with
// crashReserveMegabytes of address space held back for the crash report
// (SetMiniDumpReserveMegabytes: the default keeps the text report whole in an
// exhausted address space; under Wine the minidump needs 256 there).
// Returns whether the log file is open; without it, output reaches only a
// line callback.
bool StartDiagnostics(const char* logPath, int flags,
                      unsigned crashReserveMegabytes = DefaultMiniDumpReserveMegabytes);
bool StartDiagnostics(const CUtf8String& logPath, int flags,
                      unsigned crashReserveMegabytes = DefaultMiniDumpReserveMegabytes);

// Bit 0 of the flags of the last StartDiagnostics.
bool IsErrorReportSuppressed();

// Reads the DWORD SuppressErrorReportsEx of keyPath\Development under the
// local machine: not 0 sets bit 0 of flags, 0 clears it; a missing or
// non-DWORD value leaves flags as they are. The other bits pass unchanged.
int ApplyErrorReportOverride(const char* keyPath, int flags);

// "<name> version <version> (<extra>)" and TraceSystemInfo. A null program
// name is the executable's file name; a null or empty extra text is left out.
// The last argument is not used.
void TraceLogHeader(const char* programName, const char* extraText, int unused);

}  // namespace CBase
