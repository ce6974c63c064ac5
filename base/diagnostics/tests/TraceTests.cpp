#include "base/diagnostics/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Compiler.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/CrashHandler.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/TraceLog.h"
#include "base/diagnostics/tests/ReportPatterns.h"
#include "base/memory/Memory.h"
#include "base/text/Exception.h"
#include "base/text/OutOfMemory.h"
#include "base/text/Utf8String.h"
#include "testing/AllocationHooks.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

// Global because the callback is a lambda turned into a plain function pointer, which cannot
// capture anything.
std::string StartUpLine;

// Run alone in a child process (below), so that nothing has printed before it.
TEST(TraceStartUp, DISABLED_StateSetBeforeTheFirstPrintIsKept) {
  TraceSetAdditionalInfo("build 42");
  TraceIndent();
  TraceSetLineCallback([](const char* line) -> int {
    StartUpLine = line;
    return 0;
  });
  TraceText("first print\n");
  // Removed before the checks, so StartUpLine keeps the first print.
  TraceSetLineCallback(nullptr);
  EXPECT_STREQ("build 42", TraceGetAdditionalInfo());
  // The four blanks come from the indent level set before the first print; set-up done lazily by
  // that print must not reset it.
  EXPECT_EQ("    first print\n", StartUpLine);
}

// Runs the disabled tests that filter names in a child process of this
// program, for state that must be fresh or cannot be undone. A child that
// outlives the limit is ended and reported as timed out.
Testing::SProcessResult RunChild(const std::wstring& filter) {
  wchar_t program[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return {};
  return Testing::RunProcess(
      program, L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter, L"",
      60000);
}

void RunDisabledTestsInChild(const std::wstring& filter) {
  const Testing::SProcessResult result = RunChild(filter);
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(0u, result.exitCode) << "the child's own failures are in this test's output";
}

TEST(TraceStartUp, StateSetBeforeTheFirstPrintIsKept) { RunDisabledTestsInChild(L"TraceStartUp.DISABLED_*"); }

std::vector<std::string>* CapturedLines = nullptr;

int CaptureLine(const char* line) {
  if (CapturedLines) CapturedLines->push_back(line);
  return 0;
}

// Each test starts with no pending text, indent level 0, a last line that was
// not empty, no log file and a callback that collects the emitted lines.
class TraceSinkTest : public ::testing::Test {
protected:
  // The log and callback are detached before the reset text, so its lines are not captured. The
  // recording callback goes in last.
  void SetUp() override {
    TraceCloseLog();
    TraceSetLineCallback(nullptr);
    TraceText("\nreset\n");
    // Levels above the cap are still counted, so an earlier test may have left more than 64.
    // Unindenting at level zero does nothing, so extra calls do no harm.
    for (int i = 0; i < 200; ++i) TraceUnindent();
    CapturedLines = &m_lines;
    TraceSetLineCallback(CaptureLine);
  }
  void TearDown() override {
    TraceSetLineCallback(nullptr);
    CapturedLines = nullptr;
  }

  std::vector<std::string> m_lines;
};

// Every row feeds its pieces in order and compares the emitted lines. In the texts "\a" raises the
// indent by a level and "\b" lowers it. Indent blanks are put before text only: in "\a\ax\n\n" the
// x gets eight, the empty line none.
TEST_F(TraceSinkTest, AssemblesLinesByTheByteRules) {
  struct SCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<std::string> expected;
  };
  const std::string long2000(2000, 'x');
  // One byte short of the limit: the tab needs one blank to reach 1024, a multiple of four, and
  // the line is then full, so the "z" after it is dropped.
  const std::string line1023(1023, 'y');
  const std::vector<SCase> cases = {
      {"pending text joins the next print", {"abc", "def\n"}, {"abcdef\n"}},
      {"runs of empty lines collapse", {"\n\n\n\nx\n"}, {"\n", "x\n"}},
      {"two levels indent by eight", {"\a\ax\n\n\b\b"}, {"        x\n", "\n"}},
      {"unindent stops at zero", {"\b\ay\n\b"}, {"    y\n"}},
      {"tab fills to the next multiple of four", {"a\tb\n"}, {"a   b\n"}},
      {"tab at a multiple of four adds four", {"\tb\nabcd\tx\n"}, {"    b\n", "abcd    x\n"}},
      {"tab at 1023 ends at 1024", {line1023 + "\tz\n"}, {line1023 + " \n"}},
      {"carriage return is dropped", {"a\r\nb\n"}, {"a\n", "b\n"}},
      {"long line is cut at 1024", {long2000 + "\n"}, {std::string(1024, 'x') + "\n"}},
      {"high and control bytes are dropped", {"a\xC3\xA9" "b\x01\x1F\x7F\x0B\n"}, {"ab\x7F\n"}},
      {"percent is literal", {"100%d\n"}, {"100%d\n"}},
      {"empty and null texts do nothing", {"", "q\n"}, {"q\n"}},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    m_lines.clear();
    for (const std::string& piece : row.pieces) TraceText(piece.c_str());
    // Sent after the pieces of each row, so a null text is shown to add nothing, whatever was
    // printed before.
    TraceText(nullptr);
    EXPECT_EQ(row.expected, m_lines);
    // Without this, a row ending in an empty line, such as the indent row, would swallow an empty
    // line at the start of the next.
    TraceText("\nend\n");  // leave no pending text, and a non-empty last line
  }
}

