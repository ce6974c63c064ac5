#include "GameLauncher/LaunchTarget.h"

#include <cwchar>

#include "GameLauncher/ProcessStart.h"
#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/FileSearch.h"
#include "base/registry/Registry.h"

#include <shlwapi.h>

namespace Launcher {

namespace {

constexpr const wchar_t* kFixedKey = L"SOFTWARE\\Orvane\\The Vandrel\\GameUpdate";

bool UpdateToolIsPresent(const wchar_t* updateToolPath) {
  const CBase::CFileSearch search(updateToolPath);
  return search.Found() && !search.GetEntry().directory;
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

// The registered ExecPath of the key, when Info and InstallDir are there too.
bool ReadRegisteredExecPath(const wchar_t* keyPath, wchar_t* execPath) {
  CBase::CScopedRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return false;
  if (!HasStringValue(key.Get(), L"Info") || !HasStringValue(key.Get(), L"InstallDir")) return false;
  return CBase::QueryRegistryString(key.Get(), L"ExecPath", execPath);
}

}  // namespace

bool NamesThisInstallation(const InstallationRecord& record, const wchar_t* gamePath,
                           const wchar_t* registeredExecPath) {
  if (!record.editionKey.empty()) {
    return !record.derivedExecPath.empty() && wcscmp(record.derivedExecPath.c_str(), registeredExecPath) == 0;
  }
  return _wcsicmp(gamePath, registeredExecPath) == 0;
}

LaunchDecision ChooseLaunchTarget(const wchar_t* updateToolPath, const wchar_t* folder, const wchar_t* gamePath,
                                  uint32_t* lastError, RegisterFunction registration) {
  if (!UpdateToolIsPresent(updateToolPath)) return StartGame;

  const InstallationRecord record = registration(folder);
  // An edition key is read alone: a matching fixed key must not stand in for
  // an entry the registration could not write.
  wchar_t execPath[CBase::kRegistryStringUnits];
  if (!ReadRegisteredExecPath(record.editionKey.empty() ? kFixedKey : record.editionKey.c_str(), execPath))
    return StartGame;
  if (!NamesThisInstallation(record, gamePath, execPath)) return StartGame;

  return LaunchUpdateTool(updateToolPath, lastError) ? UpdateToolStarted : UpdateToolFailed;
}

}  // namespace Launcher
