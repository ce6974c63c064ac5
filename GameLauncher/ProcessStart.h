// Starting the game or the update tool: a new process the launcher does not
// wait for, with critical-error boxes allowed only while it is created.
#pragma once

#include <cstdint>

namespace Launcher {

// CreateProcessW with the application path, the given command line (null: no
// arguments), inherited environment and current folder. lastError receives
// GetLastError() right after the attempt, whatever its result. True when the
// process was created.
bool StartProcess(const wchar_t* applicationPath, const wchar_t* commandLine, uint32_t* lastError);

}  // namespace Launcher
