// The real launcher in real installation folders under the real registry:
// which program it starts, with what command line, in which folder, and the
// error box a player sees when it cannot.

#include <gtest/gtest.h>

#include <string>

#include "GameLauncher/tests/Installation.h"
#include "base/ScopedHandle.h"
#include "testing/TestSupport.h"

namespace {

using LauncherTesting::CInstallation;
using LauncherTesting::kFixedKey;
using LauncherTesting::kLauncherTitle;
using LauncherTesting::SLauncherRun;
using LauncherTesting::SStartRecord;

class LauncherTest : public testing::Test {
protected:
  Testing::CScopedTempDir m_folder;
  Testing::CScopedRegistryKey m_fixedKey{HKEY_LOCAL_MACHINE, kFixedKey};
  CInstallation m_installation{m_folder.Path()};

  void SetUp() override { ASSERT_TRUE(m_installation.Ready()); }

  void RegisterFixedKey(const std::wstring& execPath) const {
    LauncherTesting::RegisterFixedKey(m_fixedKey, m_installation, execPath);
  }

  // The game started with the launcher's command line in the launcher's folder.
  void ExpectGameStartedBy(const std::wstring& arguments) const {
    const SStartRecord game = m_installation.WaitForStart(m_installation.GamePath());
    ASSERT_TRUE(game.found);
    EXPECT_EQ(m_installation.LauncherCommandLine(arguments), game.commandLine);
    EXPECT_EQ(m_installation.Root(), game.folder);
    EXPECT_EQ(m_installation.GamePath(), game.image);
  }

