// Eight threads at once: printing to the trace channel, reporting failures
// (answered by a box driver), looking up in one file index and reading files
// through streams of their own. Nothing may be torn, lost or deadlocked, and
// the whole run is bounded in time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/FailureReport.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/TraceLog.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"
#include "base/io/FileStream.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileSystem.h"
#include "testing/TestSupport.h"

namespace {

const wchar_t* const Caption = L"diagnostics_ConcurrencyStressTests.exe - Error";
constexpr int Printers = 2;
constexpr int Reporters = 2;
constexpr int Lookers = 2;
constexpr int Readers = 2;
constexpr int Lines = 2000;
constexpr int Reports = 3;
constexpr int Lookups = 3000;
constexpr int Reads = 100;
constexpr DWORD LimitMs = 120000;

std::string PrintedLine(int thread, int line) {
  char text[96];
  std::snprintf(text, sizeof text, "printer %d line %05d abcdefghijklmnopqrstuvwxyz0123456789", thread, line);
  return text;
}

std::string FileBytes(int file) {
  std::string bytes(3000 + file * 1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + file) % 26);
  return bytes;
}

TEST(ConcurrencyStress, EightThreadsPrintReportLookUpAndReadAtOnce) {
  Testing::CScopedTempDir root;
  ASSERT_TRUE(Testing::MakeFolders(root / L"Data\\Base"));
  for (int file = 0; file < 4; ++file)
    ASSERT_TRUE(Testing::WriteFileBytes(root / (L"Data\\Base\\file" + std::to_wstring(file) + L".bin"), FileBytes(file)));
  const std::string rootText = Testing::Narrow(root.Path());
  CBase::CWindowsFileSystem indexed(CBase::CUtf8String(rootText.c_str()), true);

  const std::wstring logPath = root / L"stress.log";
  ASSERT_TRUE(CBase::TraceOpenLog(CBase::CUtf8String(Testing::Narrow(logPath).c_str()), CBase::eTraceLogReplace));

  std::atomic<int> failures{0};
  std::atomic<int> reportsDone{0};
  std::atomic<int> boxes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Printers; ++t) {
    threads.emplace_back([t] {
      for (int line = 0; line < Lines; ++line) CBase::TracePrint("%s\n", PrintedLine(t, line).c_str());
    });
  }
  for (int t = 0; t < Reporters; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Reports; ++i) {
        char message[64];
        std::snprintf(message, sizeof message, "reporter %d report %d", t, i);
        if (CBase::ReportFailure(CBase::eReportAssertion, "stress.cpp", 100 + t, "stress", message)) ++failures;
        ++reportsDone;
      }
    });
  }
  for (int t = 0; t < Lookers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Lookups; ++i) {
        const int file = (i + t) % 5;  // file4 does not exist
        const std::string path = "DATA/base/FILE" + std::to_string(file) + ".BIN";
        CBase::SFileInfo info;
        indexed.GetFileInfo(info, CBase::CUtf8String(path.c_str()), CBase::EFileMode(0));
        const bool right = file < 4 ? info.exists && info.size == FileBytes(file).size() : !info.exists;
        if (!right) ++failures;
      }
    });
  }
  for (int t = 0; t < Readers; ++t) {
    threads.emplace_back([&, t] {
      CBase::CWindowsFileSystem fileSystem(CBase::CUtf8String(rootText.c_str()), false);
      for (int i = 0; i < Reads; ++i) {
        const int file = (i + t) % 4;
        CBase::CFileStream stream(fileSystem);
        const std::string path = "Data\\Base\\file" + std::to_string(file) + ".bin";
        if (!stream.Open(CBase::CUtf8String(path.c_str()), CBase::eFileModeDefault)) {
          ++failures;
          continue;
        }
        CBase::CMemoryStream content;
        content.ReadFrom(stream, 0, true);
        if (std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()) != FileBytes(file))
          ++failures;
      }
    });
  }

  // This thread drives the boxes until every report is done, within the limit.
  const DWORD start = GetTickCount();
  while (reportsDone < Reporters * Reports && GetTickCount() - start < LimitMs) {
    HWND box = FindWindowW(L"#32770", Caption);
    if (box != nullptr) {
      ++boxes;
      Testing::AnswerMessageBoxOk(box);
    }
    Sleep(10);
  }
  if (reportsDone < Reporters * Reports) {
    // A deadlock: end here rather than wait for threads that never return.
    std::printf("reports still waiting after %lu ms: deadlock\n", static_cast<unsigned long>(LimitMs));
    std::fflush(stdout);
    std::_Exit(3);
  }
  for (std::thread& thread : threads) thread.join();
  CBase::TraceCloseLog();

  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(Reporters * Reports, boxes.load()) << "one box per report";

  // Every printed line arrived once and whole; every report's time line too.
  std::map<std::string, int> seen;
  int reportLines = 0;
  for (std::string line : Testing::SplitLines(Testing::ReadFileBytes(logPath))) {
    // The indentation is the channel's, not a thread's: a line printed while a
    // report shows its details is indented with them.
    line.erase(0, line.find_first_not_of(' '));
    if (line.compare(0, 8, "printer ") == 0) ++seen[line];
    if (line.find("] ERROR: ASSERTION FAILED!") != std::string::npos) ++reportLines;
  }
  int torn = 0;
  for (int t = 0; t < Printers; ++t) {
    for (int line = 0; line < Lines; ++line) {
      const auto found = seen.find(PrintedLine(t, line));
      if (found == seen.end() || found->second != 1) ++torn;
    }
  }
  EXPECT_EQ(0, torn) << "printed lines lost, doubled or torn";
  EXPECT_EQ(static_cast<size_t>(Printers * Lines), seen.size()) << "lines that no thread printed";
  EXPECT_EQ(Reporters * Reports, reportLines);

}

}  // namespace
