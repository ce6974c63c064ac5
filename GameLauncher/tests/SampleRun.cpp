// Runs the launcher once in a sample installation and tells what happened:
// which program was started, with what command line and in which folder, or
// the text of the error box (answered with OK).
//
//   SampleRun.exe FOLDER [--no-update-tool] [--no-edition] [--register] -- LAUNCHER ARGUMENTS
//
// FOLDER is made afresh, with an edition file that names the game Vandrel
// unless --no-edition. --register records this installation under the game's
// fixed registry key, which the launcher reads when the edition file names no
// game. The registry values the run leaves are printed and then removed, so
// that every run starts from the same registry.

#include <cstdio>
#include <initializer_list>
#include <string>

#include "GameLauncher/tests/Installation.h"
#include "testing/TestSupport.h"

namespace {

using namespace LauncherTesting;

void Print(const std::wstring& text) { std::printf("%s\n", Testing::Narrow(text).c_str()); }

// What follows the first " -- " of our own command line, untouched.
std::wstring LauncherArguments() {
  const std::wstring line = GetCommandLineW();
  const size_t marker = line.find(L" -- ");
  if (marker != std::wstring::npos) return line.substr(marker + 4);
  return std::wstring();
}

constexpr const char* kSampleEdition =
    "[GameUpdate]\r\n"
    "Info=Sample Edition\r\n"
    "GameName=Vandrel\r\n"
    "ExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n";

void PrintValues(const Testing::CScopedRegistryKey& key, std::initializer_list<const wchar_t*> names) {
  Print(L"  HKLM\\" + key.Path());
  bool any = false;
  for (const wchar_t* name : names) {
    if (!key.HasValue(name)) continue;
    Print(std::wstring(L"    ") + name + L" = " + key.GetString(name));
    any = true;
  }
  if (!any) Print(L"    (no values)");
}

void Report(const wchar_t* role, const SStartRecord& record) {
  Print(std::wstring(L"Started:      ") + role);
  Print(L"  program:    " + record.image);
  Print(L"  command:    " + record.commandLine);
  Print(L"  folder:     " + record.folder);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: SampleRun FOLDER [--no-update-tool] [--register] -- ARGUMENTS\n");
    return 2;
  }
  bool withUpdateTool = true;
  bool withEdition = true;
  bool registerFixedKey = false;
  for (int i = 2; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    const std::wstring option = argv[i];
    if (option == L"--no-update-tool") withUpdateTool = false;
    else if (option == L"--no-edition") withEdition = false;
    else if (option == L"--register") registerFixedKey = true;
  }

  const std::wstring folder = argv[1];
  Testing::RemoveTree(folder);
  Testing::MakeFolders(folder);
  const CInstallation installation(folder);
  if (!installation.Ready() || !installation.AddGame() || (withUpdateTool && !installation.AddUpdateTool()) ||
      (withEdition && !installation.PutFile(kEditionRelative, kSampleEdition))) {
    std::fprintf(stderr, "SampleRun: cannot lay out the installation in %s\n", Testing::Narrow(folder).c_str());
    return 2;
  }

  Testing::CScopedRegistryKey fixedKey(HKEY_LOCAL_MACHINE, kFixedKey);
  const Testing::CScopedRegistryKey editionKey(HKEY_LOCAL_MACHINE, kEditionKey);
  if (registerFixedKey) {
    fixedKey.SetString(L"Info", L"Sample");
    fixedKey.SetString(L"InstallDir", installation.Root());
    fixedKey.SetString(L"ExecPath", installation.GamePath());
  }

  Print(L"Installation: " + installation.Root());
  Print(std::wstring(L"Update tool:  ") + (withUpdateTool ? L"present" : L"missing"));
  Print(std::wstring(L"Fixed key:    ") + (registerFixedKey ? L"names this installation" : L"empty"));
  Print(std::wstring(L"Edition file: ") + (withEdition ? L"GameName=Vandrel, Info=Sample Edition, ExecPath=" +
                                                          std::wstring(kGameRelative) : L"none"));
  Print(L"Launching:    " + installation.LauncherCommandLine(LauncherArguments()));

  const SLauncherRun run = installation.RunLauncher(LauncherArguments());
  if (!run.process.started) {
    std::fprintf(stderr, "SampleRun: the launcher did not start (error %lu)\n", GetLastError());
    return 2;
  }
  if (run.boxShown) {
    Print(L"Error box:    \"" + run.boxTitle + L"\"");
    Print(L"  " + run.boxText);
  }

  // A started program records itself within moments; both are watched, so a
  // start of the wrong one shows too.
  const SStartRecord tool = installation.WaitForStart(installation.UpdateToolPath(), run.boxShown ? 0 : 3000);
  const SStartRecord game = installation.WaitForStart(installation.GamePath(), run.boxShown || tool.found ? 500 : 3000);
  if (tool.found) Report(L"the update tool", tool);
  if (game.found) Report(L"the game", game);
  if (!tool.found && !game.found) Print(L"Started:      nothing");
  Print(L"Exit code:    " + std::to_wstring(run.process.exitCode));
  Print(L"Registry after the run:");
  PrintValues(editionKey, {L"info", L"installdir", L"execPath"});
  PrintValues(fixedKey, {L"Info", L"InstallDir", L"ExecPath"});
  return 0;
}
