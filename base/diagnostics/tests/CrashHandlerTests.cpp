// The crash handlers end to end: CrashProbe fails in one chosen way after
// InstallCrashHandlers, and its log file and minidump are checked here.
#include "base/diagnostics/CrashHandler.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics/tests/MessageBoxDriver.h"
#include "testing/TestSupport.h"

namespace {

const wchar_t* const ProbeCaption = L"CrashProbe.exe - Error";

struct SProbeRun {
  Testing::SProcessResult result;
  std::vector<std::string> log;
  std::vector<std::wstring> dumps;  // full paths of the Probe_*.dmp files
};

std::vector<std::wstring> FindFiles(const std::wstring& pattern, const std::wstring& folder) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(folder + L"\\" + data.cFileName);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return found;
}

// Runs the probe in a mode; with a box caption, the test waits for that box,
// keeps its text and presses OK while the probe waits in it.
SProbeRun RunProbe(const Testing::CScopedTempDir& temp, const std::string& mode, std::wstring* boxText = nullptr,
                   std::wstring probe = Testing::ProgramFolder() + L"\\CrashProbe.exe") {
  const std::wstring log = temp / L"probe.log";
  const std::wstring line =
      L"\"" + probe + L"\" " + Testing::Widen(mode) + L" \"" + log + L"\" \"" + temp.Path() + L"\"";
  SProbeRun run;
  std::thread child([&] { run.result = Testing::RunProcess(probe, line, L"", 60000); });
  if (boxText != nullptr) {
    EXPECT_TRUE(Testing::AnswerNextMessageBox(ProbeCaption, boxText, 30000)) << "no failure box appeared";
  }
  child.join();
  run.log = Testing::SplitLines(Testing::ReadFileBytes(log));
  run.dumps = FindFiles(L"Probe_*.dmp", temp.Path());
  return run;
}

