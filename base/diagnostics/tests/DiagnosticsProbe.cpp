// Child program of the diagnostics-start tests: starts the diagnostics as an
// application would and writes the log header, then reports by exit code.
//
//   DiagnosticsProbe header <log path or -> <flags> [anything...]
//     StartDiagnostics (- for the default log beside the executable), then
//     TraceLogHeader, TraceCommandLine, TraceLocalTime and a line with the
//     version checksum.
//
// Exit code: bit 0 set when the log file opened, bit 1 when the crash filter
// was installed; 100 for a bad command line.
#include <cstdlib>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/diagnostics/CrashHandler.h"
#include "base/diagnostics/DiagnosticsStart.h"
#include "base/diagnostics/ProgramVersion.h"
#include "base/diagnostics/SystemInfo.h"
#include "base/diagnostics/Trace.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "header") != 0) return 100;
  const char* logPath = std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
  const int flags = std::atoi(argv[3]);

  const bool opened = CBase::StartDiagnostics(logPath, flags);
  // Taking the filter out shows which one was in place; the process ends
  // right after, so it is not put back.
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
  const bool installed = filter == &CBase::CrashFilter;

  CBase::TraceLogHeader(nullptr, "probe", 0);
  CBase::TraceCommandLine();
  CBase::TraceLocalTime();
  CBase::TracePrint("Version checksum 0x%08x.\n", static_cast<unsigned>(CBase::GetVersionChecksum()));
  return (opened ? 1 : 0) | (installed ? 2 : 0);
}
