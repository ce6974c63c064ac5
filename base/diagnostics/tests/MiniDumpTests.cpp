/*
 * Runs the minidump writer against temporary folders and judges it by the files left behind, their
 * names and first bytes, and in some tests the trace lines it prints. Tests that dump in this
 * process load DbgHelp, set folder and name prefix, dump, and release the location before
 * checking. Where printed lines matter, a trace callback gathers them in one shared string. One
 * test starts two child processes instead, so that dumps of separate processes meet in one folder.
 */
#include "base/diagnostics/MiniDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/WindowsApi.h"
#include "base/ScopedHandle.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/Trace.h"
#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

// Outlives a single test, so a test that reads it clears it first; otherwise an earlier test's
// success line could satisfy the search.
std::string Printed;

int CollectLine(const char* line) {
  Printed += line;
  return 0;
}

// File names only, without the folder, in whatever order the system lists them. A missing folder
// and one without dumps both give an empty list.
std::vector<std::wstring> DumpFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder + L"\\*.dmp").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

TEST(MiniDump, WritesADatedMdmpFileIntoTheChosenFolder) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  Testing::CScopedTempDir temp;
  // No trailing separator: one is added.
  CBase::SetMiniDumpLocation(CBase::CUtf8String(temp.Path()), CBase::CUtf8String("Unit"));
  Printed.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteMiniDump(nullptr);
  CBase::TraceSetLineCallback(nullptr);
  CBase::ReleaseMiniDumpLocation();

  EXPECT_NE(Printed.find("Minidump successfully written.\n"), std::string::npos) << Printed;
  const std::vector<std::wstring> files = DumpFiles(temp.Path());
  // Ends the test on a wrong count, because the lines below index the first file.
  ASSERT_EQ(files.size(), 1u);
  // The pattern has to cover the whole name, so a counter such as _2 after the seconds would fail
  // here.
  EXPECT_TRUE(std::regex_match(Testing::Narrow(files[0]),
                               std::regex("Unit_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.dmp")))
      << Testing::Narrow(files[0]);
  EXPECT_EQ(Testing::ReadFileBytes(temp / files[0]).substr(0, 4), "MDMP");
}

TEST(MiniDump, NameTakenByAnotherFileGetsTheNextCounterAndLeavesThatFileAlone) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  Testing::CScopedTempDir temp;
  CBase::SetMiniDumpLocation(CBase::CUtf8String(temp.Path()), CBase::CUtf8String("Same"));
  // Every name of the next few seconds already exists, as another process's
  // dump of the same second would leave it.
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME start;
  // The local time goes through FILETIME only for arithmetic, with no zone conversion, so that
  // added seconds carry properly: 23:59:59 plus one second becomes 00:00:00 of the next day.
  SystemTimeToFileTime(&now, &start);
  std::vector<std::wstring> planted;
  const std::string plantedBytes(1 << 20, 'Z');
  for (int second = 0; second < 3; ++second) {
    ULARGE_INTEGER at = {{start.dwLowDateTime, start.dwHighDateTime}};
    // FILETIME counts in steps of 100 nanoseconds, so 10,000,000 steps make one second; the loop
    // plants the names for now and for one and two seconds later.
    at.QuadPart += static_cast<ULONGLONG>(second) * 10000000ULL;
    FILETIME time = {at.LowPart, at.HighPart};
    SYSTEMTIME local;
    FileTimeToSystemTime(&time, &local);
    wchar_t name[64];
    wsprintfW(name, L"Same_%d-%02d-%02d_%02d-%02d-%02d.dmp", local.wYear, local.wMonth, local.wDay, local.wHour,
              local.wMinute, local.wSecond);
    planted.push_back(name);
    ASSERT_TRUE(Testing::WriteFileBytes(temp / name, plantedBytes));
  }
  Printed.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteMiniDump(nullptr);
  CBase::TraceSetLineCallback(nullptr);
  CBase::ReleaseMiniDumpLocation();

  EXPECT_NE(Printed.find("Minidump successfully written.\n"), std::string::npos) << Printed;
  for (const std::wstring& name : planted)
    EXPECT_EQ(Testing::ReadFileBytes(temp / name), plantedBytes) << Testing::Narrow(name);
  const std::vector<std::wstring> files = DumpFiles(temp.Path());
  ASSERT_EQ(files.size(), planted.size() + 1);
  int counted = 0;
  for (const std::wstring& name : files) {
    const std::string narrow = Testing::Narrow(name);
    // The planted names have no counter and are passed over; the first counter handed out is 2, so
    // the new dump ends in _2.dmp.
    if (!std::regex_match(narrow, std::regex("Same_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_2\\.dmp"))) continue;
    ++counted;
    EXPECT_EQ(Testing::ReadFileBytes(temp / name).substr(0, 4), "MDMP");
  }
  EXPECT_EQ(counted, 1);
}

