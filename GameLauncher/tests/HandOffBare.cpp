// The bare hand-off the launcher's benchmark measures it against: a program
// that only starts the update tool from the folder it sits in, and exits.
//
// Built twice. HandOffSameDlls imports the system DLLs Vandrel.exe imports
// (kernel32, user32, advapi32, shlwapi and the C runtime) and builds the path
// as the launcher does. HandOffKernelOnly imports kernel32 alone: no C
// runtime start-up, its own entry point, the path built by hand.

#include "base/WindowsApi.h"

#ifndef HANDOFF_KERNEL_ONLY
#include <shlwapi.h>
#endif

namespace {

constexpr const wchar_t kUpdateToolRelative[] = L"Support\\Base\\GameUpdate\\VdlGameUpdate.exe";
constexpr DWORD kUnits = 1548;

bool StartUpdateTool(const wchar_t* path) {
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  // By hand: the kernel-only build has no memset to call.
  for (unsigned i = 0; i < sizeof startup; ++i) reinterpret_cast<volatile char*>(&startup)[i] = 0;
  for (unsigned i = 0; i < sizeof process; ++i) reinterpret_cast<volatile char*>(&process)[i] = 0;
  startup.cb = sizeof startup;
  if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

#ifdef HANDOFF_KERNEL_ONLY

bool BuildPath(wchar_t* path) {
  const DWORD length = GetModuleFileNameW(nullptr, path, kUnits);
  if (length == 0 || length >= kUnits) return false;
  DWORD end = length;
  while (end > 0 && path[end - 1] != L'\\') --end;
  for (DWORD i = 0; kUpdateToolRelative[i] != 0; ++i) {
    if (end + 1 >= kUnits) return false;
    path[end++] = kUpdateToolRelative[i];
  }
  path[end] = 0;
  return true;
}

#else

bool BuildPath(wchar_t* path) {
  const DWORD length = GetModuleFileNameW(nullptr, path, kUnits);
  return length != 0 && length < kUnits && PathRemoveFileSpecW(path) && PathAppendW(path, kUpdateToolRelative);
}

#endif

int HandOff() {
  wchar_t path[kUnits];
  if (BuildPath(path) && StartUpdateTool(path)) return 0;
#ifndef HANDOFF_KERNEL_ONLY
  // Never taken in the benchmark; it keeps user32 and advapi32 imported, as
  // they are in the launcher.
  RegCloseKey(HKEY_CURRENT_USER);
  MessageBoxW(nullptr, path, L"HandOff", MB_ICONERROR);
#endif
  return 1;
}

}  // namespace

#ifdef HANDOFF_KERNEL_ONLY
extern "C" void WINAPI HandOffStart() { ExitProcess(static_cast<UINT>(HandOff())); }
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return HandOff(); }
#endif
