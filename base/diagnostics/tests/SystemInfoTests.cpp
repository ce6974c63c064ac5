/*
 * Checks the system information printed to the trace channel by collecting its lines in a global
 * vector. The fixture clears the vector and installs the callback on construction and removes it
 * on destruction, so each test sees just its own output. HasLine then looks for a complete line
 * among the many that a call may print.
 */
#include "base/diagnostics/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/DiagnosticsStart.h"
#include "base/diagnostics/Trace.h"

namespace {

std::vector<std::string> Lines;

// Line ends are stripped, carriage return included, so expected texts can be written without them.
int CollectLine(const char* line) {
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  Lines.push_back(text);
  return 0;
}

// Catches the channel's lines for one test; this program opens no log file.
class SystemInfoTest : public testing::Test {
protected:
  SystemInfoTest() {
    Lines.clear();
    CBase::TraceSetLineCallback(&CollectLine);
  }
  ~SystemInfoTest() override { CBase::TraceSetLineCallback(nullptr); }

  // Compares whole lines, so "Game version 0.0.0" does not match a header that still carries
  // "(beta)".
  static bool HasLine(const std::string& text) {
    for (const std::string& line : Lines)
      if (line == text) return true;
    return false;
  }
};

TEST_F(SystemInfoTest, LeavesTheCallersLastErrorAlone) {
  struct SCase {
    const char* label;
    void (*call)();
  };
  const SCase cases[] = {
      {"system info", &CBase::TraceSystemInfo},
      {"module list", &CBase::TraceModuleList},
      {"local time", &CBase::TraceLocalTime},
      {"command line", &CBase::TraceCommandLine},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Set anew for each row, so a call that changes the value fails under its own label only.
    SetLastError(0x1234);
    c.call();
    EXPECT_EQ(0x1234u, GetLastError());
  }
}

TEST_F(SystemInfoTest, SaysSoWhenDbgHelpIsNotLoaded) {
  // A precondition of the test: once something loaded DbgHelp here, the expected line would no
  // longer apply.
  ASSERT_FALSE(CBase::IsDbgHelpLoaded()) << "nothing in this program loads DbgHelp";
  CBase::TraceSystemInfo();
  EXPECT_TRUE(HasLine("DbgHelp.dll not loaded."));
}

TEST_F(SystemInfoTest, HeaderNamesTheProgramAndLeavesOutAnEmptyExtraText) {
  // Null and empty extra texts both drop the parentheses, and a null name falls back to the file
  // name of the executable.
  struct SCase {
    const char* name;
    const char* extra;
    const char* expected;
  };
  // This test program has no version resource, so its version reads 0.0.0.
  const SCase cases[] = {
      {"Game", "beta", "Game version 0.0.0 (beta)"},
      {"Game", "", "Game version 0.0.0"},
      {"Game", nullptr, "Game version 0.0.0"},
      {nullptr, "x", "diagnostics_SystemInfoTests.exe version 0.0.0 (x)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.expected);
    // Two rows expect the same header, so a line left from the row before could satisfy the next.
    Lines.clear();
    CBase::TraceLogHeader(c.name, c.extra, 0);
    EXPECT_TRUE(HasLine(c.expected));
  }
}

}  // namespace