  void ExpectNotStarted(const SLauncherRun& run, const std::wstring& probePath) const {
    ASSERT_TRUE(run.startsSettled);
    EXPECT_FALSE(m_installation.HasStarted(probePath));
  }
};

TEST_F(LauncherTest, StartsTheGameWithItsOwnCommandLineWhenNoUpdateToolIsThere) {
  ASSERT_TRUE(m_installation.AddGame());
  const std::wstring arguments = L"-window \"C:\\Saved Games\\slot 1\" +set name=\"A B\"";
  const SLauncherRun run = m_installation.RunLauncher(arguments);
  ASSERT_TRUE(run.process.started);
  EXPECT_EQ(0u, run.process.exitCode);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  ExpectGameStartedBy(arguments);
}

TEST_F(LauncherTest, TreatsAFolderNamedLikeTheUpdateToolAsNoUpdateTool) {
  ASSERT_TRUE(m_installation.AddGame());
  ASSERT_TRUE(m_installation.PutFolder(LauncherTesting::kUpdateToolRelative));
  RegisterFixedKey(m_installation.GamePath());
  const SLauncherRun run = m_installation.RunLauncher(L"x");
  EXPECT_EQ(0u, run.process.exitCode);
  ExpectGameStartedBy(L"x");
}

TEST_F(LauncherTest, WritesNoRegistryValueWhenTheUpdateToolIsMissing) {
  ASSERT_TRUE(m_installation.AddGame());
  ASSERT_TRUE(m_installation.PutFile(LauncherTesting::kEditionRelative,
                         "[GameUpdate]\nInfo=Retail\nGameName=Vandrel\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\n"));
  Testing::CScopedRegistryKey editionKey(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Vandrel\\GameUpdate");
  const SLauncherRun run = m_installation.RunLauncher();
  EXPECT_EQ(0u, run.process.exitCode);
  ExpectGameStartedBy(L"");
  EXPECT_FALSE(editionKey.HasValue(L"info"));
  EXPECT_FALSE(editionKey.HasValue(L"installdir"));
  EXPECT_FALSE(editionKey.HasValue(L"execPath"));
  EXPECT_FALSE(m_fixedKey.HasValue(L"ExecPath"));
}

TEST_F(LauncherTest, HandsOverToTheRegisteredUpdateToolInItsOwnFolder) {
  ASSERT_TRUE(m_installation.AddGame());
  ASSERT_TRUE(m_installation.AddUpdateTool());
  // The comparison with the fixed key ignores letter case.
  std::wstring execPath = m_installation.GamePath();
  for (wchar_t& unit : execPath) unit = static_cast<wchar_t>(towupper(unit));
  ASSERT_NE(execPath, m_installation.GamePath());
  RegisterFixedKey(execPath);

  const SLauncherRun run = m_installation.RunLauncher(L"-window");
  EXPECT_EQ(0u, run.process.exitCode);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  const SStartRecord tool = m_installation.WaitForStart(m_installation.UpdateToolPath());
  ASSERT_TRUE(tool.found);
  // No arguments: the command line is the program path alone, as Windows makes it.
  EXPECT_EQ(std::wstring::npos, tool.commandLine.find(L"-window")) << tool.commandLine;
  EXPECT_EQ(m_installation.PathOf(L"Support\\Base\\GameUpdate"), tool.folder);
  EXPECT_EQ(m_installation.UpdateToolPath(), tool.image);
  ExpectNotStarted(run, m_installation.GamePath());
}

struct SUnregisteredCase {
  const char* name;
  void (*prepare)(const Testing::CScopedRegistryKey& key, const CInstallation& installation);
};

const SUnregisteredCase kUnregisteredCases[] = {
    {"the key is missing", [](const Testing::CScopedRegistryKey&, const CInstallation&) {}},
    {"Info is a DWORD",
     [](const Testing::CScopedRegistryKey& key, const CInstallation& installation) {
       key.SetDword(L"Info", 1);
       key.SetString(L"InstallDir", installation.Root());
       key.SetString(L"ExecPath", installation.GamePath());
     }},
    {"InstallDir is missing",
     [](const Testing::CScopedRegistryKey& key, const CInstallation& installation) {
       key.SetString(L"Info", L"Retail");
       key.SetString(L"ExecPath", installation.GamePath());
     }},
    {"ExecPath is longer than 1023 bytes",
     [](const Testing::CScopedRegistryKey& key, const CInstallation& installation) {
       key.SetString(L"Info", L"Retail");
       key.SetString(L"InstallDir", installation.Root());
       // The game path, its terminator and filler beyond 1023 bytes: a read
       // that took the first 1023 bytes would find the game path there.
       std::wstring data = installation.GamePath();
       data.push_back(L'\0');
       data.resize(520, L'x');
       key.SetString(L"ExecPath", data);
     }},
    {"ExecPath names another installation",
     [](const Testing::CScopedRegistryKey& key, const CInstallation&) {
       key.SetString(L"Info", L"Retail");
       key.SetString(L"InstallDir", L"C:\\Games\\Vandrel");
       key.SetString(L"ExecPath", L"C:\\Games\\Vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe");
     }},
};

TEST_F(LauncherTest, StartsTheGameWhenTheUpdateToolIsNotRegisteredForThisInstallation) {
  ASSERT_TRUE(m_installation.AddGame());
  ASSERT_TRUE(m_installation.AddUpdateTool());
  for (const SUnregisteredCase& c : kUnregisteredCases) {
    SCOPED_TRACE(c.name);
    Testing::CScopedRegistryKey key(HKEY_LOCAL_MACHINE, kFixedKey);
    c.prepare(key, m_installation);
    const SLauncherRun run = m_installation.RunLauncher(L"-a");
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << run.boxText;
    ExpectGameStartedBy(L"-a");
    ExpectNotStarted(run, m_installation.UpdateToolPath());
    DeleteFileW((m_installation.GamePath() + L".started.txt").c_str());
  }
}

TEST_F(LauncherTest, StartsTheGameWhenTheRegisteredUpdateToolWillNotStart) {
  ASSERT_TRUE(m_installation.AddGame());
  ASSERT_TRUE(m_installation.PutFile(LauncherTesting::kUpdateToolRelative, "this is no program\r\n"));
  RegisterFixedKey(m_installation.GamePath());
  const SLauncherRun run = m_installation.RunLauncher(L"-b");
  EXPECT_EQ(0u, run.process.exitCode);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  ExpectGameStartedBy(L"-b");
}

struct SGameFailureCase {
  const char* name;
  const char* gameBytes;  // null: no game file
  const wchar_t* code;
};

const SGameFailureCase kGameFailureCases[] = {
    {"the game file is missing", nullptr, L"620002"},
    {"the game file is no program", "MZ but not really\r\n", L"6200c1"},
};

TEST_F(LauncherTest, ShowsTheFailureBoxWhenTheGameWillNotStart) {
  for (const SGameFailureCase& c : kGameFailureCases) {
    SCOPED_TRACE(c.name);
    const std::wstring gameFolder = m_installation.GamePath().substr(0, m_installation.GamePath().rfind(L'\\'));
    ASSERT_TRUE(m_installation.PutFolder(gameFolder.substr(m_installation.Root().size() + 1)));
    DeleteFileW(m_installation.GamePath().c_str());
    if (c.gameBytes) {
      ASSERT_TRUE(m_installation.PutFile(LauncherTesting::kGameRelative, c.gameBytes));
    }

    const SLauncherRun run = m_installation.RunLauncher();
    ASSERT_TRUE(run.boxShown);
    EXPECT_EQ(std::wstring(kLauncherTitle), run.boxTitle);
    EXPECT_EQ(std::wstring(L"Failed to start Vandrel  game executable (error code ") + c.code +
                  L")!\n\nRe-installing the game may fix this problem.",
              run.boxText);
    EXPECT_EQ(1u, run.process.exitCode);
  }
}

// Wine's CreateProcessW refuses programs beyond MAX_PATH, while Wine's own
// loader starts them from the Unix side. So the launcher is started through
// the loader, and its error box tells how far it got; the box's process gives
// the exit code.
SLauncherRun RunThroughWineLoader(const std::wstring& launcherPath) {
  SLauncherRun run;
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return run;
  char* unixPath = toUnix(launcherPath.c_str());
  if (!unixPath) return run;
  // Our output handles stay ours: a test runner reading them would otherwise
  // wait for the launcher too.
  std::wstring line = L"/bin/sh -c \"exec wine '" + Testing::Widen(unixPath) + L"' </dev/null >/dev/null 2>&1\"";
  HeapFree(GetProcessHeap(), 0, unixPath);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return run;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  run.process.started = true;

  // The box may exist a moment before it shows; it is answered once visible.
  DWORD launcher = 0;
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(50)) {
    if (HWND box = FindWindowW(L"#32770", LauncherTesting::kLauncherTitle)) GetWindowThreadProcessId(box, &launcher);
    if (!launcher) continue;
    CBase::CScopedKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, launcher));
    if (!LauncherTesting::AnswerLauncherBox(launcher, run)) continue;
    if (process && WaitForSingleObject(process.Get(), 10000) == WAIT_OBJECT_0)
      GetExitCodeProcess(process.Get(), &run.process.exitCode);
    return run;
  }
  run.process.timedOut = true;
  return run;
}

