// A game installation laid out in a folder for the launcher's tests: the real
// launcher, and probes standing in for the game and the update tool, which
// record how they were started.
#pragma once

#include <string>

#include "base/WindowsApi.h"
#include "testing/TestSupport.h"

namespace LauncherTesting {

constexpr const wchar_t* kGameRelative = L"Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe";
constexpr const wchar_t* kUpdateToolRelative = L"Support\\Base\\GameUpdate\\VdlGameUpdate.exe";
constexpr const wchar_t* kEditionRelative = L"Data\\Base\\Qar\\vdlsku.ini";
constexpr const wchar_t* kFixedKey = L"SOFTWARE\\Orvane\\The Vandrel\\GameUpdate";
constexpr const wchar_t* kLauncherTitle = L"The Vandrel Launcher";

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
  // is read and answered with OK.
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

}  // namespace LauncherTesting
