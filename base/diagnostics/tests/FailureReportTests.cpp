// The assertion and fatal-error report: the box and its caption, the channel's
// lines, the clipboard copy, the ignore list through CTRL+OK, and reports
// raised while a report is in progress.
#include "base/diagnostics/FailureReport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics/Clipboard.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"
#include "base/diagnostics/tests/ReportPatterns.h"
#include "testing/TestSupport.h"

namespace {

const wchar_t* const OwnCaption = L"diagnostics_FailureReportTests.exe - Error";

std::vector<std::string> ReportLines;

int CollectLine(const char* line) {
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  ReportLines.push_back(text);
  return 0;
}

struct SBoxRun {
  bool result = true;
  bool boxShown = false;
  std::wstring text;
  std::vector<std::string> lines;
};

// Runs a report on a thread of its own while this thread answers every box
// it shows (the first one with CTRL held when asked to), until it returns.
template <typename Report>
SBoxRun RunReport(Report report, bool control = false) {
  ReportLines.clear();
  CBase::TraceSetReportCallback(CollectLine);
  SBoxRun run;
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    run.result = report();
    done = true;
  });
  while (!done) {
    HWND box = FindWindowW(L"#32770", OwnCaption);
    if (box != nullptr) {
      const bool first = !run.boxShown;
      run.boxShown = true;
      if (first) run.text = Testing::MessageBoxText(box);
      const bool answered = Testing::AnswerMessageBoxOk(box, control && first);
      EXPECT_TRUE(answered || !(control && first)) << "CTRL never reached the box";
    }
    Sleep(20);
  }
  reporter.join();
  CBase::TraceSetReportCallback(nullptr);
  run.lines = ReportLines;
  return run;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool IsTimeLine(const std::string& line, const std::string& kind) {
  // "[ yyyy/mm/dd hh:mm:ss ] ERROR: <kind>!"
  const std::string tail = " ] ERROR: " + kind + "!";
  return line.size() == 21 + tail.size() && line.compare(0, 2, "[ ") == 0 && line[6] == '/' && line[9] == '/' &&
         line[15] == ':' && line[18] == ':' && line.compare(21, std::string::npos, tail) == 0;
}

TEST(FailureReport, AssertionShowsBoxLogsIndentedDetailsAndCopiesTheBoxText) {
  struct SRow {
    const char* label;
    int flags;
    const char* title;
    const char* kind;
  } rows[] = {
      {"assertion", CBase::eReportAssertion, "Assertion failed", "ASSERTION FAILED"},
      {"debug error", CBase::eReportAssertion | CBase::eReportDebug, "Debug error", "DEBUG ERROR"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.label);
    const SBoxRun run =
        RunReport([&] { return CBase::ReportFailure(row.flags, "main", 10, "x == 1", "value was 2"); });
    ASSERT_TRUE(run.boxShown);
    EXPECT_FALSE(run.result);
    const std::string expectedBox =
        std::string(row.title) + "!\n\nExpression: x == 1\nError: value was 2\n\nFile: main\nLine: 10\n";
    EXPECT_EQ(Testing::Narrow(run.text), expectedBox);
    char clipboard[1024];
    EXPECT_NE(CBase::GetClipboardText(clipboard, sizeof clipboard), 0);
    EXPECT_EQ(std::string(clipboard), expectedBox);

    ASSERT_GE(run.lines.size(), 9u) << Joined(run.lines);
    EXPECT_EQ(run.lines[0], "");
    EXPECT_TRUE(IsTimeLine(run.lines[1], row.kind)) << run.lines[1];
    const std::vector<std::string> rest(run.lines.begin() + 2, run.lines.end());
    EXPECT_EQ(Joined(rest), std::string("\n    Expression: x == 1\n    Error: value was 2\n\n    File: main\n"
                                        "    Line: 10\n\nAssertion: User pressed Ok.\n"));
    // The report callback was the line callback only while the report ran.
    EXPECT_EQ(CBase::TraceGetLineCallback(), nullptr);
  }
}

