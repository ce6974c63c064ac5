// What the installation registration hands the launch-target decision: the
// registry key it wrote under the local machine and the game path it recorded.
#pragma once

#include <string>

namespace Launcher {

struct InstallationRecord {
  // Software\Orvane\<game name>\GameUpdate; empty when the edition file names
  // no game, and the decision then reads the game's fixed key.
  std::wstring editionKey;
  // Full path of the game executable as the edition file gives it; may be empty.
  std::wstring derivedExecPath;
};

// Records this installation in the registry from the edition file in the
// launcher's folder and says which key the decision is to read back.
InstallationRecord RegisterInstallation(const std::wstring& folder);

}  // namespace Launcher
