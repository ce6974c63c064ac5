// The crash handlers end to end: CrashProbe fails in one chosen way after
// InstallCrashHandlers, and its log file and minidump are checked here.
#include "base/diagnostics/CrashHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"
#include "base/diagnostics/tests/ReportPatterns.h"
#include "testing/TestSupport.h"

#include <dbghelp.h>

namespace {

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
                   std::wstring probe = Testing::ProgramFolder() + L"\\CrashProbe.exe", DWORD timeoutMs = 60000) {
  const std::wstring log = temp / L"probe.log";
  const std::wstring line =
      L"\"" + probe + L"\" " + Testing::Widen(mode) + L" \"" + log + L"\" \"" + temp.Path() + L"\"";
  SProbeRun run;
  std::thread child([&] { run.result = Testing::RunProcess(probe, line, L"", timeoutMs); });
  if (boxText != nullptr) {
    // The box is captioned with the program's file name.
    const std::wstring caption = probe.substr(probe.find_last_of(L'\\') + 1) + L" - Error";
    EXPECT_TRUE(Testing::AnswerNextMessageBox(caption.c_str(), boxText, 30000)) << "no failure box appeared";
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
// An address as the report prints it (8 or 16 hex digits), the code
// segment, and the four parameter words of a stack frame line.
const std::string& Address = Testing::HexAddress;
const std::string& Cs = Testing::CodeSegment;
const std::string Words = "0x" + Testing::HexWord + " 0x" + Testing::HexWord + " 0x" + Testing::HexWord + " 0x" +
                          Testing::HexWord;
const std::string Zero = Testing::PrintedAddress(0);
const std::string CodeDump = Testing::CodeDumpHeading;

// The patterns with the register lines inserted after the one equal to
// "  Registers:".
std::vector<std::string> WithRegisterLines(std::vector<std::string> patterns) {
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i] != "  Registers:") continue;
    const std::vector<std::string> lines = Testing::RegisterLinePatterns();
    patterns.insert(patterns.begin() + i + 1, lines.begin(), lines.end());
    break;
  }
  return patterns;
}
const std::string Time = "\\[ \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\]";

// Whether a stack overflow reaches the crash filter here. Wine 8's x64
// dispatcher needs more stack than an overflowing thread has left below its
// guard page: Wine ends that thread without dispatching the exception, and
// no filter runs. Windows dispatches it within the stack it keeps for that;
// a 32-bit thread under Wine has room enough.
bool OverflowReachesTheFilter() {
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return sizeof(void*) == 4 || !wine;
}

// True, after saying so, for a row about a stack overflow that cannot reach
// the filter here.
bool SkipOverflowRow(const char* mode) {
  if (std::strstr(mode, "overflow") == nullptr || OverflowReachesTheFilter()) return false;
  std::printf("[  SKIPPED ] %s: no stack overflow reaches the filter of an x64 program under Wine 8\n", mode);
  return true;
}

bool StartsWithMdmp(const std::wstring& path) { return Testing::ReadFileBytes(path).compare(0, 4, "MDMP") == 0; }

struct SCrashCase {
  const char* mode;
  DWORD exitCode;
  const char* code;      // the exception code of the header
  const char* name;      // the exception's name in the module line
  const char* access;    // the access line's first words, or null when there is none
  uintptr_t accessed;    // the address the access line names
  const char* function;  // a function that the stack section must name
  const char* caller;    // the function that the stack section names next
};

const SCrashCase CrashCases[] = {
    {"read", 0xC0000005, "0xc0000005", "an access violation", "Read from", 0x10, "ProbeReadFault", "main"},
    {"write", 0xC0000005, "0xc0000005", "an access violation", "Write to", 0, "ProbeWriteToNull", "main"},
    {"divide", 0xC0000094, "0xc0000094", "an integer divide by zero", nullptr, 0, "ProbeDivideByZero", "main"},
    {"stack-overflow", 0xC00000FD, "0xc00000fd", "a stack overflow", nullptr, 0, "ProbeRecurse", "ProbeRecurse"},
};