int ProgramLineCount = 0;
int CountProgramLine(const char*) {
  ++ProgramLineCount;
  return 0;
}

TEST(FailureReport, ProgramsLineCallbackIsBackAfterTheReport) {
  CBase::TraceSetLineCallback(CountProgramLine);
  ProgramLineCount = 0;
  const SBoxRun run =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "restore.cpp", 3, "a", "b"); });
  ASSERT_TRUE(run.boxShown);
  // The report's lines went to the report callback, not to the program's.
  EXPECT_EQ(ProgramLineCount, 0);
  EXPECT_FALSE(run.lines.empty());
  EXPECT_EQ(CBase::TraceGetLineCallback(), &CountProgramLine);
  CBase::TracePrint("after the report\n");
  EXPECT_EQ(ProgramLineCount, 1);
  CBase::TraceSetLineCallback(nullptr);
}

TEST(FailureReport, FormatAndAdditionalInfoGoIntoTheDetails) {
  CBase::TraceSetAdditionalInfo("level 3");
  const SBoxRun run = RunReport([] {
    return CBase::ReportFailureFormat(CBase::eReportAssertion, nullptr, 0, nullptr, "%d files, %s", 7, "one bad");
  });
  CBase::TraceSetAdditionalInfo(nullptr);
  ASSERT_TRUE(run.boxShown);
  // No file: no File and Line lines, and no empty line before them.
  EXPECT_EQ(Testing::Narrow(run.text), "Assertion failed!\n\nError: 7 files, one bad\nAdditional info: level 3\n");
}

TEST(FailureReport, ControlOkSilencesThatLocationOnly) {
  const SBoxRun first =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "ctrl-main", 10, "a", "b"); }, true);
  ASSERT_TRUE(first.boxShown);

  // Returns at once, before any output and without a box.
  const SBoxRun ignored =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "ctrl-main", 10, "a", "b"); });
  EXPECT_FALSE(ignored.boxShown);
  EXPECT_TRUE(ignored.lines.empty()) << Joined(ignored.lines);

  const SBoxRun other =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "ctrl-main", 11, "a", "b"); });
  EXPECT_TRUE(other.boxShown);
  const SBoxRun plainOk =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "plain-ok", 10, "a", "b"); });
  ASSERT_TRUE(plainOk.boxShown);
  const SBoxRun again =
      RunReport([] { return CBase::ReportFailure(CBase::eReportAssertion, "plain-ok", 10, "a", "b"); });
  EXPECT_TRUE(again.boxShown) << "OK without CTRL must not silence a location";
}

TEST(FailureReport, ReportOfAnotherThreadWaitsForTheShownOneAndIsThenReportedInFull) {
  ReportLines.clear();
  CBase::TraceSetReportCallback(CollectLine);
  std::thread first([] { CBase::ReportFailure(CBase::eReportAssertion, "first.cpp", 1, "one", "first"); });
  HWND box = Testing::WaitForMessageBox(OwnCaption);
  ASSERT_NE(box, nullptr);
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    CBase::ReportFailure(CBase::eReportAssertion, "second.cpp", 2, "two", "second");
    secondDone = true;
  });
  Sleep(500);
  // The second report waits on the lock: still the first box, no line of it.
  EXPECT_EQ(FindWindowW(L"#32770", OwnCaption), box);
  EXPECT_EQ(Joined(ReportLines).find("second.cpp"), std::string::npos);
  EXPECT_NE(Testing::MessageBoxText(box).find(L"first.cpp"), std::wstring::npos);
  Testing::AnswerMessageBoxOk(box);
  first.join();

  HWND next = nullptr;
  for (DWORD start = GetTickCount(); next == nullptr && GetTickCount() - start < 15000; Sleep(20)) {
    HWND found = FindWindowW(L"#32770", OwnCaption);
    if (found != nullptr && found != box) next = found;
  }
  ASSERT_NE(next, nullptr);
  const std::wstring text = Testing::MessageBoxText(next);
  Testing::AnswerMessageBoxOk(next);
  second.join();
  CBase::TraceSetReportCallback(nullptr);
  EXPECT_TRUE(secondDone);
  // A first report of its own, not a second-chance note.
  EXPECT_EQ(Testing::Narrow(text), "Assertion failed!\n\nExpression: two\nError: second\n\nFile: second.cpp\nLine: 2\n");
  EXPECT_EQ(Joined(ReportLines).find("Second chance"), std::string::npos);
}

