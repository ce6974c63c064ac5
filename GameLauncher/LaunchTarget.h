// The launch-target decision: hand over to the update tool when it is present
// and its registry entry names this installation, else tell the caller to
// start the game.
#pragma once

#include <cstdint>
#include <string>

#include "GameLauncher/InstallationRegistration.h"

namespace Launcher {

// Room for every path the launcher builds, in UTF-16 units.
constexpr int kPathBufferUnits = 1548;

enum LaunchDecision : int {
  UpdateToolStarted = 0,  // the update tool runs, in its own folder
  UpdateToolFailed = 1,   // present and registered, but it would not start; the launcher then starts the game
  StartGame = 2,          // the caller starts the game itself
};

// What gives the decision its record: RegisterInstallation in the launcher.
using RegisterFunction = InstallationRecord (*)(const std::wstring& folder);

// Whether the ExecPath read from the registry names this installation. With
// an edition key (the registration has just written the value) it must equal
// the derived path exactly, and an empty derived path never matches; with
// the fixed key it is compared with the game path, letter case ignored (the
// C runtime's _wcsicmp).
bool NamesThisInstallation(const InstallationRecord& record, const wchar_t* gamePath,
                           const wchar_t* registeredExecPath);

// Paths are full and terminated. When the update tool is present, the
// registration runs, and the entry of its edition key (else the game's fixed
// key under the local machine) is read: Info and InstallDir must be REG_SZ
// values, and ExecPath a REG_SZ of at most 1023 bytes that names this
// installation. Only then is the update tool started, without arguments, in
// its own folder. lastError is written only when that start was attempted.
// After UpdateToolStarted or UpdateToolFailed the current directory is the
// update tool's folder.
LaunchDecision ChooseLaunchTarget(const wchar_t* updateToolPath, const wchar_t* folder, const wchar_t* gamePath,
                                  uint32_t* lastError, RegisterFunction registration = RegisterInstallation);

}  // namespace Launcher
