/*
 * Dumps call stacks from known functions and checks the printed report by text search, along with
 * the minidump file that a full dump leaves. The fixture prepares DbgHelp and the symbol handler,
 * points minidumps at a temporary folder and installs a trace callback that stores the lines in a
 * shared list. The tests then search that list as one joined text or count its frame lines.
 */
#include "base/diagnostics/StackDump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/tests/ReportPatterns.h"
#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

std::vector<std::string> Lines;
bool DumpFromCallback = false;

int CollectLine(const char* line) {
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  Lines.push_back(text);
  // A dump started while one runs (here: on the dumping thread) returns at
  // once and prints nothing.
  if (DumpFromCallback) {
    // Cleared before the nested call, so that a line printed from inside it could not start yet
    // another dump.
    DumpFromCallback = false;
    CBase::DumpCallStack();
  }
  return 0;
}

std::string Joined() {
  std::string text;
  for (const std::string& line : Lines) text += line + "\n";
  return text;
}

class StackDump : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CBase::LoadDbgHelp());
    ASSERT_TRUE(CBase::InitSymbolHandler());
    CBase::SetMiniDumpLocation(CBase::CUtf8String(m_temp.Path()), CBase::CUtf8String("Stack"));
    Lines.clear();
    CBase::TraceSetLineCallback(CollectLine);
  }
  void TearDown() override {
    CBase::TraceSetLineCallback(nullptr);
    CBase::ReleaseMiniDumpLocation();
  }
  Testing::CScopedTempDir m_temp;
};

// Kept out of line, with an empty asm after the call so that it does not become a tail jump;
// otherwise the name the test looks for could be missing from the stack.
__attribute__((noinline)) void DumpFromThisFunction() {
  CBase::DumpCallStack();
  asm volatile("");
}

TEST_F(StackDump, DumpsTheCallersFramesFromASecondThreadAndWritesAMinidump) {
  DumpFromCallback = true;
  DumpFromThisFunction();
  const std::string text = Joined();
  // Each search starts where the one before matched, which checks the order too. A missing part
  // gives npos and makes the later searches fail as well, so the first failing check shows the
  // gap.
  const size_t start = text.find("\nDumping call stack...\n\n");
  const size_t frames = text.find("\nStack dump:\n\n  " + Testing::CodeSegment + ":", start);
  const size_t ours = text.find("DumpFromThisFunction", frames);
  const size_t minidump = text.find("\nMinidump successfully written.\n", ours);
  const size_t finished = text.find("\nDumping of call stack finished.\n", minidump);
  EXPECT_NE(start, std::string::npos) << text;
  EXPECT_NE(frames, std::string::npos) << text;
  EXPECT_NE(ours, std::string::npos) << text;
  EXPECT_NE(minidump, std::string::npos) << text;
  EXPECT_NE(finished, std::string::npos) << text;
  // The nested dump added no second start line.
  EXPECT_EQ(text.find("Dumping call stack...", start + 2), std::string::npos) << text;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((m_temp / L"Stack_*.dmp").c_str(), &data);
  EXPECT_NE(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

__attribute__((noinline)) void Recurse(int depth) {
  if (depth > 0) Recurse(depth - 1);
  else CBase::DumpCallStack();
  asm volatile("");
}

TEST_F(StackDump, LongStacksStopAfterTwentyFourFrames) {
  // Depth 40 gives 41 nested calls, well over the 24 frames expected in print.
  Recurse(40);
  int frames = 0;
  // Seven characters are compared: two spaces, the four-digit selector and the colon, as in "
  // 0033:" on x64.
  for (const std::string& line : Lines)
    if (line.compare(0, 7, "  " + Testing::CodeSegment + ":") == 0) ++frames;
  EXPECT_EQ(frames, 24) << Joined();
  EXPECT_NE(Joined().find("\n  <...>\n"), std::string::npos) << Joined();
}

TEST_F(StackDump, NothingIsDumpedOnceTheApplicationIsExiting) {
  // The flag is global and would stop the dumps of later tests too, so it is reset before anything
  // is checked.
  CBase::ApplicationExiting = true;
  CBase::DumpCallStack();
  CBase::ApplicationExiting = false;
  const std::string text = Joined();
  EXPECT_NE(text.find("Dumping call stack...\n\nNo stack will be dumped because the application is currently exiting.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Stack dump:"), std::string::npos) << text;
}

}  // namespace