// Raises one more assertion from the report callback for each of the first
// lines it sees, up to the given number of nested reports.
int NestedReportsLeft = 0;

int RaiseFromCallback(const char* line) {
  CollectLine(line);
  if (NestedReportsLeft > 0) {
    --NestedReportsLeft;
    EXPECT_FALSE(CBase::ReportFailure(CBase::eReportAssertion, "nested.cpp", 5, "inner", "from callback"));
  }
  return 0;
}

TEST(FailureReport, ReportsRaisedDuringAReportBecomeSecondAndThirdChanceNotes) {
  ReportLines.clear();
  // The first line of the outer report raises a second-chance report, whose
  // first line raises a third-chance one that reaches the debugger only.
  NestedReportsLeft = 2;
  CBase::TraceSetReportCallback(RaiseFromCallback);
  bool result = true;
  std::thread reporter([&] { result = CBase::ReportFailure(CBase::eReportAssertion, "outer.cpp", 1, "x", "y"); });
  std::wstring text;
  const bool shown = Testing::AnswerNextMessageBox(OwnCaption, &text);
  reporter.join();
  CBase::TraceSetReportCallback(nullptr);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(result);
  EXPECT_EQ(NestedReportsLeft, 0);
  EXPECT_EQ(Testing::Narrow(text), "Assertion failed!\n\nExpression: x\nError: y\n\nFile: outer.cpp\nLine: 1\n");

  const std::string log = Joined(ReportLines);
  EXPECT_NE(log.find("\nERROR: Second chance ASSERTION FAILED!\n\nFile: nested.cpp\nLine: 5\nExpression: inner\n"
                     "Message: from callback\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Third chance"), std::string::npos) << log;
  EXPECT_EQ(log.find("Second chance", log.find("Second chance") + 1), std::string::npos) << log;
  // The outer report goes on to its end and its lines still reach the callback.
  EXPECT_NE(log.find("    File: outer.cpp\n    Line: 1\n\nAssertion: User pressed Ok.\n"), std::string::npos) << log;
  EXPECT_EQ(CBase::TraceGetLineCallback(), nullptr);
}

// Runs a copy of CrashProbe in a mode and answers the one box it shows under
// the given caption; the box text stays empty when none appeared.
struct SProbeRun {
  Testing::SProcessResult result;
  bool boxShown = false;
  std::wstring text;
  std::string log;
};

SProbeRun RunProbe(const Testing::CScopedTempDir& temp, const std::wstring& probe, const char* mode,
                   const wchar_t* caption) {
  const std::wstring log = temp / L"probe.log";
  const std::wstring line =
      L"\"" + probe + L"\" " + Testing::Widen(mode) + L" \"" + log + L"\" \"" + temp.Path() + L"\"";
  SProbeRun run;
  std::thread child([&] { run.result = Testing::RunProcess(probe, line, L"", 60000); });
  run.boxShown = Testing::AnswerNextMessageBox(caption, &run.text, 30000);
  child.join();
  run.log = Testing::ReadFileBytes(log);
  return run;
}

