// The launcher's registration of its installation from the edition file, as
// the update tool sees it: which registry values the real launcher writes and
// which program it then starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameLauncher/tests/Installation.h"
#include "base/ScopedHandle.h"
#include "base/io/FileMode.h"
#include "base/io/WindowsFileStream.h"
#include "testing/TestSupport.h"

namespace {

using LauncherTesting::CInstallation;
using LauncherTesting::kEditionKey;
using LauncherTesting::kEditionRelative;
using LauncherTesting::kExampleEdition;
using LauncherTesting::kFixedKey;
using LauncherTesting::SLauncherRun;

// Each test gets a fresh installation with both probes in place, so the edition file and the two
// registry keys alone decide whether the update tool or the game starts. The scoped keys keep one
// test's values from deciding the next.
class RegistrationTest : public testing::Test {
protected:
  // Must stay declared before m_installation, whose initializer reads the folder's path. Members
  // are destroyed in reverse order, so the folder also outlives the installation that uses it.
  Testing::CScopedTempDir m_folder;
  Testing::CScopedRegistryKey m_fixedKey{HKEY_LOCAL_MACHINE, kFixedKey};
  Testing::CScopedRegistryKey m_editionKey{HKEY_LOCAL_MACHINE, kEditionKey};
  CInstallation m_installation{m_folder.Path()};

  void SetUp() override {
    ASSERT_TRUE(m_installation.Ready());
    ASSERT_TRUE(m_installation.AddGame());
    ASSERT_TRUE(m_installation.AddUpdateTool());
  }

  void PutEdition(const std::string& text) const { ASSERT_TRUE(m_installation.PutFile(kEditionRelative, text)); }

  // Makes the fixed key name this installation. A test that calls this and still sees the game
  // start has shown that the launcher did not use the fixed key.
  void RegisterFixedKey() const {
    LauncherTesting::RegisterFixedKey(m_fixedKey, m_installation, m_installation.GamePath());
  }

  // Runs the launcher and tells which program it started.
  std::wstring RunAndSeeWhatStarted() const {
    // RunLauncher returns only after everything it started has ended, so the two HasStarted
    // answers below are final. The checks are EXPECT because ASSERT needs a function returning
    // void. The probes' records stay on disk: a second call in one test needs them deleted first,
    // or an earlier start is counted again.
    const SLauncherRun run = m_installation.RunLauncher(L"-x");
    EXPECT_TRUE(run.process.started);
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
    EXPECT_TRUE(run.startsSettled);
    const bool tool = m_installation.HasStarted(m_installation.UpdateToolPath());
    const bool game = m_installation.HasStarted(m_installation.GamePath());
    return tool ? (game ? L"both" : L"update tool") : (game ? L"game" : L"nothing");
  }