TEST(CrashHandler, FaultWritesEverySectionInOrderAndAMinidump) {
  for (const SCrashCase& row : CrashCases) {
    SCOPED_TRACE(row.mode);
    if (SkipOverflowRow(row.mode)) continue;
    Testing::CScopedTempDir temp;
    const SProbeRun run = RunProbe(temp, row.mode);
    ASSERT_TRUE(run.result.started);
    EXPECT_FALSE(run.result.timedOut);
    // The filter answers EXCEPTION_EXECUTE_HANDLER, on which the system ends
    // the process with the exception code.
    EXPECT_EQ(run.result.exitCode, row.exitCode);
    EXPECT_LINES_IN_ORDER(
        run.log,
        WithRegisterLines(
            {Time + " ERROR: Exception " + row.code + " at 0x(" + Address + ")!",
             "  CrashProbe\\.exe \\(time stamp 0x" + Hex8 + "\\) caused " + row.name + " exception in",
             "  module CrashProbe\\.exe \\(time stamp 0x" + Hex8 + ", base address 0x" + Testing::ExecutableBase +
                 "\\) at " + Cs + ":" + Address + "\\.",
             "  " + Cs + ":" + Address + "  .*" + row.function + ".*CrashProbe\\.cpp\\(\\d+\\)", "  Registers:",
             CodeDump, "    " + Address + "  ([0-9a-f]{2} ){16}", "    " + Address + "  ([0-9a-f]{2} ){16}",
             "    " + Address + "  ([0-9a-f]{2} ){16}", "    " + Address + "  ([0-9a-f]{2} ){16}", "  Stack dump:",
             "    " + Cs + ":" + Address + "  " + Words + "  .*" + row.function + ".*",
             "    " + Cs + ":" + Address + "  " + Words + "  .*\\b" + row.caller + "\\+\\d+  .*CrashProbe\\.cpp\\(\\d+\\)",
             "Memory load \\d+%, available virtual .*", "  Static Diagnostics Memory dump:", "probe static text",
             "Minidump successfully written\\."}));
    size_t accessLine = 0;
    const bool hasAccessLine =
        MatchInOrder(run.log, {".* location 0x" + Address + " caused an access violation\\."}, &accessLine) == 1;
    if (row.access != nullptr) {
      ASSERT_TRUE(hasAccessLine) << Dump(run.log);
      EXPECT_EQ(run.log[accessLine], std::string("  ") + row.access + " location 0x" +
                                         Testing::PrintedAddress(row.accessed) + " caused an access violation.");
    } else {
      EXPECT_FALSE(hasAccessLine);
    }
    // A deep stack is cut after 16 frames.
    int frames = 0;
    for (const std::string& line : run.log)
      if (line.compare(0, 9, "    " + Cs + ":") == 0) ++frames;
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
  EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: Exception 0xc0000005 at 0x" + Zero + "!",
                                  "  CrashProbe\\.exe \\(time stamp 0x" + Hex8 + "\\) caused an access violation exception in",
                                  "  module CrashProbe\\.exe \\(time stamp 0x00000000, base address 0x" + Zero + "\\) at " +
                                      Cs + ":" + Zero + "\\.",
                                  // An instruction fetch is no write.
                                  "  Read from location 0x" + Zero + " caused an access violation\\.", CodeDump,
                                  "    " + Testing::PrintedAddress(0x00) + "  (\\?\\? ){16}",
                                  "    " + Testing::PrintedAddress(0x10) + "  (\\?\\? ){16}",
                                  "    " + Testing::PrintedAddress(0x20) + "  (\\?\\? ){16}",
                                  "    " + Testing::PrintedAddress(0x30) + "  (\\?\\? ){16}", "  Stack dump:",
                                  "    " + Cs + ":" + Zero + "  .*", "    " + Cs + ":" + Address + "  .*main.*",
                                  "Minidump successfully written\\."});
}

