// Vandrel.exe: finds its own folder, lets the launch-target decision hand over
// to the update tool, or starts the game with the launcher's own command line.
// When a step fails it shows one error box with a stage code and the system
// error, and exits with code 1.

#include <cstring>
#include <cwchar>
#include <vector>

#include "GameLauncher/FailureMessage.h"
#include "GameLauncher/LaunchTarget.h"
#include "base/WindowsApi.h"

#include <shlwapi.h>

namespace {

using namespace Launcher;

constexpr const wchar_t* kGameRelativePath = L"Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe";
constexpr const wchar_t* kUpdateToolRelativePath = L"Support\\Base\\GameUpdate\\VdlGameUpdate.exe";
// GetModuleFileNameW gets this many units; a path that fills them was cut.
constexpr DWORD kModulePathUnits = 772;

struct SLaunchFailure {
  uint32_t stage = eStageNone;
  uint32_t lastError = 0;
  bool reinstallHint = false;
};

bool StartGameProcess(const wchar_t* gamePath, const wchar_t* commandLine, uint32_t* lastError) {
  // CreateProcessW may write into its command line, so it gets a copy of ours.
  std::vector<wchar_t> line(commandLine, commandLine + wcslen(commandLine) + 1);

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);

  SetErrorMode(0);
  const BOOL created =
      CreateProcessW(gamePath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  *lastError = GetLastError();
  SetErrorMode(SEM_FAILCRITICALERRORS);
  if (!created) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

SLaunchFailure Launch() {
  SLaunchFailure failure;
  SetLastError(0);

  const wchar_t* commandLine = GetCommandLineW();
  if (!commandLine) {
    failure.stage = eStageNoCommandLine;
    return failure;
  }

  wchar_t folder[kPathBufferUnits];
  std::memset(folder, 0, sizeof folder);
  const DWORD length = GetModuleFileNameW(nullptr, folder, kModulePathUnits);
  failure.lastError = GetLastError();
  if (length == 0) {
    failure.stage = eStageModulePathFailed;
    return failure;
  }
  if (length >= kModulePathUnits) {
    failure.stage = eStageModulePathCut;
    return failure;
  }
  if (folder[0] == 0) {
    failure.stage = eStageModulePathEmpty;
    return failure;
  }

  const BOOL removed = PathRemoveFileSpecW(folder);
  failure.lastError = GetLastError();
  if (!removed) {
    failure.stage = eStageRemoveFileSpecFailed;
    return failure;
  }

  const BOOL entered = SetCurrentDirectoryW(folder);
  failure.lastError = GetLastError();
  if (!entered) {
    failure.stage = eStageSetCurrentDirectoryFailed;
    return failure;
  }

  wchar_t gamePath[kPathBufferUnits];
  std::memcpy(gamePath, folder, sizeof folder);
  const BOOL gameJoined = PathAppendW(gamePath, kGameRelativePath);
  failure.lastError = GetLastError();
  if (!gameJoined) {
    failure.stage = eStageAppendPathFailed;
    return failure;
  }

  wchar_t updateToolPath[kPathBufferUnits];
  std::memcpy(updateToolPath, folder, sizeof folder);
  const BOOL toolJoined = PathAppendW(updateToolPath, kUpdateToolRelativePath);
  failure.lastError = GetLastError();
  if (!toolJoined) {
    failure.stage = eStageAppendPathFailed;
    return failure;
  }

  switch (ChooseLaunchTarget(updateToolPath, folder, gamePath, &failure.lastError)) {
    case UpdateToolStarted:
      return failure;
    case UpdateToolFailed: {
      // An update tool that will not start must not keep the player from the
      // game: start it as if no update tool were there, from our own folder,
      // which the decision left for the update tool's.
      const BOOL back = SetCurrentDirectoryW(folder);
      failure.lastError = GetLastError();
      if (!back) {
        failure.stage = eStageSetCurrentDirectoryFailed;
        return failure;
      }
      break;
    }
    case StartGame:
      break;
  }

  if (!StartGameProcess(gamePath, commandLine, &failure.lastError)) {
    failure.stage = eStageStartGameFailed;
    failure.reinstallHint = true;
  }
  return failure;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetErrorMode(SEM_FAILCRITICALERRORS);
  const SLaunchFailure failure = Launch();
  if (failure.stage == eStageNone) return 0;

  wchar_t message[kFailureMessageUnits];
  FormatFailureMessage(message, failure.stage, failure.lastError, failure.reinstallHint);
  MessageBoxW(nullptr, message, kFailureMessageTitle, MB_ICONERROR);
  return 1;
}
