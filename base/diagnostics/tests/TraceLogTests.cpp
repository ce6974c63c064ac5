/*
 * Checks the log file behind the trace channel: opening, replacing, appending and closing it, and
 * which bytes end up in it. Tests open a log in a temporary folder, print, and compare the file's
 * bytes and the lines handed to the callback with exact expectations. The channel's state is
 * global and outlives a test, so SetUp brings it to a known point before the capture starts, and
 * TearDown detaches everything again.
 */
#include "base/diagnostics/TraceLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

// A plain function pointer serves as callback and cannot carry the fixture, so the current test's
// vector is reached through this global.
std::vector<std::string>* CapturedLines = nullptr;

int CaptureLine(const char* line) {
  if (CapturedLines) CapturedLines->push_back(line);
  return 0;
}

class TraceLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    TraceCloseLog();
    TraceSetLineCallback(nullptr);
    // Printed while no log and no callback are attached, so the reset lines do not show up in
    // m_lines.
    TraceText("\nreset\n");  // no pending text, last line not empty
    CapturedLines = &m_lines;
    TraceSetLineCallback(CaptureLine);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the log is closed before m_folder goes away and no
    // callback can reach a dead m_lines.
    TraceCloseLog();
    TraceSetLineCallback(nullptr);
    CapturedLines = nullptr;
  }

  CUtf8String LogPath(const std::wstring& name = L"trace.log") const { return Testing::Narrow(m_folder / name).c_str(); }
  std::string LogBytes(const std::wstring& name = L"trace.log") const { return Testing::ReadFileBytes(m_folder / name); }

  Testing::CScopedTempDir m_folder;
  std::vector<std::string> m_lines;
};

TEST_F(TraceLogTest, LinesReachFileAndCallbackWithCrLf) {
  ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogReplace));
  EXPECT_TRUE(TraceHasLog());
  TraceText("x\n");
  TraceCloseLog();
  EXPECT_FALSE(TraceHasLog());
  // With the log closed the line still reaches the callback, but ends in a bare line feed: the
  // carriage return is added only while a log is open.
  TraceText("y\n");

  EXPECT_EQ("x\r\n", LogBytes());
  const std::vector<std::string> expected = {"x\r\n", "y\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceLogTest, EmptyPathOpensNothingAndClosesTheOpenLog) {
  ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogReplace));
  TraceText("kept\n");
  // The failed open still closes the previous log, so the next line must be missing from the file.
  EXPECT_FALSE(TraceOpenLog(CUtf8String(), eTraceLogReplace));
  EXPECT_FALSE(TraceHasLog());
  TraceText("not in the file\n");
  EXPECT_EQ("kept\r\n", LogBytes());
}

TEST_F(TraceLogTest, ReopeningReplacesOrAppends) {
  struct SCase {
    const char* name;
    int flags;
    const char* expected;
  } const cases[] = {
      {"replace", eTraceLogReplace, "second\r\n"},
      {"append", eTraceLogAppend, "first\r\nsecond\r\n"},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogReplace));
    TraceText("first\n");
    // Opened while the first log is still open: the switch itself must finish the old file, so
    // that "first" is there to be appended to.
    ASSERT_TRUE(TraceOpenLog(LogPath(), row.flags));
    TraceText("second\n");
    TraceCloseLog();
    EXPECT_EQ(row.expected, LogBytes());
  }
}

TEST_F(TraceLogTest, AppendCreatesAMissingFile) {
  ASSERT_TRUE(TraceOpenLog(LogPath(L"new.log"), eTraceLogAppend));
  TraceText("line\n");
  TraceCloseLog();
  EXPECT_EQ("line\r\n", LogBytes(L"new.log"));
}

TEST_F(TraceLogTest, OpeningAllowsTheNextEmptyLineAgain) {
  ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogReplace));
  TraceText("a\n\n\n");  // the second empty line is suppressed
  // Reopening forgets that the last line was empty. The "\n" that starts the next text therefore
  // gives a second empty line, where without the reopening it would be suppressed.
  ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogAppend));
  TraceText("\nb\n");
  TraceCloseLog();
  EXPECT_EQ("a\r\n\r\n\r\nb\r\n", LogBytes());
}

TEST_F(TraceLogTest, PathIsUtf8) {
  // Characters from outside a single code page, so a path taken as ANSI text would name another
  // folder.
  const std::wstring folder = m_folder / L"L\u00F6g \u65E5\u672C";
  ASSERT_TRUE(Testing::MakeFolders(folder));
  ASSERT_TRUE(TraceOpenLog(Testing::Narrow(folder + L"\\trace.log").c_str(), eTraceLogReplace));
  TraceText("z\n");
  TraceCloseLog();
  EXPECT_EQ("z\r\n", Testing::ReadFileBytes(folder + L"\\trace.log"));
}

TEST_F(TraceLogTest, LastErrorIsKeptWhetherOpeningWorksOrNot) {
  ::SetLastError(4321);
  // The parent folders do not exist, and opening a log does not create them.
  EXPECT_FALSE(TraceOpenLog(LogPath(L"missing\\folder\\trace.log"), eTraceLogReplace));
  EXPECT_EQ(4321u, ::GetLastError());
  EXPECT_FALSE(TraceHasLog());

  ::SetLastError(4322);
  EXPECT_TRUE(TraceOpenLog(LogPath(), eTraceLogAppend));
  EXPECT_EQ(4322u, ::GetLastError());
  ::SetLastError(4323);
  TraceText("written\n");
  TraceBytes("raw", 3);
  EXPECT_EQ(4323u, ::GetLastError());
  TraceCloseLog();
  EXPECT_EQ(4323u, ::GetLastError());
}

TEST_F(TraceLogTest, TraceBytesWritesRawBytesOnly) {
  ASSERT_TRUE(TraceOpenLog(LogPath(), eTraceLogReplace));
  // An indent level is active to show that raw bytes ignore it: the file starts with "a", not with
  // blanks.
  TraceIndent();
  TraceBytes("a\x01\xFF\tb\n", 6);   // no filtering, no indent, no line end
  TraceBytes("\0skipped", 8);        // first byte 0: nothing
  TraceBytes(nullptr, 3);
  TraceBytes("cd", 1);               // only count bytes
  TraceUnindent();
  TraceCloseLog();
  // Six raw bytes from the first call and the single "c" from the last; the two calls between them
  // add nothing.
  EXPECT_EQ(std::string("a\x01\xFF\tb\nc"), LogBytes());
  EXPECT_TRUE(m_lines.empty()) << "raw bytes never reach the callback";
}

}  // namespace