TEST(CrashHandler, UncaughtCppExceptionIsReportedFromTheTerminatePoint) {
  Testing::CScopedTempDir temp;
  const SProbeRun run = RunProbe(temp, "throw");
  EXPECT_EQ(run.result.exitCode, 3u);
  EXPECT_LINES_IN_ORDER(run.log, {"Uncaught C\\+\\+ exception: probe exception",
                                  Time + " ERROR: Exception 0xe06d7363 at 0x" + Address + "!",
                                  ".* caused a Microsoft C\\+\\+ exception in", "  Registers:", "  Stack dump:",
                                  "    " + Cs + ":" + Address + "  .*ProbeThrowUncaught.*",
                                  "  Static Diagnostics Memory dump:",
                                  "Minidump successfully written\\."});
  ASSERT_EQ(run.dumps.size(), 1u);
  EXPECT_TRUE(StartsWithMdmp(run.dumps[0]));
}

// The pure call's return address lies in the function that made the call, so
// it is the program counter of that function's frame in the stack dump.
std::string PureCallAddress(const std::vector<std::string>& log) {
  const std::regex pattern("Pure virtual function called! The return address to the function where the problem "
                           "occurred is 0x(" + Address + ")\\.");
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
                                    "      " + Cs + ":" + address + "  .*" + row.caller + ".*",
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
                                  "    Dumping call stack\\.\\.\\.", "    Stack dump:",
                                  "      " + Cs + ":" + Address + "  .*main.*"});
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
  EXPECT_LINES_IN_ORDER(run.log, {".* caused an access violation exception in", "  Registers:", CodeDump,
                                  "  Stack dump:", "    <Symbol handler not initialized>",
                                  "  Static Diagnostics Memory dump:", "Can't write minidump \\(dbghelp\\.dll not loaded\\)!"});
  // Without symbols there is no symbol line after the access line.
  EXPECT_EQ(MatchInOrder(run.log, {"  " + Cs + ":" + Address + "  .*"}), 0u);
  EXPECT_TRUE(run.dumps.empty());
}

// A copy of the probe beside a stand-in DbgHelp.dll; Wine's per-program
// settings make the copy load the DbgHelp.dll of its own folder.
class CProbeWithDbgHelp {
public:
  CProbeWithDbgHelp(const Testing::CScopedTempDir& temp, const std::wstring& variant)
      : m_name(L"CrashProbeDbgHelp" + variant + L".exe"),
        m_path(temp / m_name),
        m_settings(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + m_name) {
    EXPECT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\CrashProbe.exe").c_str(), m_path.c_str(), TRUE));
    EXPECT_TRUE(CopyFileW((Testing::ProgramFolder() + L"\\FakeDbgHelp\\" + variant + L"\\DbgHelp.dll").c_str(),
                          (temp / L"DbgHelp.dll").c_str(), TRUE));
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (m_settings.Path() + L"\\DllOverrides").c_str(), L"dbghelp", REG_SZ,
                              L"native", 7 * sizeof(wchar_t)),
              ERROR_SUCCESS);
  }
  const std::wstring& Path() const { return m_path; }

private:
  std::wstring m_name;
  std::wstring m_path;
  Testing::CScopedRegistryKey m_settings;
};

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
    Testing::CScopedTempDir temp;
    const CProbeWithDbgHelp probe(temp, row.variant);
    const SProbeRun run = RunProbe(temp, "bound", nullptr, probe.Path());
    EXPECT_EQ(run.result.exitCode, 0u);
    EXPECT_LINES_IN_ORDER(run.log, {row.bound, Time + " ERROR: Exception!", row.minidump});
    EXPECT_TRUE(run.dumps.empty());
  }
}

// A minidump file read back through its stream directory.
class CDumpFile {
public:
  explicit CDumpFile(const std::wstring& path) : m_bytes(Testing::ReadFileBytes(path)) {}

