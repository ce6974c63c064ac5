// Vandrel.exe: finds its own folder, lets the launch-target decision hand over
// to the update tool, or starts the game with the launcher's own command line.
// When a step fails it shows one error box with a stage code and the system
// error, and exits with code 1.

#include <cstring>

#include "GameLauncher/FailureMessage.h"
#include "GameLauncher/LaunchTarget.h"
#include "GameLauncher/ProcessStart.h"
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

// Copies the whole folder buffer and appends a relative path to it.
bool BuildPath(const wchar_t* folder, const wchar_t* relative, wchar_t* path, uint32_t* lastError) {
  std::memcpy(path, folder, kPathBufferUnits * sizeof(wchar_t));
  const BOOL joined = PathAppendW(path, relative);
  *lastError = GetLastError();
  return joined != FALSE;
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
  if (!BuildPath(folder, kGameRelativePath, gamePath, &failure.lastError)) {
    failure.stage = eStageAppendPathFailed;
    return failure;
  }
  // The update tool's path is one unit longer than the game's: in a folder
  // where only the game's path fits, there can be no update tool to start,
  // and the game can still be started.
  wchar_t updateToolPath[kPathBufferUnits];
  uint32_t updateToolPathError = 0;
  const LaunchDecision decision = BuildPath(folder, kUpdateToolRelativePath, updateToolPath, &updateToolPathError)
                                      ? ChooseLaunchTarget(updateToolPath, folder, gamePath, &failure.lastError)
                                      : StartGame;

  switch (decision) {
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

  // The game gets the launcher's own command line, program path included.
  if (!StartProcess(gamePath, commandLine, &failure.lastError)) {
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