TEST(FailureReport, FatalErrorDumpsTheStackAndEndsWithExitCodeOne) {
  // From a copy of the probe with a name beyond ASCII, which the caption,
  // taken from the wide module path, keeps as it is.
  Testing::CScopedTempDir temp;
  const std::wstring copy = temp / L"Pr\u00FCfsonde\u0416.exe";
  ASSERT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\CrashProbe.exe").c_str(), copy.c_str(), TRUE));
  const SProbeRun run = RunProbe(temp, copy, "fatal", L"Pr\u00FCfsonde\u0416.exe - Error");
  ASSERT_TRUE(run.boxShown) << run.log;
  EXPECT_EQ(run.result.exitCode, 1u);
  // No file name: neither File nor Line.
  EXPECT_EQ(Testing::Narrow(run.text), "Fatal error!\n\nExpression: ready\nError: probe fatal error\n");
  const std::string& written = run.log;
  const size_t header = written.find(" ] ERROR: FATAL ERROR!\r\n");
  ASSERT_NE(header, std::string::npos) << written;
  const size_t details = written.find("    Expression: ready\r\n    Error: probe fatal error\r\n", header);
  const size_t dump = written.find("    Dumping call stack...\r\n", details);
  const size_t frames = written.find("    Stack dump:\r\n", dump);
  const size_t finished = written.find("    Dumping of call stack finished.\r\n", frames);
  EXPECT_NE(details, std::string::npos) << written;
  EXPECT_NE(dump, std::string::npos) << written;
  EXPECT_NE(frames, std::string::npos) << written;
  EXPECT_NE(finished, std::string::npos) << written;
  EXPECT_EQ(written.find("Assertion: User pressed"), std::string::npos);
  EXPECT_EQ(written.find("exit-time clean-up ran"), std::string::npos) << "the process ends without clean-up";
}

const wchar_t* const ProbeCaption = L"CrashProbe.exe - Error";

#if defined(__i386__)
// About a 32-bit process, whose address space runs out; a 64-bit one would
// take the machine's memory long before.
TEST(FailureReport, AssertionWithTheHeapExhaustedShowsItsBoxAndReturns) {
  Testing::CScopedTempDir temp;
  const SProbeRun run =
      RunProbe(temp, Testing::ProgramFolder() + L"\\CrashProbe.exe", "exhausted-assert", ProbeCaption);
  ASSERT_NE(run.log.find("heap exhausted\r\n"), std::string::npos) << run.log;
  ASSERT_TRUE(run.boxShown) << run.log;
  EXPECT_EQ(Testing::Narrow(run.text),
            "Assertion failed!\n\nExpression: x == 1\nError: probe assertion\n\nFile: ProbeFile.cpp\nLine: 42\n");
  EXPECT_NE(run.log.find("Assertion: User pressed Ok.\r\nreport returned\r\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.result.exitCode, 0u);
}
#endif

TEST(FailureReport, FatalReportWhoseCallbackWritesIntoAWindowOfTheReportingThreadCompletes) {
  // The callback sends each line to an edit control of the thread that
  // reports; a line delivered from any other thread would wait for that
  // thread, which waits for the stack dump.
  Testing::CScopedTempDir temp;
  const SProbeRun run =
      RunProbe(temp, Testing::ProgramFolder() + L"\\CrashProbe.exe", "fatal-window", ProbeCaption);
  ASSERT_TRUE(run.boxShown) << run.log;
  EXPECT_EQ(run.result.exitCode, 1u);
  const size_t frames = run.log.find("    Stack dump:\r\n\r\n      " + Testing::CodeSegment + ":");
  const size_t ours = run.log.find("FatalReportIntoAWindow", frames);
  const size_t minidump = run.log.find("    Minidump successfully written.\r\n", ours);
  const size_t finished = run.log.find("    Dumping of call stack finished.\r\n", minidump);
  EXPECT_NE(frames, std::string::npos) << run.log;
  EXPECT_NE(ours, std::string::npos) << run.log;
  EXPECT_NE(minidump, std::string::npos) << run.log;
  EXPECT_NE(finished, std::string::npos) << run.log;
}

}  // namespace