  template <typename T>
  const T* At(RVA rva, size_t count = 1) const {
    return rva + sizeof(T) * count <= m_bytes.size() ? reinterpret_cast<const T*>(m_bytes.data() + rva) : nullptr;
  }

  template <typename T>
  const T* Stream(ULONG type) const {
    const MINIDUMP_HEADER* header = At<MINIDUMP_HEADER>(0);
    const ULONG32 magic = 0x504D444D;  // "MDMP"
    if (header == nullptr || header->Signature != magic) return nullptr;
    const MINIDUMP_DIRECTORY* directory = At<MINIDUMP_DIRECTORY>(header->StreamDirectoryRva, header->NumberOfStreams);
    for (ULONG i = 0; directory != nullptr && i < header->NumberOfStreams; ++i)
      if (directory[i].StreamType == type && directory[i].Location.DataSize >= sizeof(T))
        return At<T>(directory[i].Location.Rva);
    return nullptr;
  }

  // True when the memory list holds the bytes at address.
  bool HoldsMemory(ULONG64 address) const {
    const MINIDUMP_MEMORY_LIST* list = Stream<MINIDUMP_MEMORY_LIST>(MemoryListStream);
    if (list == nullptr) return false;
    for (ULONG i = 0; i < list->NumberOfMemoryRanges; ++i) {
      const MINIDUMP_MEMORY_DESCRIPTOR& range = list->MemoryRanges[i];
      if (address >= range.StartOfMemoryRange && address < range.StartOfMemoryRange + range.Memory.DataSize &&
          At<char>(range.Memory.Rva, range.Memory.DataSize) != nullptr)
        return true;
    }
    return false;
  }

  bool HasThread(ULONG32 id) const {
    const MINIDUMP_THREAD_LIST* list = Stream<MINIDUMP_THREAD_LIST>(ThreadListStream);
    for (ULONG i = 0; list != nullptr && i < list->NumberOfThreads; ++i)
      if (list->Threads[i].ThreadId == id) return true;
    return false;
  }

private:
  std::string m_bytes;
};

// The address the report's header names, or 0.
uint64_t HeaderAddress(const std::vector<std::string>& log) {
  const std::regex header(Time + " ERROR: Exception 0x" + Hex8 + " at 0x(" + Address + ")!");
  std::smatch match;
  for (const std::string& line : log)
    if (std::regex_match(line, match, header)) return std::stoull(match[1], nullptr, 16);
  return 0;
}

TEST(CrashHandler, MinidumpNamesTheFaultingThreadItsExceptionAndHoldsItsStackAndCode) {
  struct SRow {
    const char* mode;
    DWORD code;
    DWORD accessed;  // the second parameter of an access violation, or 0
  } const rows[] = {
      {"read", EXCEPTION_ACCESS_VIOLATION, 0x10},
      // Written by the reporter thread for a thread with no stack left.
      {"stack-overflow", EXCEPTION_STACK_OVERFLOW, 0},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.mode);
    if (SkipOverflowRow(row.mode)) continue;
    Testing::CScopedTempDir temp;
    const SProbeRun run = RunProbe(temp, row.mode);
    ASSERT_EQ(run.dumps.size(), 1u) << Dump(run.log);
    const uint64_t address = HeaderAddress(run.log);
    ASSERT_NE(address, 0u) << Dump(run.log);

    const CDumpFile dump(run.dumps[0]);
    const MINIDUMP_EXCEPTION_STREAM* exception = dump.Stream<MINIDUMP_EXCEPTION_STREAM>(ExceptionStream);
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(dump.HasThread(exception->ThreadId)) << exception->ThreadId;
    EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, row.code);
    EXPECT_EQ(exception->ExceptionRecord.ExceptionAddress, address);
    if (row.accessed != 0) {
      ASSERT_GE(exception->ExceptionRecord.NumberParameters, 2u);
      EXPECT_EQ(exception->ExceptionRecord.ExceptionInformation[1], row.accessed);
    }
    // The context of this target's processor (x86 or x64, as its size and
    // flags say), copied out: the file gives it no more than 4-byte alignment.
    ASSERT_EQ(exception->ThreadContext.DataSize, sizeof(CONTEXT));
    const char* bytes = dump.At<char>(exception->ThreadContext.Rva, sizeof(CONTEXT));
    ASSERT_NE(bytes, nullptr);
    CONTEXT context;
    std::memcpy(&context, bytes, sizeof context);
    EXPECT_EQ(context.ContextFlags & ~0xFFFFu, static_cast<DWORD>(CONTEXT_CONTROL & ~0xFFFFu)) << std::hex
                                                                                                << context.ContextFlags;
    EXPECT_EQ(CBase::InstructionPointer(context), address);
    EXPECT_TRUE(dump.HoldsMemory(CBase::StackPointer(context))) << "the faulting thread's stack";
    EXPECT_TRUE(dump.HoldsMemory(CBase::InstructionPointer(context))) << "the code at the instruction pointer";
  }
}