// A folder below the temporary one whose launcher path has exactly the given
// number of UTF-16 units.
std::wstring MakeFolderForLauncherPathOf(const Testing::CScopedTempDir& temp, size_t units) {
  const size_t launcherName = std::wstring(L"\\Vandrel.exe").size();
  std::wstring folder = temp.Path();
  while (folder.size() + launcherName < units) {
    const size_t room = units - launcherName - folder.size() - 1;
    // Parts stay below 255 units, and the last one is not empty.
    const size_t part = room > 200 ? (room - 200 < 2 ? 150 : 200) : room;
    folder += L"\\" + std::wstring(part, L'd');
    EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
  }
  EXPECT_EQ(units, folder.size() + launcherName);
  return folder;
}

TEST(LauncherModulePath, AcceptsSevenHundredSeventyOneUnitsAndRefusesMore) {
  struct SCase {
    size_t units;
    const wchar_t* code;
  };
  // 771 units pass the module path check; the game path, longer than
  // MAX_PATH, then cannot be built. 772 units are what a cut read returns,
  // with ERROR_INSUFFICIENT_BUFFER.
  const SCase cases[] = {{771, L"(error code 52"}, {772, L"(error code 23007a)"}, {900, L"(error code 23007a)"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.units);
    Testing::CScopedTempDir temp;
    const CInstallation installation(MakeFolderForLauncherPathOf(temp, c.units));
    ASSERT_TRUE(installation.Ready());
    const SLauncherRun run = RunThroughWineLoader(installation.LauncherPath());
    ASSERT_TRUE(run.process.started);
    ASSERT_TRUE(run.boxShown);
    EXPECT_NE(std::wstring::npos, run.boxText.find(c.code)) << Testing::Narrow(run.boxText);
    EXPECT_EQ(std::wstring::npos, run.boxText.find(L"Re-installing")) << Testing::Narrow(run.boxText);
    EXPECT_EQ(1u, run.process.exitCode);
  }
}

// The update tool's relative path is one unit longer than the game's, so
// there are folders where only the game's path fits PathAppendW's MAX_PATH:
// there the game starts (no update tool can be there), one unit further the
// game path cannot be built either.
TEST(LauncherFolderLength, StartsTheGameWhereOnlyTheGamePathFits) {
  const size_t game = std::wstring(L"\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe").size();
  const size_t launcher = std::wstring(L"\\Vandrel.exe").size();
  // PathAppendW fails once the joined path with its terminator exceeds MAX_PATH.
  const size_t longestForGame = MAX_PATH - 1 - game;
  struct SCase {
    size_t folderUnits;
    bool gameStarts;
  };
  const SCase cases[] = {{longestForGame - 1, true}, {longestForGame, true}, {longestForGame + 1, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.folderUnits);
    Testing::CScopedTempDir temp;
    const CInstallation installation(MakeFolderForLauncherPathOf(temp, c.folderUnits + launcher));
    ASSERT_TRUE(installation.Ready());
    if (c.gameStarts) {
      ASSERT_TRUE(installation.AddGame());
    }
    const SLauncherRun run = installation.RunLauncher(L"-x");
    ASSERT_TRUE(run.process.started);
    if (c.gameStarts) {
      EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
      EXPECT_EQ(0u, run.process.exitCode);
      EXPECT_TRUE(installation.WaitForStart(installation.GamePath()).found);
    } else {
      ASSERT_TRUE(run.boxShown);
      EXPECT_NE(std::wstring::npos, run.boxText.find(L"(error code 52")) << Testing::Narrow(run.boxText);
      EXPECT_EQ(1u, run.process.exitCode);
    }
  }
}

}  // namespace
