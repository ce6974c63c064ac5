// The installation registration: records this installation, from the edition
// file in the launcher's folder, in the registry entry the update tool reads,
// and says which entry the launch-target decision is to read back.
#pragma once

#include <string>

namespace Launcher {

struct InstallationRecord {
  // Software\Orvane\<game name>\GameUpdate, written under the local machine;
  // empty when the edition file names no game (or cannot be read), and the
  // decision then reads the game's fixed key.
  std::wstring editionKey;
  // Full path of the game executable as the edition file gives it: the
  // folder, a separator and its ExecPath; empty without an ExecPath.
  std::wstring derivedExecPath;
};

// Reads Data\Base\Qar\vdlsku.ini under the folder and writes info,
// installdir and execPath, each only when it has a text, under the edition
// key. Writes that the registry refuses are not reported: the decision then
// reads what the entry already holds. A missing edition file, one that
// exists but cannot be read (held open by another program, no access), and
// one with a text the entry's readers cannot take (an Info, an installdir or
// an execPath over 510 characters, a GameName over 255) give an empty record
// and write nothing. Raises nothing: whatever fails on the way gives the
// empty record too.
InstallationRecord RegisterInstallation(const std::wstring& folder);

}  // namespace Launcher
