// The launcher's registration of its installation from the edition file, as
// the update tool sees it: which registry values the real launcher writes and
// which program it then starts.

#include <gtest/gtest.h>

#include <string>

#include "GameLauncher/tests/Installation.h"
#include "base/ScopedHandle.h"
#include "testing/TestSupport.h"

namespace {

using LauncherTesting::CInstallation;
using LauncherTesting::kEditionKey;
using LauncherTesting::kEditionRelative;
using LauncherTesting::kExampleEdition;
using LauncherTesting::kFixedKey;
using LauncherTesting::SLauncherRun;

class RegistrationTest : public testing::Test {
protected:
  // Declared before m_installation, which is built from its path; members are initialised in this
  // order and destroyed in reverse.
  Testing::CScopedTempDir m_folder;
  Testing::CScopedRegistryKey m_fixedKey{HKEY_LOCAL_MACHINE, kFixedKey};
  Testing::CScopedRegistryKey m_editionKey{HKEY_LOCAL_MACHINE, kEditionKey};
  CInstallation m_installation{m_folder.Path()};

  void SetUp() override {
    ASSERT_TRUE(m_installation.Ready());
    // Both programs are laid out, so whichever one the launcher picks can leave a record.
    ASSERT_TRUE(m_installation.AddGame());
    ASSERT_TRUE(m_installation.AddUpdateTool());
  }

  void PutEdition(const std::string& text) const { ASSERT_TRUE(m_installation.PutFile(kEditionRelative, text)); }

  void RegisterFixedKey() const {
    // Registers a matching path, so a launcher that consults the fixed key will find its own
    // installation there.
    LauncherTesting::RegisterFixedKey(m_fixedKey, m_installation, m_installation.GamePath());
  }

  // Runs the launcher and tells which program it started.
  std::wstring RunAndSeeWhatStarted() const {
    const SLauncherRun run = m_installation.RunLauncher(L"-x");
    EXPECT_TRUE(run.process.started);
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
    // Without this the two checks below could look too early and report "nothing" for a program
    // that is still starting.
    EXPECT_TRUE(run.startsSettled);
    const bool tool = m_installation.HasStarted(m_installation.UpdateToolPath());
    const bool game = m_installation.HasStarted(m_installation.GamePath());
    // Reports all four outcomes by name, so a launcher that starts both programs fails the
    // comparison instead of passing as one of them. The records are not removed here: a second run
    // in the same installation needs them deleted first.
    return tool ? (game ? L"both" : L"update tool") : (game ? L"game" : L"nothing");
  }

