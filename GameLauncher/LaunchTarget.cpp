#include "GameLauncher/LaunchTarget.h"

#include <cstring>
#include <cwchar>

#include "GameLauncher/InstallationRecord.h"
#include "GameLauncher/ProcessStart.h"
#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"

#include <shlwapi.h>

namespace Launcher {

namespace {

constexpr const wchar_t* kFixedKey = L"SOFTWARE\\Orvane\\The Vandrel\\GameUpdate";
constexpr DWORD kExecPathUnits = 1024;
constexpr DWORD kExecPathLimitBytes = 1023;

bool UpdateToolIsPresent(const wchar_t* updateToolPath) {
  WIN32_FIND_DATAW entry;
  CBase::CScopedFindHandle find(FindFirstFileW(updateToolPath, &entry));
  if (!find) return false;
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Only presence and type count: no data is fetched.
bool HasStringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  return RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
}

bool LaunchUpdateTool(const wchar_t* updateToolPath, uint32_t* lastError) {
  wchar_t toolFolder[kPathBufferUnits] = {};
  wcsncpy(toolFolder, updateToolPath, kPathBufferUnits - 1);
  // Neither result matters: the update tool is started by its full path.
  PathRemoveFileSpecW(toolFolder);
  SetCurrentDirectoryW(toolFolder);
  // No command line: the update tool gets none of the launcher's arguments.
  return StartProcess(updateToolPath, nullptr, lastError);
}

}  // namespace

LaunchDecision ChooseLaunchTarget(const wchar_t* updateToolPath, const wchar_t* folder, const wchar_t* gamePath,
                                  uint32_t* lastError) {
  if (!UpdateToolIsPresent(updateToolPath)) return StartGame;

  const InstallationRecord record = RegisterInstallation(folder);
  const bool editionMode = !record.editionKey.empty();

  wchar_t execPath[kExecPathUnits];
  std::memset(execPath, 0, sizeof execPath);
  {
    CBase::CScopedRegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, editionMode ? record.editionKey.c_str() : kFixedKey, 0, KEY_READ,
                      key.Receive()) != ERROR_SUCCESS)
      return StartGame;
    if (!HasStringValue(key.Get(), L"Info") || !HasStringValue(key.Get(), L"InstallDir")) return StartGame;
    DWORD type = 0;
    DWORD size = kExecPathLimitBytes;
    // A value longer than the limit fails the query with ERROR_MORE_DATA. The
    // odd byte limit keeps the last unit of the zero-filled buffer untouched,
    // so the text read is always terminated.
    if (RegQueryValueExW(key.Get(), L"ExecPath", nullptr, &type, reinterpret_cast<BYTE*>(execPath), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      return StartGame;
  }

  if (editionMode) {
    // The registration has just written this value from the edition file, so
    // it must match exactly.
    if (record.derivedExecPath.empty() || wcscmp(record.derivedExecPath.c_str(), execPath) != 0) return StartGame;
  } else if (_wcsicmp(gamePath, execPath) != 0) {
    return StartGame;
  }

  return LaunchUpdateTool(updateToolPath, lastError) ? UpdateToolStarted : UpdateToolFailed;
}

}  // namespace Launcher
