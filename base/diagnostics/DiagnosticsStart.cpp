/*
 * Brings up the log and crash handling at program start and writes the log's opening lines.
 * StartDiagnostics records the error report flag, opens the log, then installs the crash handlers.
 * ApplyErrorReportOverride only computes flags, so its result takes effect when passed to
 * StartDiagnostics afterwards.
 */
#include "base/diagnostics/DiagnosticsStart.h"

#include <cstdint>

#include "base/diagnostics/CrashHandler.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/ProgramVersion.h"
#include "base/diagnostics/SystemInfo.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/TraceLog.h"
#include "base/registry/Registry.h"
#include "base/text/PathText.h"
#include "base/text/Utf8String.h"

namespace CBase {

namespace {

bool SuppressErrorReports = false;

// The executable's path with its extension (if any) replaced by ".log"; the
// empty text, so no log, when the system cannot name the executable.
CUtf8String DefaultLogPath() {
  CUtf8String module;
  GetModulePath(module);
  if (module.IsEmpty()) return CUtf8String();
  const char* extension = nullptr;
  SplitPath(module.GetText(), nullptr, &extension);
  // Keeps the text before the extension: for Play.exe the offset is 4, giving "Play" and then
  // "Play.log". The subtraction needs extension to point into module's own text.
  CUtf8String path(module.GetText(), static_cast<uint32_t>(extension - module.GetText()));
  path.Append(".log");
  return path;
}

}  // namespace

bool StartDiagnostics(const CUtf8String& logPath, int flags, unsigned crashReserveMegabytes) {
  // Overwritten on each call, so a restart without the bit clears it.
  SuppressErrorReports = (flags & eDiagnosticsSuppressErrorReports) != 0;
  const bool opened = TraceOpenLog(logPath.IsEmpty() ? DefaultLogPath() : logPath, flags);
  SetMiniDumpReserveMegabytes(crashReserveMegabytes);
  InstallCrashHandlers();
  return opened;
}

bool StartDiagnostics(const char* logPath, int flags, unsigned crashReserveMegabytes) {
  return StartDiagnostics(CUtf8String(logPath), flags, crashReserveMegabytes);
}

bool IsErrorReportSuppressed() { return SuppressErrorReports; }

int ApplyErrorReportOverride(const char* keyPath, int flags) {
  // Seeded with the caller's own bit, so a read that stores nothing keeps it. With flags 3, a
  // stored 0 gives 2; with flags 2, a stored 5 gives 3.
  uint32_t value = flags & eDiagnosticsSuppressErrorReports;
  RegistryReadDword(0, keyPath, "Development", "SuppressErrorReportsEx", value);
  return value ? (flags | eDiagnosticsSuppressErrorReports) : (flags & ~eDiagnosticsSuppressErrorReports);
}

void TraceLogHeader(const char* programName, const char* extraText, int /*unused*/) {
  char version[16];
  GetVersionText(version, sizeof version);
  TracePrintEx(eTraceInfo, "\n\n");

  // Declared outside the branch because programName may point into its text, which must live until
  // the prints below are done.
  CUtf8String module;
  if (!programName) {
    GetModulePath(module);
    SplitPath(module.GetText(), &programName, nullptr);
  }
  if (extraText && *extraText)
    TracePrintEx(eTraceInfo, "%s version %s (%s)", programName, version, extraText);
  else
    TracePrintEx(eTraceInfo, "%s version %s", programName, version);

  TracePrintEx(eTraceInfo, "\n\n");
  TraceSystemInfo();
  TracePrintEx(eTraceInfo, "\n\n");
}

}  // namespace CBase