// The lines of the report that starts at header, up to the next report.
std::vector<std::string> ReportAt(const std::vector<std::string>& log, size_t header) {
  size_t end = header + 1;
  while (end < log.size() && log[end].find("] ERROR: Exception") == std::string::npos) ++end;
  return std::vector<std::string>(log.begin() + header, log.begin() + end);
}

TEST(CrashHandler, TwoThreadsCrashingAtOnceWriteTwoWholeReportsAndTwoDumps) {
  Testing::CScopedTempDir temp;
  const SProbeRun run = RunProbe(temp, "two-threads");
  EXPECT_EQ(run.result.exitCode, 0xC0000005u);
  const std::string bytes = Testing::ReadFileBytes(temp / L"probe.log");
  EXPECT_EQ(bytes.find('\0'), std::string::npos) << "NUL bytes in the log";
  std::vector<size_t> headers;
  for (size_t i = 0; i < run.log.size(); ++i)
    if (run.log[i].find("] ERROR: Exception") != std::string::npos) headers.push_back(i);
  ASSERT_EQ(headers.size(), 2u) << Dump(run.log);
  // Each report is whole, from its header to its minidump line, and shows
  // only its own thread's frames.
  const char* const threads[] = {"FirstCrashingThread", "SecondCrashingThread"};
  std::vector<std::string> seen;
  for (size_t header : headers) {
    const std::vector<std::string> report = ReportAt(run.log, header);
    EXPECT_LINES_IN_ORDER(report, {Time + " ERROR: Exception 0xc0000005 at 0x" + Address + "!",
                                   ".* caused an access violation exception in", "  Registers:",
                                   CodeDump, "  Stack dump:", "Memory load .*",
                                   "  Static Diagnostics Memory dump:", "probe static text",
                                   "Minidump successfully written\\."});
    int own = 0;
    for (const char* thread : threads) {
      const std::string text = Dump(report);
      if (text.find(thread) != std::string::npos) {
        ++own;
        seen.push_back(thread);
      }
    }
    EXPECT_EQ(own, 1) << Dump(report);
    EXPECT_EQ(std::count(report.begin(), report.end(), std::string("  Registers:")), 1);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
  // Two files of their own, neither empty, even within the same second.
  ASSERT_EQ(run.dumps.size(), 2u);
  for (const std::wstring& file : run.dumps) EXPECT_TRUE(StartsWithMdmp(file)) << Testing::Narrow(file);
}

TEST(CrashHandler, FaultsInAStarvedProcessStillWriteTheWholeReportAndADump) {
  struct SRow {
    const char* mode;
    const char* function;  // the frame the stack section must name
    bool dump;             // whether the minidump must be written
  } const rows[] = {
      // 16 KB of stack left, less than one print formats into.
      {"little-stack", "LittleStackThread", true},
#if defined(__i386__)
      // Every block malloc gives is taken, and the address space with it:
      // the default reserve carries the text report, not Wine's minidump
      // writer...
      {"exhausted-crash", "main", false},
      // ...which the larger reserve a program may choose carries too.
      // Both about a 32-bit process, whose 2 GB run out; a 64-bit one would
      // take the machine's memory long before its address space.
      {"exhausted-crash-large-reserve", "main", true},
#endif
      // Another thread is stuck in the line callback and holds the trace
      // channel's lock for good.
      {"trace-lock-held", "CrashWhileTheTraceLockIsHeld", true},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.mode);
    Testing::CScopedTempDir temp;
    const SProbeRun run = RunProbe(temp, row.mode);
    EXPECT_EQ(run.result.exitCode, 0xC0000005u);
    EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: Exception 0xc0000005 at 0x" + Address + "!",
                                    "  Write to location 0x" + Zero + " caused an access violation\\.", "  Registers:",
                                    "  Stack dump:", "    " + Cs + ":" + Address + "  .*ProbeWriteToNull.*",
                                    "    " + Cs + ":" + Address + "  .*" + row.function + ".*", "Memory load \\d+%.*",
                                    "  Static Diagnostics Memory dump:", "probe static text",
                                    row.dump ? "Minidump successfully written\\."
                                             : "(Minidump successfully written\\.|Error while writing minidump!)"});
    if (row.dump) {
      ASSERT_EQ(run.dumps.size(), 1u);
      EXPECT_TRUE(StartsWithMdmp(run.dumps[0]));
    }
  }
}

