#include "GameLauncher/InstallationRegistration.h"

#include <cstddef>

#include "base/ini/IniFile.h"
#include "base/io/Exception.h"
#include "base/io/FileMode.h"
#include "base/io/FileStream.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileSystem.h"
#include "base/registry/Registry.h"
#include "base/text/PathText.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace Launcher {

namespace {

using CBase::CUtf16String;
using CBase::CUtf8String;

constexpr const wchar_t* kEditionRelativePath = L"Data\\Base\\Qar\\vdlsku.ini";
constexpr const char* kSection = "GameUpdate";

// 0x10113: others may read it too, and a missing file is no error.
constexpr CBase::EFileMode kEditionOpenMode =
    CBase::eFileOpenExisting | CBase::eFileRead | CBase::eFileShareRead | CBase::eFileMayNotExist;
static_assert(kEditionOpenMode == 0x10113, "the edition file's open mode");

// The longest texts the entry's readers take: a REG_SZ value is read into
// 1023 bytes (510 characters and the terminator), and a registry key name
// has at most 255 characters.
constexpr size_t kLongestValueUnits = 510;
constexpr size_t kLongestKeyNameUnits = 255;

// Whether the UTF-8 text has at most limit UTF-16 units. No unit comes from
// more than 4 bytes, so a longer text is refused without converting it: a
// huge edition value must not become a huge wide string.
bool FitsUnits(const CUtf8String& text, size_t limit) {
  if (text.GetLength() > 4 * limit) return false;
  return CUtf16String(text).size() <= limit;
}

// A missing edition file leaves the document empty.
void ReadEditionFile(const CUtf8String& path, CBase::CIniFile& edition) {
  CBase::CWindowsFileSystem fileSystem;
  CBase::CFileStream file(fileSystem);
  if (!file.Open(path, kEditionOpenMode)) return;
  CBase::CMemoryStream content;
  content.ReadFrom(file, 0, true);
  edition.Parse(content);
}

InstallationRecord RegisterFromEdition(const std::wstring& folder) {
  CBase::CIniFile edition;

  CUtf8String folderWithSeparator(folder.c_str());
  CBase::AddTrailingSeparator(folderWithSeparator);
  CUtf16String editionPath(folderWithSeparator);
  editionPath.Append(kEditionRelativePath);
  ReadEditionFile(CUtf8String(editionPath.c_str()), edition);

  const CUtf8String empty;
  const CUtf8String info = edition.GetString(kSection, "Info", empty);
  const CUtf8String gameName = edition.GetString(kSection, "GameName", empty);
  const CUtf8String executable = edition.GetString(kSection, "ExecPath", empty);
  const CUtf8String installFolder(folder.c_str());
  // A value the update tool could not read back, or a key the registry
  // cannot name, would record nothing it can use: the edition file counts
  // as unreadable.
  if (!FitsUnits(info, kLongestValueUnits) || !FitsUnits(gameName, kLongestKeyNameUnits) ||
      !FitsUnits(executable, kLongestValueUnits) || !FitsUnits(installFolder, kLongestValueUnits)) {
    return InstallationRecord();
  }

  CUtf8String derivedExecPath;
  if (!installFolder.IsEmpty() && !executable.IsEmpty()) {
    derivedExecPath = installFolder;
    CBase::AddTrailingSeparator(derivedExecPath);
    derivedExecPath += executable;
    if (!FitsUnits(derivedExecPath, kLongestValueUnits)) return InstallationRecord();
  }

  InstallationRecord record;
  record.derivedExecPath = CUtf16String(derivedExecPath);
  if (gameName.IsEmpty()) return record;

  CUtf16String editionKey(L"Software\\Orvane\\");
  editionKey.Append(CUtf16String(gameName));
  editionKey.Append(L"\\GameUpdate");
  const CUtf8String key(editionKey.c_str());
  // Failed writes show up in the read-back, which then starts the game.
  if (!info.IsEmpty()) CBase::RegistryWriteString(0, key.GetText(), nullptr, "info", info);
  if (!installFolder.IsEmpty()) CBase::RegistryWriteString(0, key.GetText(), nullptr, "installdir", installFolder);
  if (!derivedExecPath.IsEmpty()) CBase::RegistryWriteString(0, key.GetText(), nullptr, "execPath", derivedExecPath);

  record.editionKey = editionKey;
  return record;
}

}  // namespace

InstallationRecord RegisterInstallation(const std::wstring& folder) {
  try {
    return RegisterFromEdition(folder);
  } catch (...) {
    // Nothing of the registration may keep the player from the game: an
    // edition file that exists but cannot be read (held open by the update
    // tool, no access), memory that runs out on a huge one, whatever is
    // raised on the way. Go on as if there were none; the decision then
    // reads the game's fixed key.
    return InstallationRecord();
  }
}

}  // namespace Launcher
