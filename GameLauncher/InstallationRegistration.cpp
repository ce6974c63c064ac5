#include "GameLauncher/InstallationRecord.h"

namespace Launcher {

// The edition file is not read yet: an empty record sends the decision to the
// game's fixed key.
InstallationRecord RegisterInstallation(const std::wstring&) { return InstallationRecord(); }

}  // namespace Launcher