// The sections of one whole crash report, from its header to its minidump
// line, for a fault of the given code.
std::vector<std::string> WholeReport(const std::string& code) {
  return {Time + " ERROR: Exception " + code + " at 0x" + Address + "!", ".* caused .* exception in", "  Registers:",
          CodeDump, "  Stack dump:", "Memory load \\d+%.*", "  Static Diagnostics Memory dump:",
          "probe static text", "Minidump successfully written\\."};
}

std::vector<size_t> ReportHeaders(const std::vector<std::string>& log) {
  std::vector<size_t> headers;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].find("] ERROR: Exception") != std::string::npos) headers.push_back(i);
  return headers;
}

// A hang of these probes is the fault they look for: it must fail the test
// soon, not use up the suite's time.
constexpr DWORD HangLimitMs = 30000;

TEST(CrashHandler, CrashThatNoOtherThreadCanServeGetsAWholeReport) {
  struct SRow {
    const char* mode;
    const char* function;  // the frame the stack section must name
    // A file that a window of the crashing thread filled from the line
    // callback, or null.
    const wchar_t* window;
  } const rows[] = {
      // The callback's SendMessage needs the crashing thread, which waits.
      {"callback-own-window", "CrashWithCallbackIntoOwnWindow", L"probe.log.window"},
      // The crashing thread holds the loader lock, which every other
      // thread's module look-up and start needs.
      {"loader-lock", "CrashHoldingTheLoaderLock", nullptr},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.mode);
    Testing::CScopedTempDir temp;
    const SProbeRun run =
        RunProbe(temp, row.mode, nullptr, Testing::ProgramFolder() + L"\\CrashProbe.exe", HangLimitMs);
    EXPECT_FALSE(run.result.timedOut) << Dump(run.log);
    EXPECT_EQ(run.result.exitCode, 0xC0000005u);
    std::vector<std::string> report = WholeReport("0xc0000005");
    report[1] = "  CrashProbe\\.exe \\(time stamp 0x" + Hex8 + "\\) caused an access violation exception in";
    report.insert(report.begin() + 5, "    " + Cs + ":" + Address + "  .*" + row.function + ".*");
    EXPECT_LINES_IN_ORDER(run.log, report);
    if (row.window != nullptr) {
      const std::vector<std::string> window = Testing::SplitLines(Testing::ReadFileBytes(temp / row.window));
      EXPECT_LINES_IN_ORDER(window, report);
    }
    EXPECT_EQ(run.dumps.size(), 1u);
  }
}