  // Looks only below the key for the game name Vandrel. Registry value names ignore letter case,
  // so "info" here also finds a value written as "Info".
  void ExpectNoEditionValues() const {
    EXPECT_FALSE(m_editionKey.HasValue(L"info"));
    EXPECT_FALSE(m_editionKey.HasValue(L"installdir"));
    EXPECT_FALSE(m_editionKey.HasValue(L"execPath"));
  }
};

// A value as a 64-bit program reads it; empty when the key or the value is missing.
std::wstring ReadIn64BitView(const std::wstring& path, const wchar_t* name) {
  wchar_t value[512] = {};
  // Holds back one zeroed unit as terminator: 1024 bytes less 2 leaves room for 511 characters. A
  // longer value makes the read fail and so comes back as empty.
  DWORD bytes = sizeof value - sizeof value[0];
  // RRF_SUBKEY_WOW6464KEY selects the 64-bit view whatever the bitness of the caller; without it a
  // 32-bit test would be redirected to the launcher's own view. A value of another type than
  // REG_SZ counts as missing.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                   &bytes) != ERROR_SUCCESS)
    return L"";
  return value;
}

TEST_F(RegistrationTest, RecordsTheExampleInstallationAndHandsOverToTheUpdateTool) {
  PutEdition(kExampleEdition);
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail Edition", m_editionKey.GetString(L"info"));
  EXPECT_EQ(m_installation.Root(), m_editionKey.GetString(L"installdir"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
  // The fixed key was left empty, so the hand-over can only come from the edition's entry, and the
  // launcher must not have filled in the fixed key on the way.
  EXPECT_FALSE(m_fixedKey.HasValue(L"ExecPath"));

  // The launcher is a 32-bit program: on 64-bit Windows its key is in the
  // registry's 32-bit view, where a 64-bit update tool finds it below
  // Wow6432Node.
  BOOL wow64 = FALSE;
  // Asks about the test program itself: the answer is true only for a 32-bit process on 64-bit
  // Windows, which therefore shares the launcher's registry view.
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  ASSERT_TRUE(wow64) << "the test world is a 64-bit Windows";
  EXPECT_EQ(L"Retail Edition", ReadIn64BitView(L"Software\\Wow6432Node\\Orvane\\Vandrel\\GameUpdate", L"info"));
  // The same path without Wow6432Node must stay empty in the 64-bit view, which shows that the
  // launcher wrote to its own view and not to both.
  EXPECT_EQ(L"", ReadIn64BitView(kEditionKey, L"info"));
}

TEST_F(RegistrationTest, TrimsSpacesAroundTheEqualsSign) {
  // Spaces stand before and after the equals signs and also at the end of the ExecPath line. One
  // left in the value would make the stored path differ from GamePath in the check below.
  PutEdition("[GameUpdate]\nInfo = Retail\nGameName = Vandrel\nExecPath =  Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe  \n");
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail", m_editionKey.GetString(L"info"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

TEST_F(RegistrationTest, StartsTheGameWithoutAnExecPathEvenWhenAnOlderOneMatches) {
  // This value alone would match the installation. The game starts all the same, so a matching
  // entry does not count when the edition file itself names no ExecPath.
  m_editionKey.SetString(L"ExecPath", m_installation.GamePath());
  PutEdition("[GameUpdate]\nInfo=Retail\nGameName=Vandrel\n");
  EXPECT_EQ(L"game", RunAndSeeWhatStarted());
  EXPECT_EQ(L"Retail", m_editionKey.GetString(L"info"));
  EXPECT_EQ(m_installation.Root(), m_editionKey.GetString(L"installdir"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath")) << "left as it was";
}

TEST_F(RegistrationTest, NeedsAnInfoValueFromTheEditionOrAnEarlierWriter) {
  const std::string edition = "[GameUpdate]\nGameName=Vandrel\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\n";
  PutEdition(edition);
  // A missing Info does not stop the other values: execPath is written, yet the entry is
  // incomplete and the game starts.
  EXPECT_EQ(L"game", RunAndSeeWhatStarted());
  EXPECT_FALSE(m_editionKey.HasValue(L"info"));
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));

  // Removes the game's record of the first run; with it still there the second run would be
  // reported as "both".
  DeleteFileW((m_installation.GamePath() + L".started.txt").c_str());
  m_editionKey.SetString(L"Info", L"left by the update tool");
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(L"left by the update tool", m_editionKey.GetString(L"info"));
}

TEST_F(RegistrationTest, RewritesAnExecPathOfAnotherLetterCase) {
  std::wstring older = m_installation.GamePath();
  for (wchar_t& unit : older) unit = static_cast<wchar_t>(towlower(unit));
  // Guards the test's premise: a path without capitals would equal its lower-case form, and the
  // last check would pass without any rewrite.
  ASSERT_NE(older, m_installation.GamePath());
  m_editionKey.SetString(L"ExecPath", older);
  PutEdition(kExampleEdition);
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  // This comparison respects letter case, so it is the one that proves the rewrite; the update
  // tool's start alone would not show which spelling is stored.
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

TEST_F(RegistrationTest, ReadsAUtf16EditionFileWithItsMark) {
  const std::wstring text = Testing::Widen(kExampleEdition);
  std::string bytes = "\xFF\xFE";
  // Appends the raw little-endian units with an explicit length, because every second byte of this
  // ASCII text is zero: '[' becomes 5B 00, and a copy up to the first zero would end there.
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  PutEdition(bytes);
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  EXPECT_EQ(m_installation.GamePath(), m_editionKey.GetString(L"execPath"));
}

// Without a readable edition file the game's fixed key decides.
struct SNoEditionCase {
  // The prepare functions capture nothing, so they convert to plain function pointers. An ASSERT
  // inside one returns from that function only, not from the test that called it.
  const char* name;
  void (*prepare)(const CInstallation& installation);
};

const SNoEditionCase kNoEditionCases[] = {
    {"no edition file", [](const CInstallation&) {}},
    {"a folder in its place",
     [](const CInstallation& installation) { ASSERT_TRUE(installation.PutFolder(kEditionRelative)); }},
    {"no game name in it",
     [](const CInstallation& installation) {
       // Info and ExecPath are there, but the registry key is named after GameName, so without it
       // there is no entry to write them to.
       ASSERT_TRUE(installation.PutFile(kEditionRelative, "[GameUpdate]\nInfo=Retail\nExecPath=Game.exe\n"));
     }},
};

TEST_F(RegistrationTest, FallsBackToTheFixedKeyWithoutAGameName) {
  for (const SNoEditionCase& c : kNoEditionCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no edition file or start record is left over from the
    // case before. The fixed key must then be registered again, since it names the folder.
    Testing::CScopedTempDir folder;
    CInstallation installation(folder.Path());
    ASSERT_TRUE(installation.Ready() && installation.AddGame() && installation.AddUpdateTool());
    c.prepare(installation);
    LauncherTesting::RegisterFixedKey(m_fixedKey, installation, installation.GamePath());

    const SLauncherRun run = installation.RunLauncher();
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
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
  // CreateProcessW may write into its command line, hence a modifiable string. Both paths are
  // quoted because a temporary or program folder may contain spaces.
  std::wstring line = L"\"" + Testing::ProgramFolder() + L"\\FileHolder.exe\" \"" + edition + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CBase::CScopedKernelHandle holder(info.hProcess);
  CBase::CScopedKernelHandle holderThread(info.hThread);
  // The holder writes this marker only after it has opened the edition file without sharing.
  // Starting the launcher earlier could let it read the file and register the edition normally.
  ASSERT_TRUE(Testing::WaitForFile(edition + L".held"));

  // The fixed key names this installation, so the update tool starts only if
  // the launcher survives the unreadable edition file and reads it.
  RegisterFixedKey();
  EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
  ExpectNoEditionValues();

  // Termination is only requested here and completes later. The wait lets the holder's file handle
  // close before the fixture removes the folder.
  TerminateProcess(holder.Get(), 0);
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

// With the writes refused, the older ExecPath stays in force. In the first case it equals the path
// from the edition file and the update tool starts; in the other two it differs and the game
// starts, even where the fixed key would match.
const SRefusedWriteCase kRefusedWriteCases[] = {
    {"an older entry names this installation", true, false, L"update tool"},
    {"an older entry names another installation", false, false, L"game"},
    {"edition mode never falls back to a matching fixed key", false, true, L"game"},
};

TEST_F(RegistrationTest, AfterRefusedWritesTheEntryAlreadyThereDecides) {
  PutEdition("[GameUpdate]\r\nInfo=New Edition\r\nGameName=Vandrel\r\n"
             "ExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n");
  for (const SRefusedWriteCase& c : kRefusedWriteCases) {
    SCOPED_TRACE(c.name);
    Testing::CScopedRegistryKey editionKey(HKEY_LOCAL_MACHINE, kEditionKey);
    editionKey.SetString(L"Info", L"Old Edition");
    // Names another folder in every case, the matching one included, so it is ExecPath that tells
    // the cases apart.
    editionKey.SetString(L"InstallDir", L"C:\\Games\\Vandrel");
    editionKey.SetString(L"ExecPath", c.olderEntryMatches ? m_installation.GamePath()
                                                          : L"C:\\Games\\Vandrel\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe");
    Testing::CScopedRegistryKey fixedKey(HKEY_LOCAL_MACHINE, LauncherTesting::kFixedKey);
    if (c.fixedKeyMatches) LauncherTesting::RegisterFixedKey(fixedKey, m_installation, m_installation.GamePath());
    {
      // The inner block ends the lock before editionKey goes out of scope: full access must be
      // back by then, or the key could not be removed. The values below are read after the lock
      // has gone, too.
      const LauncherTesting::CReadOnlyRegistryKey readOnly(HKEY_LOCAL_MACHINE, kEditionKey);
      ASSERT_TRUE(readOnly.IsLocked());
      EXPECT_EQ(c.started, RunAndSeeWhatStarted());
    }
    EXPECT_EQ(L"Old Edition", editionKey.GetString(L"info")) << "the write was refused";
    EXPECT_EQ(L"C:\\Games\\Vandrel", editionKey.GetString(L"installdir"));
    // All cases share one installation, so both records go before the next run. Deleting the one
    // that was never written fails harmlessly.
    for (const std::wstring& probe : {m_installation.GamePath(), m_installation.UpdateToolPath()})
      DeleteFileW((probe + L".started.txt").c_str());
  }
}

// The texts the entry's readers take: a value of 510 characters, a game name
// of 255. One more, and the edition file counts as unreadable: nothing is
// written, and the fixed key (here naming no installation) decides.
struct SBoundCase {
  const char* name;
  std::string info;
  std::string gameName;
  int execPathBeyond;  // the derived game path's length minus 510
  // Also tells which program starts: the update tool when the values were written, otherwise the
  // game.
  bool written;
};

const std::string kE = "\xC3\xA9";  // one UTF-16 unit from two bytes

// The count constructor of std::string repeats a single char; kE is two bytes long and needs this
// loop.
std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(RegistrationTest, TextsTheReadersCannotTakeAreNotWritten) {
  const SBoundCase cases[] = {
      {"an Info of 510 characters, in 1020 bytes", Repeat(kE, 510), "Vandrel", 0, true},
      {"an Info of 511 characters", std::string(511, 'i'), "Vandrel", 0, false},
      {"a GameName of 255 characters, in 510 bytes", "Retail", Repeat(kE, 255), 0, true},
      {"a GameName of 256 characters", "Retail", std::string(256, 'V'), 0, false},
      {"a game path of 511 characters", "Retail", "Vandrel", 1, false},
  };
  for (const SBoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::CScopedTempDir folder;
    CInstallation installation(folder.Path());
    ASSERT_TRUE(installation.Ready() && installation.AddGame() && installation.AddUpdateTool());
    const std::wstring root = installation.Root();
    // Sizes the value so that root, backslash and execPath together have 510 + execPathBeyond
    // units. With a root of 40 units and 0 beyond, 469 are left: 40 + 1 + 469 = 510. The
    // arithmetic is unsigned, so the root must not be longer than 509 units.
    const std::string execPath(510 + c.execPathBeyond - root.size() - 1, 'e');
    ASSERT_TRUE(installation.PutFile(kEditionRelative, "[GameUpdate]\r\nInfo=" + c.info + "\r\nGameName=" + c.gameName +
                                                           "\r\nExecPath=" + execPath + "\r\n"));
    const std::wstring gameKey = L"Software\\Orvane\\" + Testing::Widen(c.gameName);
    // Declared before the subkey's holder and so destroyed after it: the GameUpdate key goes
    // first, then its parent.
    const Testing::CScopedRegistryKey game(HKEY_LOCAL_MACHINE, gameKey);  // the game's key goes too
    const Testing::CScopedRegistryKey key(HKEY_LOCAL_MACHINE, gameKey + L"\\GameUpdate");

    const SLauncherRun run = installation.RunLauncher();
    EXPECT_EQ(0u, run.process.exitCode);
    EXPECT_FALSE(run.boxShown) << Testing::Narrow(run.boxText);
    EXPECT_TRUE(run.startsSettled);
    EXPECT_EQ(c.written, installation.HasStarted(installation.UpdateToolPath()));
    EXPECT_EQ(!c.written, installation.HasStarted(installation.GamePath()));
    // All three values share one expectation, because a single text beyond its bound must keep the
    // other two from being written as well.
    EXPECT_EQ(c.written, key.HasValue(L"info"));
    EXPECT_EQ(c.written, key.HasValue(L"installdir"));
    EXPECT_EQ(c.written, key.HasValue(L"execPath"));
    if (c.written) {
      EXPECT_EQ(Testing::Widen(c.info), key.GetString(L"info"));
      EXPECT_EQ(root + L"\\" + Testing::Widen(execPath), key.GetString(L"execPath"));
    }
  }
}

// The subkeys of HKLM\Software\Orvane.
std::vector<std::wstring> OrvaneKeys() {
  std::vector<std::wstring> names;
  HKEY orvane = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Orvane", 0, KEY_READ, &orvane) != ERROR_SUCCESS) return names;
  // A key name has at most 255 characters; the last unit is for the terminator.
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew on each pass: the call takes the buffer size here and replaces it with the name's
    // length. Kept from a short name, it would make a longer one fail and end the list early.
    DWORD length = 256;
    if (RegEnumKeyExW(orvane, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(orvane);
  return names;
}

// Writes the edition file with one value of count bytes, a block at a time:
// the test program need not hold it.
bool PutHugeEdition(const std::wstring& path, const std::string& head, size_t count, const std::string& tail) {
  CBase::CWindowsFileStream file;
  if (!file.Open(Testing::Narrow(path).c_str(), CBase::eFileCreateAlways | CBase::eFileWrite)) return false;
  const std::string block(1 << 20, 'x');
  file.Write(head.data(), static_cast<uint32_t>(head.size()));
  // Writes whole blocks of 1 MiB and then the rest: a count of 200 << 20 takes exactly 200 passes,
  // and a count below one block takes a single shorter one.
  for (size_t left = count; left > 0;) {
    const size_t piece = left < block.size() ? left : block.size();
    file.Write(block.data(), static_cast<uint32_t>(piece));
    left -= piece;
  }
  file.Write(tail.data(), static_cast<uint32_t>(tail.size()));
  return true;
}

TEST_F(RegistrationTest, AHugeValueNeitherEndsTheLauncherNorIsWritten) {
  // Far beyond anything the registry's readers take, and big enough that
  // turning it into UTF-16 for the registry would exhaust the launcher's
  // memory. The player gets what an unreadable edition file gives: the fixed
  // key, which here names this installation, decides.
  struct {
    const char* name;
    std::string head;
    size_t bytes;
    std::string tail;
  } const cases[] = {
      {"a GameName of 200 MB", "[GameUpdate]\r\nInfo=Retail\r\nGameName=", 200u << 20,
       "\r\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n"},
      {"an Info of 300 MB", "[GameUpdate]\r\nGameName=Vandrel\r\nInfo=", 300u << 20,
       "\r\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n"},
  };
  RegisterFixedKey();
  const std::wstring edition = m_installation.PathOf(kEditionRelative);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Creates the folders above the edition file, which PutHugeEdition needs to be there when it
    // opens the path.
    ASSERT_TRUE(m_installation.PutFile(kEditionRelative, ""));
    ASSERT_TRUE(PutHugeEdition(edition, c.head, c.bytes, c.tail));
    // Without this the record of the first case would satisfy the check in the second, even if no
    // update tool had started.
    DeleteFileW((m_installation.UpdateToolPath() + L".started.txt").c_str());
    EXPECT_EQ(L"update tool", RunAndSeeWhatStarted());
    DeleteFileW(edition.c_str());
    ExpectNoEditionValues();
    // ExpectNoEditionValues looks only below Vandrel, so a key made from the huge GameName would
    // escape it. Eight characters are enough to recognise such a key even if its name had been
    // cut.
    for (const std::wstring& name : OrvaneKeys()) EXPECT_NE(L"xxxxxxxx", name.substr(0, 8)) << "a key for the name";
  }
}

}  // namespace