// Each pattern must match a whole line, each one after the line that matched
// the pattern before it. Returns the index of the first pattern not found, or
// the pattern count when all were found.
size_t MatchInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& patterns,
                    size_t* lastLine = nullptr) {
  size_t line = 0;
  for (size_t p = 0; p < patterns.size(); ++p) {
    const std::regex pattern(patterns[p]);
    while (line < lines.size() && !std::regex_match(lines[line], pattern)) ++line;
    if (line == lines.size()) return p;
    if (lastLine != nullptr) *lastLine = line;
    ++line;
  }
  return patterns.size();
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

#define EXPECT_LINES_IN_ORDER(lines, ...)                                                   \
  do {                                                                                      \
    const std::vector<std::string> patterns_ = __VA_ARGS__;                                 \
    const size_t missing_ = MatchInOrder(lines, patterns_);                                 \
    EXPECT_EQ(missing_, patterns_.size())                                                   \
        << "missing in order: " << (missing_ < patterns_.size() ? patterns_[missing_] : "") \
        << "\nlog:\n"                                                                       \
        << Dump(lines);                                                                     \
  } while (0)

const std::string Hex8 = "[0-9a-f]{8}";
const std::string Time = "\\[ \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\]";

bool StartsWithMdmp(const std::wstring& path) { return Testing::ReadFileBytes(path).compare(0, 4, "MDMP") == 0; }

struct SCrashCase {
  const char* mode;
  DWORD exitCode;  // 0: not checked
  const char* code;      // the exception code of the header
  const char* name;      // the exception's name in the module line
  const char* access;    // the access line, or null when there is none
  const char* function;  // a function that the stack section must name
  const char* caller;    // the function that the stack section names next
};

const SCrashCase CrashCases[] = {
    {"read", 0xC0000005, "0xc0000005", "an access violation", "  Read from location 0x00000010 caused an access violation.",
     "ProbeReadFault", "main"},
    {"write", 0xC0000005, "0xc0000005", "an access violation", "  Write to location 0x00000000 caused an access violation.",
     "ProbeWriteToNull", "main"},
    {"divide", 0xC0000094, "0xc0000094", "an integer divide by zero", nullptr, "ProbeDivideByZero", "main"},
    // Wine's own handling after the filter ends a stack overflow with a code
    // of its choosing (0 here), so only the report is checked.
    {"stack-overflow", 0, "0xc00000fd", "a stack overflow", nullptr, "ProbeRecurse", "ProbeRecurse"},
};

TEST(CrashHandler, FaultWritesEverySectionInOrderAndAMinidump) {
  for (const SCrashCase& row : CrashCases) {
    SCOPED_TRACE(row.mode);
    Testing::CScopedTempDir temp;
    const SProbeRun run = RunProbe(temp, row.mode);
    ASSERT_TRUE(run.result.started);
    EXPECT_FALSE(run.result.timedOut);
    // The filter lets the system's handling go on, which ends the process
    // with the exception code.
    if (row.exitCode != 0) {
      EXPECT_EQ(run.result.exitCode, row.exitCode);
    }
    EXPECT_LINES_IN_ORDER(
        run.log,
        {Time + " ERROR: Exception " + row.code + " at 0x(" + Hex8 + ")!",
         "  CrashProbe\\.exe \\(time stamp 0x" + Hex8 + "\\) caused " + row.name + " exception in",
         "  module CrashProbe\\.exe \\(time stamp 0x" + Hex8 + ", base address 0x00400000\\) at 0023:" + Hex8 + "\\.",
         "  0023:" + Hex8 + "  .*" + row.function + ".*CrashProbe\\.cpp\\(\\d+\\)", "  Registers:",
         "    EAX=" + Hex8 + " CS=0023 EIP=" + Hex8 + " EFLGS=" + Hex8, "    EBX=" + Hex8 + " SS=002b ESP=" + Hex8 +
         " EBP=" + Hex8, "    ECX=" + Hex8 + " DS=002b ESI=" + Hex8 + " FS=[0-9a-f]{4}",
         "    EDX=" + Hex8 + " ES=002b EDI=" + Hex8 + " GS=[0-9a-f]{4}", "  CS:EIP memory dump:",
         "    " + Hex8 + "  ([0-9a-f]{2} ){16}", "    " + Hex8 + "  ([0-9a-f]{2} ){16}",
         "    " + Hex8 + "  ([0-9a-f]{2} ){16}", "    " + Hex8 + "  ([0-9a-f]{2} ){16}", "  Stack dump:",
         "    0023:" + Hex8 + "  0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8}  .*" + row.function + ".*",
         "    0023:" + Hex8 + "  0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8}  .*\\b" + row.caller +
             "\\+\\d+  .*CrashProbe\\.cpp\\(\\d+\\)",
         "Memory load \\d+%, available virtual .*", "  Static Diagnostics Memory dump:", "probe static text",
         "Minidump successfully written\\."});
    size_t accessLine = 0;
    const bool hasAccessLine =
        MatchInOrder(run.log, {".* location 0x" + Hex8 + " caused an access violation\\."}, &accessLine) == 1;
    if (row.access != nullptr) {
      ASSERT_TRUE(hasAccessLine) << Dump(run.log);
      EXPECT_EQ(run.log[accessLine], row.access);
    } else {
      EXPECT_FALSE(hasAccessLine);
    }
    // A deep stack is cut after 16 frames.
    int frames = 0;
    for (const std::string& line : run.log)
      if (line.compare(0, 9, "    0023:") == 0) ++frames;
    const bool deep = std::string(row.mode) == "stack-overflow";
    EXPECT_EQ(MatchInOrder(run.log, {"  Stack dump:", "    <\\.\\.\\.>"}), deep ? 2u : 1u);
    if (deep) {
      EXPECT_EQ(frames, 16);
    }
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_TRUE(StartsWithMdmp(run.dumps[0]));
  }
}

TEST(CrashHandler, CallThroughNullNamesTheExecutableWithBaseZeroAndUnreadableCode) {
  Testing::CScopedTempDir temp;
  const SProbeRun run = RunProbe(temp, "call-null");
  EXPECT_EQ(run.result.exitCode, 0xC0000005u);
  // No memory holds address 0: its allocation base is 0, and the module
  // lookup of handle 0 answers with the executable.
  EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: Exception 0xc0000005 at 0x00000000!",
                                  "  CrashProbe\\.exe \\(time stamp 0x" + Hex8 + "\\) caused an access violation exception in",
                                  "  module CrashProbe\\.exe \\(time stamp 0x00000000, base address 0x00000000\\) at 0023:00000000\\.",
                                  // An instruction fetch is no write.
                                  "  Read from location 0x00000000 caused an access violation\\.",
                                  "  CS:EIP memory dump:", "    00000000  (\\?\\? ){16}", "    00000010  (\\?\\? ){16}",
                                  "    00000020  (\\?\\? ){16}", "    00000030  (\\?\\? ){16}", "  Stack dump:",
                                  "    0023:00000000  .*", "    0023:" + Hex8 + "  .*main.*",
                                  "Minidump successfully written\\."});
}