TEST(MiniDump, TwoProcessesDumpingIntoOneFolderAtOnceKeepBothDumps) {
  Testing::CScopedTempDir temp;
  const std::wstring eventName = L"CBaseMiniDumpTogether" + std::to_wstring(GetCurrentProcessId());
  // Manual reset, so that a single SetEvent releases both probes; an auto-reset event would let
  // only one through.
  const CBase::CScopedKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  ASSERT_TRUE(go);
  const std::wstring probe = Testing::ProgramFolder() + L"\\CrashProbe.exe";
  std::vector<std::thread> children;
  Testing::SProcessResult results[2];
  for (int i = 0; i < 2; ++i) {
    const std::wstring line = L"\"" + probe + L"\" dump-on:" + eventName + L" \"" + (temp / (L"probe" +
                              std::to_wstring(i) + L".log")) + L"\" \"" + temp.Path() + L"\"";
    // The index and the command line are copied, since the loop moves on while the thread still
    // runs. The results are shared by reference: each thread writes only its own element, and they
    // are read after the joins.
    children.emplace_back([&, i, line] { results[i] = Testing::RunProcess(probe, line, L"", 60000); });
  }
  // Both probes wait for the event once their handlers are installed; one
  // that comes late still finds it set, and must still keep its own dump.
  Sleep(2000);
  SetEvent(go.Get());
  for (std::thread& child : children) child.join();
  for (const Testing::SProcessResult& result : results) EXPECT_EQ(result.exitCode, 0u);
  const std::vector<std::wstring> files = DumpFiles(temp.Path());
  EXPECT_EQ(files.size(), 2u);
  for (const std::wstring& name : files)
    EXPECT_EQ(Testing::ReadFileBytes(temp / name).substr(0, 4), "MDMP") << Testing::Narrow(name);
}

// The local time to the second, as the dump's name has it.
std::string SecondNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

TEST(MiniDump, DumpsOfOneSecondGetNamesOfTheirOwn) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  Testing::CScopedTempDir temp;
  CBase::SetMiniDumpLocation(CBase::CUtf8String(temp.Path()), CBase::CUtf8String("Twice"));
  auto counted = [&] {
    for (const std::wstring& name : DumpFiles(temp.Path()))
      if (Testing::Narrow(name).find("_2.dmp") != std::string::npos) return true;
    return false;
  };
  // Dumps in a row until two of them surely fell into one second: each began
  // and ended in it. On a busy machine a dump can take longer than a second
  // (a 64-bit one under Wine always does); after three such there is nothing
  // to show.
  std::string lastSecond;  // of the last dump that began and ended in one
  bool shared = false;
  size_t written = 0;
  size_t withinASecond = 0;
  while (written < 20 && !shared && (written < 3 || withinASecond > 0)) {
    const std::string before = SecondNow();
    CBase::WriteMiniDump(nullptr);
    const std::string after = SecondNow();
    ++written;
    if (before == after) ++withinASecond;
    // Example: a dump that begins and ends in second 05 sets lastSecond, and if the next one does
    // the same, the two shared that second. A dump running from 05 into 06 empties lastSecond,
    // which no time string equals, so the dump after it cannot form a pair with it.
    shared = before == after && before == lastSecond;
    lastSecond = before == after ? before : std::string();
  }
  CBase::ReleaseMiniDumpLocation();
  const std::vector<std::wstring> files = DumpFiles(temp.Path());
  EXPECT_EQ(files.size(), written) << "no dump replaced another";
  for (const std::wstring& name : files) {
    const std::string narrow = Testing::Narrow(name);
    EXPECT_TRUE(std::regex_match(narrow, std::regex("Twice_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(_\\d+)?\\.dmp")))
        << narrow;
    EXPECT_EQ(Testing::ReadFileBytes(temp / name).substr(0, 4), "MDMP") << narrow;
  }
  // Skips only after the checks on count, names and contents, which hold whether or not two dumps
  // met in one second.
  if (!shared) GTEST_SKIP() << "no two dumps in a row ran within one second on this machine";
  EXPECT_TRUE(counted()) << "a later dump of the same second is counted";
}

TEST(MiniDump, FolderThatCannotHoldTheFileIsReportedAsAnError) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  Testing::CScopedTempDir temp;
  // Two folder levels are absent, so opening the file fails unless the writer creates folders; the
  // last check shows that it did not.
  CBase::SetMiniDumpLocation(CBase::CUtf8String(temp / L"missing\\deeper"), CBase::CUtf8String("Lost"));
  Printed.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteMiniDump(nullptr);
  CBase::TraceSetLineCallback(nullptr);
  CBase::ReleaseMiniDumpLocation();
  EXPECT_NE(Printed.find("Error while writing minidump!\n"), std::string::npos) << Printed;
  EXPECT_EQ(Printed.find("successfully"), std::string::npos) << Printed;
  EXPECT_FALSE(Testing::FileExists(temp / L"missing"));
}

}  // namespace
