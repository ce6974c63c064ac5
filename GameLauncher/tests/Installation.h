// A game installation laid out in a folder for the launcher's tests: the real
// launcher, and probes standing in for the game and the update tool, which
// record how they were started.
#pragma once

#include <string>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "testing/TestSupport.h"

namespace LauncherTesting {

constexpr const wchar_t* kGameRelative = L"Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe";
constexpr const wchar_t* kUpdateToolRelative = L"Support\\Base\\GameUpdate\\VdlGameUpdate.exe";
constexpr const wchar_t* kEditionRelative = L"Data\\Base\\Qar\\vdlsku.ini";
constexpr const wchar_t* kFixedKey = L"SOFTWARE\\Orvane\\The Vandrel\\GameUpdate";
constexpr const wchar_t* kLauncherTitle = L"The Vandrel Launcher";
// The edition file as the game ships it, and the key it makes the launcher write.
constexpr const char* kExampleEdition =
    "[GameUpdate]\r\n"
    "Info=Retail Edition\r\n"
    "GameName=Vandrel\r\n"
    "ExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n";
constexpr const wchar_t* kEditionKey = L"Software\\Orvane\\Vandrel\\GameUpdate";

// What a probe wrote about its start.
struct SStartRecord {
  bool found = false;
  DWORD pid = 0;
  std::wstring commandLine;
  std::wstring folder;
  std::wstring image;
};

struct SLauncherRun {
  Testing::SProcessResult process;
  // Every program the launcher started has ended, so each one that was to
  // start has recorded it.
  bool startsSettled = false;
  bool boxShown = false;
  std::wstring boxText;
  std::wstring boxTitle;
};

// Reads and closes with OK the visible error boxes of the given process; the
// first box seen is kept in run. True when there was one.
bool AnswerLauncherBox(DWORD processId, SLauncherRun& run);

class CInstallation {
public:
  // Lays out the launcher in root, which must exist; the game and the update
  // tool come with AddGame and AddUpdateTool. Every step that lays out a file
  // or folder says whether it worked.
  explicit CInstallation(std::wstring root);
  bool Ready() const { return m_ready; }

  const std::wstring& Root() const { return m_root; }
  std::wstring PathOf(const std::wstring& relative) const { return m_root + L"\\" + relative; }
  std::wstring LauncherPath() const { return PathOf(L"Vandrel.exe"); }
  std::wstring GamePath() const { return PathOf(kGameRelative); }
  std::wstring UpdateToolPath() const { return PathOf(kUpdateToolRelative); }

  bool AddGame() const;
  bool AddUpdateTool() const;
  // Writes a file (folders made as needed), e.g. an update tool that is no program.
  bool PutFile(const std::wstring& relative, const std::string& bytes) const;
  bool PutFolder(const std::wstring& relative) const;

  // Runs the launcher from another current folder with its own path, quoted,
  // as first token and the arguments behind it. An error box of the launcher
  // is read and answered with OK. Returns once the launcher and everything it
  // started have ended, so HasStarted is then final.
  SLauncherRun RunLauncher(const std::wstring& arguments = L"") const;
  // The full command line RunLauncher gives the launcher.
  std::wstring LauncherCommandLine(const std::wstring& arguments) const;

  // Waits for a probe's record (and for the probe to end, so the folder can go).
  SStartRecord WaitForStart(const std::wstring& probePath, DWORD timeoutMs = 10000) const;
  // True when a probe has recorded a start by now.
  bool HasStarted(const std::wstring& probePath) const;

private:
  bool CopyProbe(const std::wstring& relative) const;

  std::wstring m_root;
  bool m_ready = false;
};

// Records the installation under the game's fixed key with the given ExecPath.
void RegisterFixedKey(const Testing::CScopedRegistryKey& fixedKey, const CInstallation& installation,
                      const std::wstring& execPath);

// A key (made when missing) whose protected DACL grants Everyone only
// KEY_READ, so RegCreateKeyExW with KEY_ALL_ACCESS fails on it: the writes
// of a player without rights on the local machine. Full access is given back
// on destruction, so that a CScopedRegistryKey can remove it.
class CReadOnlyRegistryKey {
public:
  CReadOnlyRegistryKey(HKEY root, const std::wstring& path);
  ~CReadOnlyRegistryKey();
  CReadOnlyRegistryKey(const CReadOnlyRegistryKey&) = delete;
  CReadOnlyRegistryKey& operator=(const CReadOnlyRegistryKey&) = delete;

  bool IsLocked() const { return m_locked; }

private:
  bool SetEveryone(DWORD rights) const;

  CBase::CScopedRegistryKey m_key;
  bool m_locked = false;
};

}  // namespace LauncherTesting