TEST(CrashHandler, UncaughtCppExceptionIsReportedFromTheTerminatePoint) {
  Testing::CScopedTempDir temp;
  const SProbeRun run = RunProbe(temp, "throw");
  EXPECT_EQ(run.result.exitCode, 3u);
  EXPECT_LINES_IN_ORDER(run.log, {"Uncaught C\\+\\+ exception: probe exception",
                                  Time + " ERROR: Exception 0xe06d7363 at 0x" + Hex8 + "!",
                                  ".* caused a Microsoft C\\+\\+ exception in", "  Registers:", "  Stack dump:",
                                  "    0023:" + Hex8 + "  .*ProbeThrowUncaught.*", "  Static Diagnostics Memory dump:",
                                  "Minidump successfully written\\."});
  ASSERT_EQ(run.dumps.size(), 1u);
  EXPECT_TRUE(StartsWithMdmp(run.dumps[0]));
}

// The pure call's return address lies in the function that made the call, so
// it is the program counter of that function's frame in the stack dump.
std::string PureCallAddress(const std::vector<std::string>& log) {
  const std::regex pattern("Pure virtual function called! The return address to the function where the problem "
                           "occurred is 0x(" + Hex8 + ")\\.");
  std::smatch match;
  for (const std::string& line : log)
    if (std::regex_match(line, match, pattern)) return match[1];
  return std::string();
}

TEST(CrashHandler, PureVirtualCallReportsItsCallerAndEndsAfterTheFatalBox) {
  struct SRow {
    const char* mode;
    const char* caller;  // the function the return address lies in
  } rows[] = {
      {"pure-virtual", "CallPure"},     // a real pure call, through __cxa_pure_virtual
      {"pure-call-handler", "main"},       // the runtime's handler, called directly
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.mode);
    Testing::CScopedTempDir temp;
    std::wstring box;
    const SProbeRun run = RunProbe(temp, row.mode, &box);
    EXPECT_EQ(run.result.exitCode, 1u);
    EXPECT_EQ(box, L"Fatal error!\n\nError: Pure virtual function call!\n");
    const std::string address = PureCallAddress(run.log);
    ASSERT_FALSE(address.empty()) << Dump(run.log);
    EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: FATAL ERROR!", "    Error: Pure virtual function call!",
                                    "    Dumping call stack\\.\\.\\.", "    Stack dump:",
                                    "      0023:" + address + "  .*" + row.caller + ".*",
                                    "    Minidump successfully written\\.", "    Dumping of call stack finished\\."});
    EXPECT_EQ(run.dumps.size(), 1u);
  }
}

TEST(CrashHandler, InvalidParameterHandlerShowsTheFatalBoxAndExitsWithOne) {
  Testing::CScopedTempDir temp;
  std::wstring box;
  const SProbeRun run = RunProbe(temp, "invalid-parameter", &box);
  EXPECT_EQ(run.result.exitCode, 1u);
  EXPECT_EQ(box, L"Fatal error!\n\nError: Invalid parameter!\n");
  EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: FATAL ERROR!", "    Error: Invalid parameter!",
                                  "    Dumping call stack\\.\\.\\.", "    Stack dump:", "      0023:" + Hex8 + "  .*main.*"});
  EXPECT_EQ(MatchInOrder(run.log, {"exit-time clean-up ran"}), 0u) << "the process ends without clean-up";
}

