// Child program of the diagnostics-start tests: starts the diagnostics as an
// application would and writes the log header, then reports by exit code.
//
//   DiagnosticsProbe header <log path or -> <flags> [anything...]
//     StartDiagnostics (- for the default log beside the executable), then
//     TraceLogHeader, TraceCommandLine, TraceLocalTime and a line with the
//     version checksum.
//
//   DiagnosticsProbe address-space <log path> <reserve in MB>
//     How many 1 MB blocks malloc gives before StartDiagnostics, after it,
//     and after the crash reserve is handed back, as one line of the log.
//
// Exit code: bit 0 set when the log file opened, bit 1 when the crash filter
// was installed; 100 for a bad command line.
#include <cstdlib>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/diagnostics/CrashHandler.h"
#include "base/diagnostics/DiagnosticsStart.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/ProgramVersion.h"
#include "base/diagnostics/SystemInfo.h"
#include "base/diagnostics/Trace.h"

namespace {

// Takes 1 MB blocks until malloc refuses, frees them all; their count.
int CountMegabytes() {
  void* first = nullptr;
  int count = 0;
  for (void* block; (block = std::malloc(1u << 20)) != nullptr; ++count) {
    *static_cast<void**>(block) = first;
    first = block;
  }
  while (first != nullptr) {
    void* next = *static_cast<void**>(first);
    std::free(first);
    first = next;
  }
  return count;
}

int MeasureAddressSpace(const char* logPath, unsigned reserveMegabytes) {
  const int before = CountMegabytes();
  const bool opened = CBase::StartDiagnostics(logPath, 0, reserveMegabytes);
  const int after = CountMegabytes();
  CBase::ReleaseMiniDumpMemory();
  const int withoutReserve = CountMegabytes();
  CBase::TracePrint("Address space: %d MB before, %d MB after, %d MB without the reserve.\n", before, after,
                    withoutReserve);
  return opened ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "address-space") == 0)
    return MeasureAddressSpace(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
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
