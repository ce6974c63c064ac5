#include "GameLauncher/ProcessStart.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"

namespace Launcher {

static_assert(sizeof(STARTUPINFOW) == 68, "STARTUPINFOW has its 32-bit layout");

bool StartProcess(const wchar_t* applicationPath, const wchar_t* commandLine, uint32_t* lastError) {
  // CreateProcessW may write into its command line, so it gets a copy.
  std::vector<wchar_t> line;
  if (commandLine) line.assign(commandLine, commandLine + wcslen(commandLine) + 1);

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);

  // The rest of the run keeps the system's critical-error boxes away; the
  // new process is to get the system's default error mode.
  SetErrorMode(0);
  const BOOL created = CreateProcessW(applicationPath, commandLine ? line.data() : nullptr, nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  *lastError = GetLastError();
  SetErrorMode(SEM_FAILCRITICALERRORS);
  if (!created) return false;
  // Nothing waits for the started program.
  CBase::CScopedKernelHandle thread(process.hThread);
  CBase::CScopedKernelHandle started(process.hProcess);
  return true;
}

}  // namespace Launcher