  void ExpectNoEditionValues() const {
    // Registry value names ignore letter case, so execPath here and ExecPath elsewhere in these
    // tests are the same value.
    EXPECT_FALSE(m_editionKey.HasValue(L"info"));
    EXPECT_FALSE(m_editionKey.HasValue(L"installdir"));
    EXPECT_FALSE(m_editionKey.HasValue(L"execPath"));
  }
};

TEST_F(RegistrationTest, RecordsTheExampleInstallationAndHandsOverToTheUpdateTool) {
  PutEdition(kExampleEdition);
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail Edition", m_editionKey.GetString(L"info"));
  EXPECT_EQ(m_installation.Root(), m_editionKey.GetString(L"installdir"));
  // The edition file holds a path relative to the installation; the value written is the full
  // path, the root joined with it.
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
  EXPECT_FALSE(m_fixedKey.HasValue(L"ExecPath"));
}

TEST_F(RegistrationTest, TrimsSpacesAroundTheEqualsSign) {
  // Info and GameName have one space on each side of the equals sign, ExecPath has two in front of
  // its value and two behind. A space left in the path would show up in the exact comparison
  // below.
  PutEdition("[GameUpdate]\nInfo = Retail\nGameName = Vandrel\nExecPath =  Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe  \n");
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail", m_editionKey.GetString(L"info"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

TEST_F(RegistrationTest, StartsTheGameWithoutAnExecPathEvenWhenAnOlderOneMatches) {
  // This older value would match the game path. The game must start all the same, because without
  // an ExecPath line the edition gives no path to compare with.
  m_editionKey.SetString(L"ExecPath", m_installation.GamePath());
  PutEdition("[GameUpdate]\nInfo=Retail\nGameName=Vandrel\n");
  EXPECT_EQ(L"game", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail", m_editionKey.GetString(L"info"));
  // The missing ExecPath does not stop the other two values from being written.
  EXPECT_EQ(m_installation.Root(), m_editionKey.GetString(L"installdir"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath")) << "left as it was";
}

TEST_F(RegistrationTest, NeedsAnInfoValueFromTheEditionOrAnEarlierWriter) {
  const std::string edition = "[GameUpdate]\nGameName=Vandrel\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\n";
  PutEdition(edition);
  // The path is registered and matches, yet without Info the entry does not count as a
  // registration.
  EXPECT_EQ(L"game", RunAndSeeWhatStarted());
  EXPECT_FALSE(m_editionKey.HasValue(L"info"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));

  // Clears the first run's record; otherwise the second run would be reported as "both".
  DeleteFileW((m_installation.GamePath() + L".started.txt").c_str());
  // Supplies the one value that was missing. The edition file still has no Info line, so the
  // launcher must leave this text alone, as the last check confirms.
  m_editionKey.SetString(L"Info", L"left by the update tool");
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"left by the update tool", m_editionKey.GetString(L"info"));
}

TEST_F(RegistrationTest, RewritesAnExecPathOfAnotherLetterCase) {
  std::wstring older = m_installation.GamePath();
  for (wchar_t& unit : older) unit = static_cast<wchar_t>(towlower(unit));
  // Makes sure that lowering changed something; with equal paths the test would prove nothing.
  ASSERT_NE(older, m_installation.GamePath());
  m_editionKey.SetString(L"ExecPath", older);
  PutEdition(kExampleEdition);
  // An edition entry is compared with exact letter case, so the update tool starts only if the
  // launcher rewrites the path before it decides.
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

TEST_F(RegistrationTest, ReadsAUtf16EditionFileWithItsMark) {
  const std::wstring text = Testing::Widen(kExampleEdition);
  // The UTF-16 little-endian byte order mark, followed by the text as raw two-byte units. The
  // length is passed to append because the bytes contain zeros, which would end a C string.
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  PutEdition(bytes);
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

// Without a readable edition file the game's fixed key decides.
struct SNoEditionCase {
  const char* name;
  void (*prepare)(const CInstallation& installation);
};

// The lambdas capture nothing, so they convert to the plain function pointer in SNoEditionCase. An
// ASSERT_TRUE inside one leaves just that lambda; the test itself goes on.
const SNoEditionCase kNoEditionCases[] = {
    {"no edition file", [](const CInstallation&) {}},
    {"a folder in its place",
     [](const CInstallation& installation) { ASSERT_TRUE(installation.PutFolder(kEditionRelative)); }},
    {"no game name in it",
     [](const CInstallation& installation) {
       // Info and ExecPath are present, so the missing GameName is what sends the launcher to the
       // fixed key.
       ASSERT_TRUE(installation.PutFile(kEditionRelative, "[GameUpdate]\nInfo=Retail\nExecPath=Game.exe\n"));
     }},
};

TEST_F(RegistrationTest, FallsBackToTheFixedKeyWithoutAGameName) {
  for (const SNoEditionCase& c : kNoEditionCases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so no edition file or start record carries over from the one
    // before.
    Testing::CScopedTempDir folder;
    CInstallation installation(folder.Path());
    ASSERT_TRUE(installation.Ready() && installation.AddGame() && installation.AddUpdateTool());
    c.prepare(installation);
    // The fixed key is shared by the cases and is rewritten each time to name the current
    // installation; the previous case's path would no longer match.
    LauncherTesting::RegisterFixedKey(m_fixedKey, installation, installation.GamePath());

    const SLauncherRun run = installation.RunLauncher();
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
    // Waits for the probe to end as well, because its folder is removed at the end of this pass.
    EXPECT_TRUE(installation.WaitForStart(installation.UpdateToolPath()).found);
    ExpectNoEditionValues();
  }
}

TEST_F(RegistrationTest, GoesOnWithTheFixedKeyWhileAnotherProcessHoldsTheEditionFile) {
  PutEdition(kExampleEdition);
  const std::wstring edition = m_installation.PathOf(kEditionRelative);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::wstring line = L"\"" + Testing::ProgramFolder() + L"\\FileHolder.exe\" \"" + edition + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CBase::CScopedKernelHandle holder(info.hProcess);
  CBase::CScopedKernelHandle holderThread(info.hThread);
  // The holder signals with this file. Starting the launcher earlier could let it read the edition
  // file before it is held.
  ASSERT_TRUE(Testing::WaitForFile(edition + L".held"));

  // The fixed key names this installation, so the update tool starts only if
  // the launcher survives the unreadable edition file and reads it.
  RegisterFixedKey();
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  // Shows that the update tool was reached through the fixed key and not through an edition file
  // that was read after all.
  ExpectNoEditionValues();

  TerminateProcess(holder.Get(), 0);
  // Termination is asynchronous. The holder must be gone before the temporary folder is removed,
  // as it may still have the file open.
  WaitForSingleObject(holder.Get(), 5000);
}

// A player without rights on the local machine: the registry refuses every
// write of the registration, and the decision reads what the entry already
// holds.
struct SRefusedWriteCase {
  const char* name;
  bool olderEntryMatches;  // else it names another installation
  bool fixedKeyMatches;
  const wchar_t* started;
};

// In the last case the fixed key would allow the update tool, but a readable edition file with a
// game name ties the decision to the edition key, whose entry names another installation.
const SRefusedWriteCase kRefusedWriteCases[] = {
    {"an older entry names this installation", true, false, L"update tool"},
    {"an older entry names another installation", false, false, L"game"},
    {"edition mode never falls back to a matching fixed key", false, true, L"game"},
};

TEST_F(RegistrationTest, AfterRefusedWritesTheEntryAlreadyThereDecides) {
  // New Edition differs from the Old Edition already in the key, so a write that got through would
  // be seen.
  PutEdition("[GameUpdate]\r\nInfo=New Edition\r\nGameName=Vandrel\r\n"
             "ExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n");
  for (const SRefusedWriteCase& c : kRefusedWriteCases) {
    SCOPED_TRACE(c.name);
    Testing::CScopedRegistryKey editionKey(HKEY_LOCAL_MACHINE, kEditionKey);
    // The older entry has to be in place before the key is made read-only below.
    editionKey.SetString(L"Info", L"Old Edition");
    editionKey.SetString(L"InstallDir", L"C:\\Games\\Vandrel");
    editionKey.SetString(L"ExecPath", c.olderEntryMatches ? m_installation.GamePath()
                                                          : L"C:\\Games\\Vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe");
    Testing::CScopedRegistryKey fixedKey(HKEY_LOCAL_MACHINE, LauncherTesting::kFixedKey);
    if (c.fixedKeyMatches) LauncherTesting::RegisterFixedKey(fixedKey, m_installation, m_installation.GamePath());
    {
      // The block limits the lock to the launcher's run. Full access is back before the values are
      // checked and before editionKey goes out of scope.
      const LauncherTesting::CReadOnlyRegistryKey readOnly(HKEY_LOCAL_MACHINE, kEditionKey);
      ASSERT_TRUE(readOnly.IsLocked());
      EXPECT_EQ(c.started, RunAndSeeWhatStarted());
    }
    EXPECT_EQ(L"Old Edition", editionKey.GetString(L"info")) << "the write was refused";
    EXPECT_EQ(L"C:\\Games\\Vandrel", editionKey.GetString(L"installdir"));
    // The cases share one installation. If the update tool's record from the first case stayed,
    // the second would report "both" instead of "game".
    for (const std::wstring& probe : {m_installation.GamePath(), m_installation.UpdateToolPath()})
      DeleteFileW((probe + L".started.txt").c_str());
  }
}

}  // namespace
