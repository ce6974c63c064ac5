/*
 * Tests the choice between the game and the update tool by calling the launcher's functions
 * directly, without running the launcher itself. A table checks how a registered path is compared
 * under each kind of key. The fixture then runs the whole decision with StandIn in place of the
 * registration step: it counts its calls and returns the record the test has put in s_record. The
 * decision can change the current folder of the test process, so the fixture saves and restores
 * it.
 */
#include "GameLauncher/LaunchTarget.h"

#include <gtest/gtest.h>

#include <string>

#include "base/WindowsApi.h"
#include "testing/TestSupport.h"

namespace {

using Launcher::InstallationRecord;
using Launcher::NamesThisInstallation;

constexpr const wchar_t* kGame = L"C:\\Games\\Vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe";
constexpr const wchar_t* kEditionKey = L"Software\\Orvane\\Vandrel\\GameUpdate";

// An empty first field in the record means the fixed key: the registered path is compared with the
// game path, ignoring letter case, and the second field plays no part. With a key named there, the
// registered path must equal the second field exactly, and an empty second field matches nothing,
// not even an empty registered path.
TEST(LaunchTarget, ComparesTheRegisteredExecPathByTheRulesOfItsKey) {
  const struct {
    const char* name;
    InstallationRecord record;
    const wchar_t* registered;
    bool names;
  } cases[] = {
      {"fixed key, same path", {L"", L""}, kGame, true},
      {"fixed key, other letter case", {L"", L""}, L"c:\\GAMES\\vandrel\\data\\base\\_dbg\\bin\\release\\vandrelr.EXE", true},
      {"fixed key, another installation", {L"", L""}, L"D:\\Vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe", false},
      {"fixed key ignores the derived path", {L"", L"D:\\Other.exe"}, kGame, true},
      {"edition key, exact", {kEditionKey, kGame}, kGame, true},
      {"edition key, other letter case", {kEditionKey, kGame}, L"c:\\games\\vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe", false},
      {"edition key compares with the derived path, not the game path", {kEditionKey, L"D:\\Edition\\Game.exe"},
       L"D:\\Edition\\Game.exe", true},
      {"edition key, empty derived path", {kEditionKey, L""}, L"", false},
      {"edition key, empty derived path, game path registered", {kEditionKey, L""}, kGame, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.names, NamesThisInstallation(c.record, kGame, c.registered));
  }
}

// The decision reads the key of the record it is given, and only when the
// update tool is there.
class LaunchTargetDecision : public testing::Test {
protected:
  // Static because StandIn has no fixture object to reach. Both outlive a single test: SetUp
  // resets the counter, while s_record keeps its content until a test assigns it.
  static int s_registrations;
  static InstallationRecord s_record;
  static InstallationRecord StandIn(const std::wstring&) {
    ++s_registrations;
    return s_record;
  }

  void SetUp() override {
    s_registrations = 0;
    wchar_t current[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, current);
    m_previousFolder = current;
    m_tool = m_folder / L"Tool.exe";
    m_game = m_folder / L"Game.exe";
  }
  // Runs before the members are destroyed. Windows does not remove a folder that is a process's
  // current one, so m_folder could not be cleaned up otherwise.
  void TearDown() override { SetCurrentDirectoryW(m_previousFolder.c_str()); }

  Launcher::LaunchDecision Decide(uint32_t* lastError) const {
    return Launcher::ChooseLaunchTarget(m_tool.c_str(), m_folder.Path().c_str(), m_game.c_str(), lastError, StandIn);
  }

  Testing::CScopedTempDir m_folder;
  Testing::CScopedRegistryKey m_key{HKEY_LOCAL_MACHINE, kEditionKey};
  std::wstring m_previousFolder;
  std::wstring m_tool;
  std::wstring m_game;
};

int LaunchTargetDecision::s_registrations = 0;
InstallationRecord LaunchTargetDecision::s_record;

TEST_F(LaunchTargetDecision, WithoutTheUpdateToolNothingIsRegisteredOrRead) {
  // An arbitrary start value: finding 77 again afterwards shows that the decision did not touch
  // the error code.
  uint32_t lastError = 77;
  EXPECT_EQ(Launcher::StartGame, Decide(&lastError));
  EXPECT_EQ(0, s_registrations);
  EXPECT_EQ(77u, lastError);
}

TEST_F(LaunchTargetDecision, StartsTheUpdateToolThatTheRecordsKeyNames) {
  // No program: the start fails, which shows that it was attempted.
  ASSERT_TRUE(Testing::WriteFileBytes(m_tool, "no program"));
  // The record names the edition key and the derived path; the ExecPath set below equals that path
  // exactly, so the comparison succeeds.
  s_record = InstallationRecord{kEditionKey, m_game};
  m_key.SetString(L"Info", L"Retail");
  m_key.SetString(L"InstallDir", m_folder.Path());
  m_key.SetString(L"ExecPath", m_game);
  uint32_t lastError = 0;
  EXPECT_EQ(Launcher::UpdateToolFailed, Decide(&lastError));
  EXPECT_EQ(1, s_registrations);
  EXPECT_NE(0u, lastError);
  wchar_t current[MAX_PATH * 4] = {};
  GetCurrentDirectoryW(MAX_PATH * 4, current);
  // The folder was changed for the start attempt and stays changed after the failure.
  EXPECT_EQ(m_folder.Path(), std::wstring(current)) << "the update tool's folder";

  // The tool file is still there and ExecPath still matches, so the unusable InstallDir alone
  // turns the result from UpdateToolFailed to StartGame.
  m_key.SetDword(L"InstallDir", 1);  // present, but no text
  EXPECT_EQ(Launcher::StartGame, Decide(&lastError));
}

}  // namespace
