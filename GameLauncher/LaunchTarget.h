// The launch-target decision: hand over to the update tool when it is present
// and its registry entry names this installation, else tell the caller to
// start the game.
#pragma once

#include <cstdint>

namespace Launcher {

// Room for every path the launcher builds, in UTF-16 units.
constexpr int kPathBufferUnits = 1548;

enum LaunchDecision : int {
  UpdateToolStarted = 0,  // the update tool runs, in its own folder
  UpdateToolFailed = 1,   // present and registered, but it would not start
  StartGame = 2,          // the caller starts the game itself
};

// Paths are full and terminated. lastError is written only when a start of
// the update tool was attempted. After UpdateToolStarted or UpdateToolFailed
// the current directory is the update tool's folder.
LaunchDecision ChooseLaunchTarget(const wchar_t* updateToolPath, const wchar_t* folder, const wchar_t* gamePath,
                                  uint32_t* lastError);

}  // namespace Launcher
