#include "GameLauncher/InstallationRegistration.h"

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

// A missing edition file leaves the document empty.
void ReadEditionFile(const CUtf8String& path, CBase::CIniFile& edition) {
  CBase::CWindowsFileSystem fileSystem;
  CBase::CFileStream file(fileSystem);
  if (!file.Open(path, kEditionOpenMode)) return;
  CBase::CMemoryStream content;
  content.ReadFrom(file, 0, true);
  edition.Parse(content);
}

}  // namespace

InstallationRecord RegisterInstallation(const std::wstring& folder) {
  CBase::CIniFile edition;

  CUtf8String folderWithSeparator(folder.c_str());
  CBase::AddTrailingSeparator(folderWithSeparator);
  CUtf16String editionPath(folderWithSeparator);
  editionPath.Append(kEditionRelativePath);

  try {
    ReadEditionFile(CUtf8String(editionPath.c_str()), edition);
  } catch (const CBase::CException&) {
    // An edition file that exists but cannot be read (held open by the update
    // tool, no access) must not keep the player from the game: go on as if
    // there were none, and the decision reads the game's fixed key.
    return InstallationRecord();
  }

  const CUtf8String empty;
  const CUtf8String info = edition.GetString(kSection, "Info", empty);
  const CUtf8String gameName = edition.GetString(kSection, "GameName", empty);
  const CUtf8String executable = edition.GetString(kSection, "ExecPath", empty);

  const CUtf8String installFolder(folder.c_str());
  CUtf8String derivedExecPath;
  if (!installFolder.IsEmpty() && !executable.IsEmpty()) {
    derivedExecPath = installFolder;
    CBase::AddTrailingSeparator(derivedExecPath);
    derivedExecPath += executable;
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

}  // namespace Launcher
