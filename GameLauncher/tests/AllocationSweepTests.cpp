// The installation registration when an allocation fails, at every allocation
// it makes on the example edition file: nothing raised, the full record or
// that of an installation without edition file, registry values that are
// either missing or right, and nothing leaked.
#include <gtest/gtest.h>

#include <string>

#include "GameLauncher/InstallationRegistration.h"
#include "GameLauncher/tests/Installation.h"
#include "testing/AllocationHooks.h"
#include "testing/TestSupport.h"

namespace {

using Testing::EAllocationOutcome;
using Testing::SAttempt;

using LauncherTesting::kEditionKey;
using LauncherTesting::kExampleEdition;

TEST(AllocationSweep, RegistrationRecordsTheInstallationOrFallsBack) {
  Testing::CScopedTempDir folder;
  ASSERT_TRUE(Testing::MakeFolders(folder / L"Data\\Base\\Qar"));
  ASSERT_TRUE(Testing::WriteFileBytes(folder / L"Data\\Base\\Qar\\vdlsku.ini", kExampleEdition));
  const std::wstring execPath = folder / L"Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe";

  Testing::SweepAllocationFailures("RegisterInstallation", [&](Testing::CSweepStep& step) {
    Testing::CScopedRegistryKey key(HKEY_LOCAL_MACHINE, kEditionKey);
    Launcher::InstallationRecord record;
    const SAttempt attempt = step.Attempt([&] { record = Launcher::RegisterInstallation(folder.Path()); });
    // Whatever was written is right: a value is missing or holds its text.
    if (key.HasValue(L"info")) {
      EXPECT_EQ(L"Retail Edition", key.GetString(L"info"));
    }
    if (key.HasValue(L"installdir")) {
      EXPECT_EQ(folder.Path(), key.GetString(L"installdir"));
    }
    if (key.HasValue(L"execPath")) {
      EXPECT_EQ(execPath, key.GetString(L"execPath"));
    }
    // Exhausted memory keeps no player from the game: the registration
    // raises nothing.
    ASSERT_EQ(EAllocationOutcome::eCompleted, attempt.outcome)
        << Testing::ToString(attempt.outcome) << " " << attempt.message;
    if (record.editionKey.empty()) {
      // Given up on the way: as if there were no edition file. The values
      // written before that are right (above), and the decision reads the
      // fixed key.
      EXPECT_TRUE(attempt.injected);
      EXPECT_TRUE(record.derivedExecPath.empty());
      return;
    }
    EXPECT_EQ(kEditionKey, record.editionKey);
    EXPECT_EQ(execPath, record.derivedExecPath);
    if (!attempt.injected) {
      EXPECT_TRUE(key.HasValue(L"info") && key.HasValue(L"installdir") && key.HasValue(L"execPath"));
    }
  });
}

}  // namespace