TEST(CrashHandler, ReportWithoutExceptionPointersHasHeaderAndMinidumpOnly) {
  Testing::CScopedTempDir temp;
  const SProbeRun run = RunProbe(temp, "report-null");
  EXPECT_EQ(run.result.exitCode, 0u);
  size_t header = 0;
  ASSERT_EQ(MatchInOrder(run.log, {Time + " ERROR: Exception!"}, &header), 1u) << Dump(run.log);
  // Only the empty line of the header's end lies between it and the minidump.
  ASSERT_LT(header + 2, run.log.size());
  EXPECT_EQ(run.log[header + 1], "");
  EXPECT_EQ(run.log[header + 2], "Minidump successfully written.");
  // A normal end runs the exit-time clean-up that the fatal ends skip.
  EXPECT_EQ(MatchInOrder(run.log, {"exit-time clean-up ran"}), 1u);
}

TEST(CrashHandler, WithoutDbgHelpTheReportSaysSoAndWritesNoMinidump) {
  // A copy of the probe under a name of its own, for which Wine's per-program
  // settings switch DbgHelp off.
  Testing::CScopedTempDir temp;
  const std::wstring copy = temp / L"CrashProbeNoDbgHelp.exe";
  ASSERT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\CrashProbe.exe").c_str(), copy.c_str(), TRUE));
  const Testing::CScopedRegistryKey settings(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\CrashProbeNoDbgHelp.exe");
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (settings.Path() + L"\\DllOverrides").c_str(), L"dbghelp", REG_SZ, L"",
                            sizeof(wchar_t)),
            ERROR_SUCCESS);
  const SProbeRun run = RunProbe(temp, "write", nullptr, copy);
  EXPECT_EQ(run.result.exitCode, 0xC0000005u);
  EXPECT_LINES_IN_ORDER(run.log, {".* caused an access violation exception in", "  Registers:", "  CS:EIP memory dump:",
                                  "  Stack dump:", "    <Symbol handler not initialized>",
                                  "  Static Diagnostics Memory dump:", "Can't write minidump \\(dbghelp\\.dll not loaded\\)!"});
  // Without symbols there is no symbol line after the access line.
  EXPECT_EQ(MatchInOrder(run.log, {"  0023:" + Hex8 + "  .*"}), 0u);
  EXPECT_TRUE(run.dumps.empty());
}

TEST(CrashHandler, DbgHelpThatFallsShortLeavesTheReportComplete) {
  struct {
    const wchar_t* variant;  // folder of the stand-in DbgHelp.dll
    const char* bound;       // the probe's count of bound entry points
    const char* minidump;    // what the minidump step prints
  } rows[] = {
      // A required name is missing: the ones found before it are forgotten
      // with the library they pointed into.
      {L"Partial", "DbgHelp entry points bound: 0", "Can't write minidump \\(dbghelp\\.dll not loaded\\)!"},
      // Every required name but no MiniDumpWriteDump (and so no SymInitializeW).
      {L"NoMiniDump", "DbgHelp entry points bound: 11",
       "Can't write minidump \\(MiniDumpWriteDumpEx\\(\\) not available\\)!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Testing::Narrow(row.variant));
    // Beside a copy of the probe; Wine's per-program settings make the copy
    // load the DbgHelp.dll of its own folder.
    Testing::CScopedTempDir temp;
    const std::wstring name = std::wstring(L"CrashProbeDbgHelp") + row.variant + L".exe";
    const std::wstring copy = temp / name;
    ASSERT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\CrashProbe.exe").c_str(), copy.c_str(), TRUE));
    ASSERT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\FakeDbgHelp\\" + row.variant + L"\\DbgHelp.dll").c_str(),
                          (temp / L"DbgHelp.dll").c_str(), TRUE));
    const Testing::CScopedRegistryKey settings(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + name);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (settings.Path() + L"\\DllOverrides").c_str(), L"dbghelp", REG_SZ,
                              L"native", 7 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    const SProbeRun run = RunProbe(temp, "bound", nullptr, copy);
    EXPECT_EQ(run.result.exitCode, 0u);
    EXPECT_LINES_IN_ORDER(run.log, {row.bound, Time + " ERROR: Exception!", row.minidump});
    EXPECT_TRUE(run.dumps.empty());
  }
}

}  // namespace
