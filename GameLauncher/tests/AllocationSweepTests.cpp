// The installation registration when an allocation fails, at every allocation
// it makes on the example edition file: no crash, "Out of memory!" or the
// record of an installation without edition file, registry values that are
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
    if (attempt.outcome != EAllocationOutcome::eCompleted) {
      // Outside the edition file's reading, exhausted memory ends the
      // launcher as any exception of the library does: "Out of memory!" from
      // the library's buffers, std::bad_alloc from the UTF-16 strings (standard
      // strings) and the document's own object.
      EXPECT_TRUE(attempt.outcome == EAllocationOutcome::eOutOfMemory ||
                  attempt.outcome == EAllocationOutcome::eBadAlloc)
          << Testing::ToString(attempt.outcome) << " " << attempt.message;
      return;
    }
    if (record.editionKey.empty()) {
      // The edition file could not be read: as if there were none, nothing written.
      EXPECT_TRUE(attempt.injected);
      EXPECT_TRUE(record.derivedExecPath.empty());
      EXPECT_FALSE(key.HasValue(L"info") || key.HasValue(L"installdir") || key.HasValue(L"execPath"));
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