TEST(CrashHandler, ProcessThatLivesOnAfterAReportReportsAgainAndEveryFinalReportEndsIt) {
  struct SRow {
    const char* mode;
    // The codes of the reports, in the order they are written ("" for
    // either order of the two).
    std::vector<std::string> codes;
    DWORD exitCode;
  } const rows[] = {
      // Wine may end only the worker after its report; the process must not
      // live on after a final report, or a later crash must report too.
      {"worker-overflow-then-main", {"0xc00000fd"}, EXCEPTION_STACK_OVERFLOW},
      {"overflow-and-access-violation", {"0xc00000fd", "0xc0000005"}, 0},
      // The program's own filter has the worker's report written and ends
      // only that thread; main's crash is reported in turn.
      {"own-filter-goes-on", {"0xc0000005", "0xc0000005"}, EXCEPTION_ACCESS_VIOLATION},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.mode);
    if (SkipOverflowRow(row.mode)) continue;
    Testing::CScopedTempDir temp;
    const SProbeRun run = RunProbe(temp, row.mode, nullptr, Testing::ProgramFolder() + L"\\CrashProbe.exe", HangLimitMs);
    EXPECT_FALSE(run.result.timedOut) << Dump(run.log);
    const std::vector<size_t> headers = ReportHeaders(run.log);
    ASSERT_EQ(headers.size(), row.codes.size()) << Dump(run.log);
    std::vector<std::string> seen;
    for (size_t header : headers) {
      const std::vector<std::string> report = ReportAt(run.log, header);
      const std::string code = report[0].substr(report[0].find("0x"), 10);
      seen.push_back(code);
      EXPECT_LINES_IN_ORDER(report, WholeReport(code));
    }
    std::vector<std::string> expected = row.codes;
    if (row.exitCode == 0) {
      std::sort(seen.begin(), seen.end());
      std::sort(expected.begin(), expected.end());
    } else {
      EXPECT_EQ(run.result.exitCode, row.exitCode);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(run.dumps.size(), row.codes.size());
  }
}

TEST(CrashHandler, MiniDumpWriterThatFaultsLeavesNoLockBehindAndTheFatalReportEnds) {
  Testing::CScopedTempDir temp;
  const CProbeWithDbgHelp probe(temp, L"FaultingWriter");
  std::wstring box;
  const SProbeRun run = RunProbe(temp, "report-then-fatal", &box, probe.Path(), HangLimitMs);
  EXPECT_FALSE(run.result.timedOut) << Dump(run.log);
  EXPECT_EQ(run.result.exitCode, 1u);
  EXPECT_EQ(box, L"Fatal error!\n\nExpression: ready\nError: probe fatal error\n");
  EXPECT_LINES_IN_ORDER(run.log, {Time + " ERROR: Exception!", "Error while writing minidump!", "report returned",
                                  Time + " ERROR: FATAL ERROR!", "    Dumping call stack\\.\\.\\.",
                                  "    Error while writing minidump!", "    Dumping of call stack finished\\."});
  EXPECT_TRUE(run.dumps.empty()) << "a failed dump leaves no file";
}

TEST(CrashHandler, ReporterThatDiesMidReportIsContinuedNotRewritten) {
  Testing::CScopedTempDir temp;
  const SProbeRun run =
      RunProbe(temp, "reporter-overflows", nullptr, Testing::ProgramFolder() + L"\\CrashProbe.exe", HangLimitMs);
  EXPECT_FALSE(run.result.timedOut) << Dump(run.log);
  EXPECT_EQ(run.result.exitCode, 0xC0000005u);
  EXPECT_EQ(ReportHeaders(run.log).size(), 1u) << Dump(run.log);
  EXPECT_EQ(std::count(run.log.begin(), run.log.end(), std::string("  Registers:")), 1) << Dump(run.log);
  EXPECT_LINES_IN_ORDER(run.log, WholeReport("0xc0000005"));
}

}  // namespace