TEST_F(TraceSinkTest, IndentIsCappedAtSixtyFourLevelsButCounted) {
  // 70 levels print as 64 * 4 = 256 blanks. After 69 steps back one level is left, hence four
  // blanks; a counter stopped at 64 would already be at zero there.
  for (int i = 0; i < 70; ++i) TraceIndent();
  TraceText("x\n");
  for (int i = 0; i < 69; ++i) TraceUnindent();
  TraceText("y\n");
  TraceUnindent();
  TraceText("z\n");
  const std::vector<std::string> expected = {std::string(256, ' ') + "x\n", "    y\n", "z\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, PrintFormatsBeforeFeeding) {
  // Has no line feed, so it stays pending and the next print completes the same line. The "%5.1f"
  // gives 2.75 as "  2.8", padded to five.
  TracePrint("%s=%d ", "key", 42);
  TracePrintEx(eTraceError, "%S|%5.1f\n", L"wide", 2.75);
  const std::vector<std::string> expected = {"key=42 wide|  2.8\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, MessageIsCutTo32766Characters) {
  // Lines of nine characters and a line feed: 3276 whole lines fit, then six
  // characters of the next stay pending.
  std::string message;
  while (message.size() < 40000) message += "abcdefghi\n";
  // Passed as an argument, so the limit is met by the formatted result and not by the format.
  // 32766 characters are 3276 lines of ten and six left over.
  TracePrint("%s", message.c_str());
  EXPECT_EQ(3276u, m_lines.size());
  m_lines.clear();
  TraceText("\n");
  const std::vector<std::string> expected = {"abcdef\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, FaultWhileFormattingIsReportedInstead) {
  // Address 16 lies in the unmapped lowest pages, so reading the string faults. The whole message
  // is given up: not even "before " is printed, just the notice between two empty lines.
  TracePrint("before %s after\n", reinterpret_cast<const char*>(16));
  const std::vector<std::string> expected = {"\n", "Exceptions during string formating!\n", "\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, FaultInTheCallbackIsSwallowed) {
  TraceSetLineCallback([](const char*) -> int {
    // Volatile, so that the compiler has to perform the bad read and cannot reason it away.
    volatile uintptr_t address = 4;
    return *reinterpret_cast<volatile int*>(address);
  });
  TraceText("lost\n");
  TraceSetLineCallback(CaptureLine);
  // That this line arrives shows that the fault left the channel usable and "lost" not pending.
  TraceText("next\n");
  const std::vector<std::string> expected = {"next\n"};
  EXPECT_EQ(expected, m_lines);
}

namespace throwing {

std::vector<std::string> Received;

// Keeps every line it is handed, then throws for those that say so.
int KeepAndThrow(const char* line) {
  Received.push_back(line);
  if (std::strncmp(line, "throw", 5) == 0) throw std::runtime_error("from the line callback");
  return 0;
}

}  // namespace throwing

TEST_F(TraceSinkTest, CallbackThatThrowsLosesOnlyThatCallAndIsCalledAgain) {
  throwing::Received.clear();
  TraceSetLineCallback(throwing::KeepAndThrow);
  // More throws in a row than callbacks may nest: each one must give its
  // depth back.
  for (int i = 0; i < 6; ++i) EXPECT_NO_THROW(TracePrint("throw %d\n", i));
  EXPECT_NO_THROW(TraceText("thrown from a print in a callback\n"));
  EXPECT_NO_THROW(TraceText("after\n"));
  TraceSetLineCallback(nullptr);
  const std::vector<std::string> expected = {"throw 0\n", "throw 1\n", "throw 2\n", "throw 3\n",
                                             "throw 4\n", "throw 5\n", "thrown from a print in a callback\n",
                                             "after\n"};
  EXPECT_EQ(expected, throwing::Received);
}

TEST_F(TraceSinkTest, PrintsKeepTheCallersLastError) {
  // The callback spoils the last error on purpose: the channel has to restore it after the
  // callback has run, not just after its own calls.
  TraceSetLineCallback([](const char*) -> int {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  });
  ::SetLastError(1234);
  TracePrint("x\n");
  EXPECT_EQ(1234u, ::GetLastError());
  TraceText("y\n");
  EXPECT_EQ(1234u, ::GetLastError());
  TraceMemoryStatus();
  EXPECT_EQ(1234u, ::GetLastError());
}

TEST_F(TraceSinkTest, TraceBytesWithoutLogFileDoesNothing) {
  ::SetLastError(77);
  TraceBytes("abc\n", 4);
  EXPECT_EQ(77u, ::GetLastError());
  EXPECT_TRUE(m_lines.empty());
  EXPECT_FALSE(TraceHasLog());
}

TEST_F(TraceSinkTest, TimestampMatchesLocalTimeAndStaysPending) {
  SYSTEMTIME before;
  ::GetLocalTime(&before);
  TraceTimestamp();
  EXPECT_TRUE(m_lines.empty());
  TraceText(" tail\n");
  ASSERT_EQ(1u, m_lines.size());
  const std::string& line = m_lines[0];
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  char tail[16] = {};
  ASSERT_EQ(8, std::sscanf(line.c_str(), "[ %4d/%2d/%2d %2d:%2d:%2d:%4d ]%15[^\n]", &year, &month, &day, &hour,
                           &minute, &second, &millisecond, tail))
      << line;
  EXPECT_EQ(before.wYear, year);
  EXPECT_EQ(before.wMonth, month);
  EXPECT_EQ(before.wDay, day);
  EXPECT_STREQ(" tail", tail);
  // Milliseconds are four wide and padded with spaces: never above 999, so
  // the field always starts with one.
  EXPECT_EQ(':', line[21]);
  EXPECT_EQ(' ', line[22]);
  EXPECT_EQ(std::string(" ]"), line.substr(26, 2));

  // The reports' stamp: the same fields without the milliseconds.
  const std::string stamp = FormatTimestamp().text;
  int stampYear = 0, stampMonth = 0, fields = 0;
  ASSERT_EQ(2, std::sscanf(stamp.c_str(), "[ %4d/%2d/%*2d %*2d:%*2d:%*2d ]%n", &stampYear, &stampMonth, &fields))
      << stamp;
  EXPECT_EQ(before.wYear, stampYear);
  EXPECT_EQ(before.wMonth, stampMonth);
  EXPECT_EQ(23, fields);
  EXPECT_EQ(23u, stamp.size());
}

TEST_F(TraceSinkTest, MemoryStatusReportsTheSystemFiguresInMebibytes) {
  TraceMemoryStatus();
  MEMORYSTATUS status;
  status.dwLength = sizeof status;
  ::GlobalMemoryStatus(&status);
  ASSERT_EQ(3u, m_lines.size());
  EXPECT_EQ("\n", m_lines[0]);
  EXPECT_EQ("\n", m_lines[2]);
  unsigned load, availableVirtual, totalVirtual, availablePhysical, totalPhysical, availablePage, totalPage;
  ASSERT_EQ(7, std::sscanf(m_lines[1].c_str(),
                           "Memory load %u%%, available virtual %u MB, total virtual %u MB, available physical %u MB, "
                           "total physical %u MB, available page file %u MB, total page file %u MB.",
                           &load, &availableVirtual, &totalVirtual, &availablePhysical, &totalPhysical, &availablePage,
                           &totalPage))
      << m_lines[1];
  // Shifting right by 20 divides by 1048576. The totals hold still between the two readings and
  // can be compared exactly; the available figures change, so they are at most checked against a
  // bound.
  EXPECT_EQ(status.dwTotalVirtual >> 20, totalVirtual);
  EXPECT_EQ(status.dwTotalPhys >> 20, totalPhysical);
  EXPECT_EQ(status.dwTotalPageFile >> 20, totalPage);
  EXPECT_LE(availableVirtual, totalVirtual);
  EXPECT_LE(load, 100u);
}

// Larger than any 32-bit process can get in one piece.
constexpr unsigned ImpossibleSize = 0xFFFFFF00u;


// The failure text, then the memory status paragraph; empty lines in a row collapse.
void ExpectFailedAllocationReport(const std::vector<std::string>& lines) {
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("\n", lines[0]);
  EXPECT_EQ("Failed to allocate 4294967040 bytes!\n", lines[1]);
  EXPECT_EQ("\n", lines[2]);
  EXPECT_EQ(0u, lines[3].find("Memory load ")) << lines[3];
  EXPECT_EQ("\n", lines[4]);
}

TEST_F(TraceSinkTest, FailedAllocationsAreReportedThroughTheChannel) {
  {
    const Testing::CImpossibleRequests impossible;
    EXPECT_EQ(nullptr, MemAlloc(ImpossibleSize));
  }
  ExpectFailedAllocationReport(m_lines);

  TraceText("between\n");  // so that the next report's first empty line shows
  m_lines.clear();
  bool raised = false;
  try {
    const Testing::CImpossibleRequests impossible;
    void* block = MemAllocOrThrow(ImpossibleSize);
    ADD_FAILURE() << "returned " << block;
  } catch (const CException& exception) {
    raised = true;
    EXPECT_STREQ("Out of memory!", exception.GetMessageText().GetText());
  }
  EXPECT_TRUE(raised);
  ExpectFailedAllocationReport(m_lines);
}

// Run alone in a child process (below): a log file, and no callback ever set.
TEST(TraceAllocationReport, DISABLED_ReachesALogFileOpenedAlone) {
  Testing::CScopedTempDir folder;
  const std::wstring logPath = folder / L"memory.log";
  ASSERT_TRUE(TraceOpenLog(CUtf8String(Testing::Narrow(logPath).c_str()), eTraceLogReplace));
  {
    const Testing::CImpossibleRequests impossible;
    EXPECT_EQ(nullptr, MemAlloc(ImpossibleSize));
  }
  TraceCloseLog();
  const std::string log = Testing::ReadFileBytes(logPath);
  EXPECT_EQ(0u, log.find("\r\nFailed to allocate 4294967040 bytes!\r\n\r\nMemory load ")) << log;
}

TEST(TraceAllocationReport, ReachesALogFileOpenedAlone) { RunDisabledTestsInChild(L"TraceAllocationReport.DISABLED_*"); }

// 1023 bytes and a terminator are kept, and the rest is cut silently. Null clears the text, so the
// getter gives an empty string and not null.
TEST(TraceAdditionalInfo, KeepsAtMost1023Bytes) {
  const std::string text(2000, 'i');
  TraceSetAdditionalInfo(text.c_str());
  EXPECT_EQ(std::string(1023, 'i'), TraceGetAdditionalInfo());
  TraceSetAdditionalInfo(nullptr);
  EXPECT_STREQ("", TraceGetAdditionalInfo());
}

TEST(TraceCallbacks, StoredAndRemoved) {
  TraceSetReportCallback(CaptureLine);
  EXPECT_EQ(&CaptureLine, TraceGetReportCallback());
  TraceSetReportCallback(nullptr);
  EXPECT_EQ(nullptr, TraceGetReportCallback());
  TraceSetLineCallback(CaptureLine);
  EXPECT_EQ(&CaptureLine, TraceGetLineCallback());
  TraceSetLineCallback(nullptr);
  EXPECT_EQ(nullptr, TraceGetLineCallback());
}

// FormatGuarded takes a va_list, which only a variadic function can build, so the tests call it
// through this one.
void CallFormatGuarded(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatGuarded(buffer, size, format, arguments);
  va_end(arguments);
}

struct SFormatCase {
  const char* name;
  // The size told to the formatter. It must not exceed the 80 bytes of the real buffer, whose
  // remainder serves as a guard zone.
  int size;
  const char* format;
  const char* expected;
};

// Formats the row with the sample arguments into a buffer of '#' bytes and
// checks the text, its terminator and that nothing past the size was written.
// The samples are 7, 1234567890123 (64-bit), 2.5, "str", an int pointer and
// L"wide".
void ExpectFormatted(const SFormatCase& row) {
  SCOPED_TRACE(row.name);
  char buffer[80];
  std::memset(buffer, '#', sizeof buffer);
  // Any value that a "%n" would not store by chance; its address is passed as the fifth argument.
  int written = 0x55;
  // Every row gets the same arguments and uses as many from the front as its conversions ask for.
  // A format must therefore take them in this order and with these types.
  CallFormatGuarded(buffer, row.size, row.format, 7, 1234567890123LL, 2.5, "str", &written, L"wide");
  EXPECT_EQ(0x55, written) << "a %n must never write";
  EXPECT_STREQ(row.expected, buffer);
  if (row.size > 0) {
    // Holds for short texts too: the last byte within the size is zero wherever the text itself
    // ends.
    EXPECT_EQ('\0', buffer[row.size - 1]);
  }
  for (int i = row.size; i < 80; ++i) ASSERT_EQ('#', buffer[i]) << "byte " << i;
}

// Of size bytes at most size - 2 become text: with size 8, "0123456789" gives the six characters
// "012345", and "abcdef" just fits. Size 1 leaves room for the terminator alone.
TEST(TraceFormatGuarded, CutsAtSizeMinusTwoAndNeverWritesPastTheSize) {
  const SFormatCase cases[] = {
      {"ten into eight", 8, "0123456789", "012345"},
      {"exact fit of size minus two", 8, "abcdef", "abcdef"},
      {"size one", 1, "abc", ""},
      {"null format", 8, nullptr, ""},
  };
  for (const SFormatCase& row : cases) ExpectFormatted(row);

  // With size 0 not even a terminator may be written, so all four bytes have to survive.
  char untouched[4] = {'#', '#', '#', '#'};
  CallFormatGuarded(untouched, 0, "abc");
  EXPECT_EQ(0, std::memcmp(untouched, "####", 4));
  CallFormatGuarded(nullptr, 8, "abc");  // must not crash
}

char LastLine[2048];
int CopyLine(const char* line) {
  // Copies at most 2047 bytes. The last byte is never written and stays zero from static
  // initialisation, so the text is terminated even when cut.
  std::strncpy(LastLine, line, sizeof LastLine - 1);
  return 0;
}

TEST(TraceAllocation, PrintPathAllocatesNothing) {
  TraceSetLineCallback(CopyLine);  // copies into a static buffer
  // Printed before the hooks go in, so that anything set up once by a first print is not counted.
  TraceText("\nwarm up\n");
  int printCount = -1;
  int controlCount = -1;
  {
    // The hooks live in this inner scope alone. Counts are carried out in local variables and
    // checked after it, since the test framework may allocate while it reports.
    Testing::CAllocationHooks hooks;
    ASSERT_GE(hooks.GetPatchedCount(), 2) << "malloc and HeapAlloc must be among the imports";
    ::SetLastError(0);
    TracePrint("%s %d %S\n", "formatted", 12345, L"wide");
    TraceIndent();
    TraceText("\ttext\n");
    TraceUnindent();
    TraceTimestamp();
    TraceText("\n");
    TraceMemoryStatus();
    TracePrint("last %u\n", 7u);
    printCount = hooks.GetAllocationCount();

    // The counter does see our allocations: one through the C runtime and
    // one through the heap API.
    hooks.ResetAllocationCount();
    // Volatile, or the optimiser drops the malloc/free pair altogether.
    void* volatile block = std::malloc(16);
    void* heapBlock = ::HeapAlloc(::GetProcessHeap(), 0, 16);
    controlCount = hooks.GetAllocationCount();
    std::free(block);
    ::HeapFree(::GetProcessHeap(), 0, heapBlock);
  }
  TraceSetLineCallback(nullptr);
  EXPECT_STREQ("last 7\n", LastLine) << "the lines must have reached the callback";
  EXPECT_EQ(0, printCount);
  EXPECT_EQ(2, controlCount);
}

// Lines of the thread tests: "t<thread> n<sequence> <payload>|", the payload
// a run of the thread's own letter whose length changes from line to line,
// so a torn or mixed line cannot look whole.
constexpr int ThreadCount = 8;
// 8 * 3000 = 24000 lines in all, the size of the array that StoreLine fills.
constexpr int LinesPerThread = 3000;

// Runs 0, 7, 14 up to 56, then 63 % 61 = 2, and so on. The result is at most 60, which the 64
// letters of each thread's payload cover.
int PayloadLength(int sequence) { return sequence * 7 % 61; }

// Checks that lines holds exactly the lines of every thread, each whole and in
// its thread's order. ending is what each line ends with.
void ExpectWholeThreadLines(const std::vector<std::string>& lines, const std::string& ending) {
  // The sequence number expected next from each thread. Threads may interleave freely, but within
  // one thread the numbers must rise without a gap.
  int next[ThreadCount] = {};
  int bad = 0;
  for (const std::string& line : lines) {
    int thread = -1, sequence = -1, consumed = 0;
    // "%n" stores how far the scan got and is not counted in the result, so 2 means both numbers
    // were read. The blank before it is skipped, which puts consumed at the payload.
    const bool parsed = std::sscanf(line.c_str(), "t%d n%d %n", &thread, &sequence, &consumed) == 2 && thread >= 0 &&
                        thread < ThreadCount && sequence == next[thread];
    // The line is rebuilt from its own prefix and the payload its numbers call for, so a foreign
    // letter, a wrong length or a wrong line end shows up.
    if (!parsed || line != line.substr(0, consumed) + std::string(PayloadLength(sequence), 'a' + thread) + "|" + ending) {
      // Only the first five are reported. A lost line leaves next unchanged, so each later line of
      // that thread counts as bad too and would flood the output.
      if (++bad <= 5) ADD_FAILURE() << "torn, mixed or out of order: [" << line << "]";
      continue;
    }
    ++next[thread];
  }
  EXPECT_EQ(0, bad);
  for (int thread = 0; thread < ThreadCount; ++thread) EXPECT_EQ(LinesPerThread, next[thread]) << "thread " << thread;
}

// The lines of a file, each with its line feed.
std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  const std::string bytes = Testing::ReadFileBytes(path);
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    // A last line without a line feed is kept as it is, so a cut-off file fails the comparison and
    // is not hidden.
    lines.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
    start = end == std::string::npos ? bytes.size() : end + 1;
  }
  return lines;
}

namespace threaded {

std::string* Lines = nullptr;
volatile LONG Count = 0;

int StoreLine(const char* line) {
  // The atomic increment gives each call its own slot, so the storage itself stays sound even if
  // callbacks were to overlap, which is what the test would then have to report.
  const LONG index = ::InterlockedIncrement(&Count) - 1;
  // Lines beyond the array are counted but not stored, so the check of Count sees the surplus.
  if (index < ThreadCount * LinesPerThread) Lines[index] = line;
  return 0;
}

}  // namespace threaded

TEST(TraceThreads, LinesOfEightThreadsStayWholeInLogAndCallback) {
  Testing::CScopedTempDir folder;
  const std::wstring logPath = folder / L"threads.log";
  // Sized in full before the threads start: StoreLine keeps a raw pointer into it, which growth
  // would invalidate.
  std::vector<std::string> stored(ThreadCount * LinesPerThread);
  threaded::Lines = stored.data();
  threaded::Count = 0;
  ASSERT_TRUE(TraceOpenLog(CUtf8String(Testing::Narrow(logPath).c_str()), eTraceLogReplace));
  TraceSetLineCallback(threaded::StoreLine);

  std::vector<std::thread> threads;
  for (int thread = 0; thread < ThreadCount; ++thread) {
    threads.emplace_back([thread] {
      // 64 copies of the thread's letter; the "%.*s" in the print takes the first
      // PayloadLength(sequence) of them.
      const std::string payload(64, 'a' + thread);
      for (int sequence = 0; sequence < LinesPerThread; ++sequence)
        TracePrint("t%d n%d %.*s|\n", thread, sequence, PayloadLength(sequence), payload.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Callback and log are detached after the join, when no thread prints any more, and before the
  // results are read.
  TraceSetLineCallback(nullptr);
  TraceCloseLog();

  const std::vector<std::string> logLines = ReadLines(logPath);
  {
    SCOPED_TRACE("log file");
    ExpectWholeThreadLines(logLines, "\r\n");
  }
  {
    SCOPED_TRACE("line callback");
    EXPECT_EQ(ThreadCount * LinesPerThread, threaded::Count);
    // Drops slots that were never filled, so missing lines show in the per-thread totals and not
    // as torn empty lines.
    stored.resize(std::min<size_t>(stored.size(), static_cast<size_t>(threaded::Count)));
    ExpectWholeThreadLines(stored, "\r\n");
  }
  threaded::Lines = nullptr;
}

int EchoOnce(const char* line) {
  // The prefix test ends the recursion: the echo comes back through this callback and is not
  // echoed again.
  if (std::strncmp(line, "echo", 4) != 0) TracePrint("echo %s", line);
  return 0;
}

TEST(TraceThreads, CallbacksThatPrintUnderContentionKeepEachLineWithItsEcho) {
  Testing::CScopedTempDir folder;
  const std::wstring logPath = folder / L"echo.log";
  ASSERT_TRUE(TraceOpenLog(CUtf8String(Testing::Narrow(logPath).c_str()), eTraceLogReplace));
  TraceSetLineCallback(EchoOnce);
  constexpr int Lines = 500;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([thread] {
      for (int sequence = 0; sequence < Lines; ++sequence) TracePrint("t%d n%d\n", thread, sequence);
    });
  }
  for (std::thread& thread : threads) thread.join();
  TraceSetLineCallback(nullptr);
  TraceCloseLog();

  // The echo is printed under the lock its line was delivered under, so it
  // follows that line at once.
  const std::vector<std::string> lines = ReadLines(logPath);
  // 4 threads * 500 lines, each with its echo, make 4000.
  ASSERT_EQ(2u * 4 * Lines, lines.size());
  for (size_t i = 0; i < lines.size(); i += 2) {
    // Read in pairs. Had another thread's line slipped between a line and its echo, this pair and
    // the ones after it would no longer match.
    ASSERT_EQ("echo " + lines[i], lines[i + 1]) << "line " << i;
    ASSERT_EQ(0, lines[i].compare(0, 1, "t")) << "line " << i;
  }
}

namespace echo {

std::vector<std::string> Handed;
std::vector<std::string> AfterPrinting;

// Prints through the channel from inside the callback, then looks at its
// line again. Echoes are not echoed once more.
int EchoLine(const char* line) {
  Handed.push_back(line);
  // Searches the whole line and not just its start, because an indented echo begins with blanks.
  if (std::strstr(line, "echo") || std::strstr(line, "second")) return 0;
  TracePrint("echo %s", line);
  TraceText("second\n");
  // Taken from the same pointer after two further prints: had they reused the buffer behind line,
  // this copy would differ from the one in Handed.
  AfterPrinting.push_back(line);
  return 0;
}

int EchoEverything(const char* line) {
  Handed.push_back(line);
  TracePrint("echo %s", line);
  return 0;
}

}  // namespace echo

class TraceCallbackPrints : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(TraceOpenLog(CUtf8String(Testing::Narrow(m_log).c_str()), eTraceLogReplace));
    echo::Handed.clear();
    echo::AfterPrinting.clear();
  }
  void TearDown() override {
    TraceSetLineCallback(nullptr);
    TraceCloseLog();
  }

  Testing::CScopedTempDir m_folder;
  // Initialised from m_folder and so has to be declared after it.
  const std::wstring m_log = m_folder / L"echo.log";
};

TEST_F(TraceCallbackPrints, ReachLogAndCallbackAndLeaveTheHandedLineIntact) {
  TraceSetLineCallback(echo::EchoLine);
  TraceText("one\n");
  TraceIndent();
  TracePrint("%s\n", "two");
  TraceUnindent();
  TraceSetLineCallback(nullptr);
  TraceCloseLog();

  // The handed line already contains its indent. Printing "echo " and "    two" at level one adds
  // four more blanks in front, giving "    echo     two".
  const std::vector<std::string> handed = {"one\r\n",     "echo one\r\n",         "second\r\n",
                                           "    two\r\n", "    echo     two\r\n", "    second\r\n"};
  EXPECT_EQ(handed, echo::Handed);
  const std::vector<std::string> intact = {"one\r\n", "    two\r\n"};
  EXPECT_EQ(intact, echo::AfterPrinting) << "a print from the callback must not change the line it was handed";
  EXPECT_EQ("one\r\necho one\r\nsecond\r\n    two\r\n    echo     two\r\n    second\r\n",
            Testing::ReadFileBytes(m_log));
}

// Each callback prints one more echo, which calls it again. The print made in the fourth nested
// callback still goes to the log but is not handed out, so the log has five lines and the callback
// saw four.
TEST_F(TraceCallbackPrints, EchoOfEveryLineStopsFourCallbacksDeep) {
  TraceSetLineCallback(echo::EchoEverything);
  TraceText("x\n");
  TraceSetLineCallback(nullptr);
  TraceCloseLog();

  const std::vector<std::string> handed = {"x\r\n", "echo x\r\n", "echo echo x\r\n", "echo echo echo x\r\n"};
  EXPECT_EQ(handed, echo::Handed);
  EXPECT_EQ("x\r\necho x\r\necho echo x\r\necho echo echo x\r\necho echo echo echo x\r\n",
            Testing::ReadFileBytes(m_log));
}

namespace crash_mode {

// Inside tells the test that the callback holds the lock; Release lets that callback return.
HANDLE Inside = nullptr;
HANDLE Release = nullptr;

// Holds the channel's lock (the callback runs under it) until released.
int HoldLine(const char* line) {
  // Only lines starting with "hold" block, so the later "after" passes straight through. The 15
  // second limit keeps a failed test from hanging for good.
  if (std::strncmp(line, "hold", 4) == 0) {
    ::SetEvent(Inside);
    ::WaitForSingleObject(Release, 15000);
  }
  return 0;
}

std::vector<std::string> Delivered;
int CollectLine(const char* line) {
  Delivered.push_back(line);
  return HoldLine(line);
}

}  // namespace crash_mode

// Crash mode cannot be left again: run alone in a child process (below).
TEST(TraceCrashMode, DISABLED_PrintsWhileAnotherThreadHoldsTheLock) {
  using namespace crash_mode;
  Testing::CScopedTempDir folder;
  const std::wstring logPath = folder / L"crash.log";
  ASSERT_TRUE(TraceOpenLog(CUtf8String(Testing::Narrow(logPath).c_str()), eTraceLogReplace));
  // Manual-reset events that start unset: once signalled they stay so, whichever side arrives
  // first.
  Inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  TraceSetLineCallback(CollectLine);
  std::thread holder([] { TraceText("hold\n"); });
  // Crash mode must not start before the other thread is inside the callback, or the prints below
  // would find the lock free.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(Inside, 10000));

  TraceEnterCrashMode();
  const DWORD start = ::GetTickCount();
  TracePrint("crash %s\n", "one");
  const DWORD first = ::GetTickCount() - start;
  TracePrint("crash %s\n", "two");
  const DWORD second = ::GetTickCount() - start - first;
  ::SetEvent(Release);
  // After the join the lock is free again, so "after" goes the normal way and reaches the
  // callback.
  holder.join();
  TraceText("after\n");
  TraceSetLineCallback(nullptr);
  TraceCloseLog();

  // The first print waits for the bound of about a second, and no longer;
  // the second takes the lock to be stuck and tries it only once.
  EXPECT_GE(first, 900u);
  EXPECT_LT(first, 3000u);
  EXPECT_LT(second, 500u);
  // "hold" comes first although its callback was still blocked: a line is written to the log
  // before it is handed out.
  EXPECT_EQ("hold\r\ncrash one\r\ncrash two\r\nafter\r\n", Testing::ReadFileBytes(logPath));
  const std::vector<std::string> delivered = {"hold\r\n", "after\r\n"};
  EXPECT_EQ(delivered, Delivered) << "prints without the lock leave the callback out; a free lock is taken again";
  ::CloseHandle(Inside);
  ::CloseHandle(Release);
}

TEST(TraceCrashMode, PrintsWhileAnotherThreadHoldsTheLock) { RunDisabledTestsInChild(L"TraceCrashMode.DISABLED_*"); }

namespace crash_callback {

// The folder the parent hands its child, by the environment.
constexpr const char* FolderVariable = "CBASE_TRACE_CRASH_FOLDER";

HANDLE Received = INVALID_HANDLE_VALUE;

// Writes each crash line it is handed to a file of its own, then throws.
int KeepAndThrow(const char* line) {
  DWORD written = 0;
  ::WriteFile(Received, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  throw std::runtime_error("from the line callback");
}

volatile uintptr_t NullAddress = 0;

CBASE_NO_SANITIZE __attribute__((noinline)) void WriteToNull() { *reinterpret_cast<volatile int*>(NullAddress) = 1; }

}  // namespace crash_callback

// A crash whose report reaches a callback that throws on every line: run
// alone in a child process (below), which the crash ends.
TEST(TraceCrashReport, DISABLED_CallbackThrowsOnEveryLine) {
  using namespace crash_callback;
  const char* folder = std::getenv(FolderVariable);
  ASSERT_NE(nullptr, folder);
  const std::string base(folder);
  ASSERT_TRUE(TraceOpenLog(CUtf8String((base + "\\crash.log").c_str()), eTraceLogReplace));
  SetMiniDumpLocation(CUtf8String(folder), CUtf8String("Throw"));
  Received = ::CreateFileA((base + "\\received.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, Received);
  InstallCrashHandlers();
  TraceSetLineCallback(KeepAndThrow);
  WriteToNull();
}

TEST(TraceCrashReport, CallbackThatThrowsLeavesTheReportWholeAndTheCrashItsCode) {
  Testing::CScopedTempDir folder;
  ASSERT_TRUE(::SetEnvironmentVariableA(crash_callback::FolderVariable, Testing::Narrow(folder.Path()).c_str()));
  const Testing::SProcessResult result = RunChild(L"TraceCrashReport.DISABLED_*");
  ::SetEnvironmentVariableA(crash_callback::FolderVariable, nullptr);
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(0xC0000005u, result.exitCode);

  const std::string log = Testing::ReadFileBytes(folder / L"crash.log");
  size_t at = 0;
  const std::string codeDump = Testing::CodeDumpHeading + "\r\n";
  for (const char* section : {"] ERROR: Exception 0xc0000005 at ", "  Registers:\r\n", codeDump.c_str(),
                              "  Stack dump:\r\n", "Memory load ", "  Static Diagnostics Memory dump:\r\n",
                              "Minidump successfully written.\r\n"}) {
    SCOPED_TRACE(section);
    at = log.find(section, at);
    ASSERT_NE(std::string::npos, at) << log;
  }
  EXPECT_EQ(std::string::npos, log.find("Uncaught C++ exception")) << log;
  // The callback was handed every line of the report, each after it threw.
  EXPECT_EQ(log, Testing::ReadFileBytes(folder / L"received.log"));
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder / L"Throw_*.dmp").c_str(), &found);
  EXPECT_NE(INVALID_HANDLE_VALUE, search) << "no minidump";
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// A conversion that is not accepted ends the text there, and the line feeds at the end of the
// format are added after it. They count towards the limit: size 8 allows six characters, so
// "0123456789 %k\n" becomes five digits and the line feed. With size 3 a single character fits,
// and the line feed wins over "abc".
TEST(TraceFormatGuarded, RejectedConversionGivesTheTextBeforeItAndTheLineEnd) {
  // The text up to a rejected conversion shows that every accepted one
  // before it took its own arguments.
  const SFormatCase cases[] = {
      {"unknown type", 64, "a=%d %k tail\n", "a=7 \n"},
      {"%n never writes", 64, "%d %I64d %.1f %s %n\n", "7 1234567890123 2.5 str \n"},
      {"C99 size z", 64, "%d %zu\n\n", "7 \n\n"},
      {"C99 size hh", 64, "%d %I64d %hhd\n", "7 1234567890123 \n"},
      {"hex float", 64, "%-3d|%a\n", "7  |\n"},
      {"long double size on an integer", 64, "%Ld\n", "\n"},
      {"lone percent at the end", 64, "%d %I64d %g %s 100%", "7 1234567890123 2.5 str 100"},
      {"no line end in the format", 64, "x%y", "x"},
      {"positional argument", 64, "%1$d\n", "\n"},
      {"text cut, line end kept", 8, "0123456789 %k\n", "01234\n"},
      {"only the line end fits", 3, "abc%k\n\n\n", "\n"},
  };
  for (const SFormatCase& row : cases) ExpectFormatted(row);

  char buffer[64];
  // Takes 6 as width and 3 as precision for 42, giving "   042". The "s" after it shows that both
  // stars used up their arguments before "%q" stopped the text.
  CallFormatGuarded(buffer, sizeof buffer, "[%*.*d|%s]%q\n", 6, 3, 42, "s");
  EXPECT_STREQ("[   042|s]\n", buffer) << "'*' widths and precisions take their own arguments";
}

TEST(TraceFormatGuarded, AcceptedConversionsFormatAsTheRuntimeDoes) {
  char ours[256];
  char runtime[256];
  const char* format = "%d|%I64d|%5.1f|%s|%p|%S|%%|%x|%08X|%-4i|%+d|% d|%#o|%u\n";
  CallFormatGuarded(ours, sizeof ours, format, 7, 1234567890123LL, 2.5, "str", ours, L"wide", 255, 255, 9, -3, 4, 5, 6u);
  _snprintf_s(runtime, sizeof runtime - 1, _TRUNCATE, format, 7, 1234567890123LL, 2.5, "str", ours, L"wide", 255, 255,
              9, -3, 4, 5, 6u);
  EXPECT_STREQ(runtime, ours);

  format = "%ld|%lld|%I64x|%hd|%Id|%I32u|%c|%C|%hs|%ls|%ws|%e|%E|%G|%lf|%Lf|%.3s|%-*s|\n";
  // %Id takes a pointer-sized number.
  const intptr_t pointerSized = 8;
  CallFormatGuarded(ours, sizeof ours, format, 7L, 1234567890123LL, 255LL, 70000, pointerSized, 9u, 'c', L'W', "narrow",
                    L"l", L"w", 2.5, 2.5, 0.0001, 1.5, 2.5, "abcdef", 4, "x");
  _snprintf_s(runtime, sizeof runtime - 1, _TRUNCATE, format, 7L, 1234567890123LL, 255LL, 70000, pointerSized, 9u,
              'c', L'W', "narrow", L"l", L"w", 2.5, 2.5, 0.0001, 1.5, 2.5, "abcdef", 4, "x");
  EXPECT_STREQ(runtime, ours);
  EXPECT_NE(nullptr, std::strstr(ours, "|abc|x   |")) << ours;
}

TEST(TraceFormatGuarded, ConversionTheRuntimeRejectsLosesOnlyItself) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  // A width the scan accepts and the runtime cannot give; the conversion
  // behind it still takes its own argument.
  CallFormatGuarded(buffer, sizeof buffer, "[%d]%2147483647d|tail %d\n", 4, 5, 6);
  EXPECT_STREQ("[4]|tail 6\n", buffer);
  // A character 0 is no end of the text.
  CallFormatGuarded(buffer, sizeof buffer, "a%cb|%C|%d\n", 0, 0, 7);
  EXPECT_STREQ("ab||7\n", buffer);
  // Both in a text that does not fit: cut, and the line still ends.
  CallFormatGuarded(buffer, 10, "%c%2147483647dabcdefghijkl\n", 0, 1);
  EXPECT_STREQ("abcdefg\n", buffer);
}

TEST(TracePrintBadFormat, EndsItsLineAndKeepsTheNextPrintApart) {
  std::vector<std::string> lines;
  CapturedLines = &lines;
  TraceSetLineCallback(CaptureLine);
  TraceText("\nreset\n");
  lines.clear();
  // Held in variables, out of the compiler's sight.
  const char* scanRejected = "value %d of %k\n";
  const char* runtimeRejected = "%2147483647d|tail\n";
  const char* characterZero = "a%cb\n";
  TracePrint(scanRejected, 5);
  TracePrint("next\n");
  TracePrint(runtimeRejected, 5);
  TracePrint(characterZero, 0);
  TracePrint("last\n");
  TraceSetLineCallback(nullptr);
  CapturedLines = nullptr;
  const std::vector<std::string> expected = {"value 5 of \n", "next\n", "|tail\n", "ab\n", "last\n"};
  EXPECT_EQ(expected, lines);
}

}  // namespace
