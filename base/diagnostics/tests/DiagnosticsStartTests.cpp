#include "base/diagnostics/DiagnosticsStart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/Cpu.h"
#include "testing/TestSupport.h"

#include <dbghelp.h>

namespace {

// The probe is expected in the same folder as the test program, so it has to be built there before
// these tests can pass.
std::wstring ProbePath() { return Testing::ProgramFolder() + L"\\DiagnosticsProbe.exe"; }

// The log's lines, split at the CR LF that the trace channel ends them with.
std::vector<std::string> ReadLines(const std::wstring& path) {
  const std::string bytes = Testing::ReadFileBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // Empty lines are kept, as the header test relies on one: "a", CR LF, CR LF, "b" gives three
  // lines, the middle one empty.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  // Keeps a last line that has no line end; a log that ends in CR LF gets no extra empty line.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Index of the first line that starts with prefix, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix) {
  // compare clamps the count to the line's length, so a line shorter than the prefix is simply
  // unequal. Since the first match wins, the indexes can be used to check the order of the header.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

uint32_t ReadUint32(const uint8_t* bytes) {
  uint32_t value;
  // Copied rather than read through a cast pointer, because the offset may not be aligned for a
  // 32-bit value.
  std::memcpy(&value, bytes, 4);
  return value;
}

// Link time stamp and image size from a PE image, on disk or in memory.
struct SImageFacts {
  uint32_t stamp = 0;
  uint32_t imageSize = 0;
};

// Works on a file's bytes and on a loaded module alike, because the headers have the same layout
// in both. Nothing is checked against a size, so the caller must pass a real PE image.
SImageFacts ImageFacts(const uint8_t* image) {
  // The 32-bit value at 0x3C is the offset of the PE signature. The stamp follows 8 bytes after
  // it, past the signature (4), the machine (2) and the section count (2).
  const uint32_t header = ReadUint32(image + 0x3C);
  SImageFacts facts;
  facts.stamp = ReadUint32(image + header + 8);
  // Signature (4) and file header (20), then SizeOfImage at 56 in the optional header.
  facts.imageSize = ReadUint32(image + header + 4 + 20 + 56);
  return facts;
}

// The stamp one hour on, as the system tells the calendar time.
std::string LinkTimeText(uint32_t stamp) {
  // FILETIME counts 100-nanosecond steps from 1601, and the added constant moves the 1970 origin
  // there. Stamp 0 therefore reads 1970/01/01 01:00. The stamp is widened before the sum and
  // product, which would overflow 32 bits.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(stamp) + 3600) * 10000000ull + 116444736000000000ull;
  FILETIME file = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME time = {};
  FileTimeToSystemTime(&file, &time);
  char text[32];
  std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute);
  return text;
}

// The four numbers of a file's version resource, read with the system's calls.
std::string SystemFileVersion(const std::wstring& path, const char* format) {
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
  // At least one byte, so the buffer is never empty even when the file has no version resource.
  std::vector<BYTE> block(size ? size : 1);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // Stays all zero when any of the calls fails, so a file without a version resource reads as
  // 0.0.0.0.
  unsigned parts[4] = {};
  if (size && GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info) {
    parts[0] = info->dwFileVersionMS >> 16;
    parts[1] = info->dwFileVersionMS & 0xFFFF;
    parts[2] = info->dwFileVersionLS >> 16;
    parts[3] = info->dwFileVersionLS & 0xFFFF;
  }
  char text[64];
  // The caller chooses the format because a module line needs a comma after the version, inside
  // the padded column, and the DbgHelp line does not.
  std::snprintf(text, sizeof text, format, parts[0], parts[1], parts[2], parts[3]);
  return text;
}

std::string ModuleLine(const std::string& base, const SImageFacts& facts, const std::string& name,
                       const std::string& version) {
  char line[512];
  std::snprintf(line, sizeof line, "%s (0x%08x)  %-20s  (%-18s 0x%08x, %s)", base.c_str(),
                static_cast<unsigned>(facts.imageSize), name.c_str(), version.c_str(),
                static_cast<unsigned>(facts.stamp), LinkTimeText(facts.stamp).c_str());
  return line;
}

// Whether some module line is exactly the expected one; the base address is
// the one thing taken from the line itself.
bool HasModuleLine(const std::vector<std::string>& lines, const SImageFacts& facts, const std::string& name,
                   const std::string& version, std::string* expected) {
  for (const std::string& line : lines) {
    // "0x" and the base address, in 8 hex digits on x86 and 16 on x64.
    const size_t baseLength = 2 + 2 * sizeof(void*);
    if (line.size() < baseLength || line.compare(0, 2, "0x") != 0) continue;
    *expected = ModuleLine(line.substr(0, baseLength), facts, name, version);
    if (line == *expected) return true;
  }
  return false;
}

// CRC-32/MPEG-2 bit by bit.
uint32_t Mpeg2(const std::vector<uint8_t>& bytes) {
  // Computed here rather than with the library's CRC, so that an error there cannot cancel out in
  // the comparison.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Gives each test its own temporary folder and the means to run a probe in it. The name of the
// copy matters: the program name in the header and the default log name both follow from it.
class DiagnosticsStartTest : public testing::Test {
protected:
  // Copies the probe into the temporary folder under a name of our choice.
  std::wstring PlaceProbe(const std::wstring& name) {
    const std::wstring path = m_dir / name;
    // An EXPECT, since ASSERT macros cannot be used in a function that returns a value. FALSE lets
    // the copy replace an existing file.
    EXPECT_TRUE(CopyFileW(ProbePath().c_str(), path.c_str(), FALSE));
    return path;
  }
  Testing::SProcessResult Run(const std::wstring& program, const std::wstring& arguments) {
    // The command line repeats the quoted program path as argv[0], so that the given arguments
    // begin at argv[1], where the probe looks for "header".
    return Testing::RunProcess(program, L"\"" + program + L"\" " + arguments, m_dir.Path());
  }

  Testing::CScopedTempDir m_dir;
};

TEST_F(DiagnosticsStartTest, DefaultLogBesideTheProgramHoldsTheWholeHeader) {
  const std::wstring program = PlaceProbe(L"Play.exe");
  // The probe ignores what follows the flags; the extra words only serve to put a tab into the
  // logged command line.
  const std::wstring arguments = L"header - 0 tab\there";
  const Testing::SProcessResult result = Run(program, arguments);
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(3u, result.exitCode) << "log opened and crash filter installed";

  const std::vector<std::string> lines = ReadLines(m_dir / L"Play.log");
  ASSERT_FALSE(lines.empty());
  SCOPED_TRACE(Join(lines));

  // The program's own version resource is 1.4.12.2.
  const int version = FindLine(lines, "Play.exe version 1.4.12b (probe)");
  // The fourth number of the resource appears as a letter, so 12.2 is shown as 12b.
  EXPECT_NE(-1, version);

  // DbgHelp as this process sees the same library.
  const CBase::CScopedModule dbgHelp(LoadLibraryW(L"DbgHelp.dll"));
  ASSERT_TRUE(dbgHelp);
  // The path is taken from the loaded module, so the version read below belongs to the very file
  // that was loaded and not to another copy of the library.
  wchar_t dbgHelpPath[MAX_PATH] = {};
  GetModuleFileNameW(dbgHelp.Get(), dbgHelpPath, MAX_PATH);
  const auto apiVersion = reinterpret_cast<decltype(&ImagehlpApiVersion)>(
      reinterpret_cast<void*>(GetProcAddress(dbgHelp.Get(), "ImagehlpApiVersion")));
  ASSERT_NE(nullptr, apiVersion);
  const API_VERSION* api = apiVersion();
  char dbgHelpLine[256];
  std::snprintf(
      dbgHelpLine, sizeof dbgHelpLine, "DbgHelp.dll (file version %s, API version %u.%u, revision %u) loaded.",
      SystemFileVersion(dbgHelpPath, "%u.%u.%u.%u").c_str(), api->MajorVersion, api->MinorVersion, api->Revision);
  const int dbgHelpIndex = FindLine(lines, dbgHelpLine);
  EXPECT_NE(-1, dbgHelpIndex) << dbgHelpLine;

  // The program's own line, with its padded columns, from the file's header.
  const std::string image = Testing::ReadFileBytes(program);
  // ImageFacts does no bounds checks, so a failed or truncated read has to stop the test here.
  ASSERT_GT(image.size(), 0x200u);
  std::string expected;
  EXPECT_TRUE(HasModuleLine(lines, ImageFacts(reinterpret_cast<const uint8_t*>(image.data())), "Play.exe", "1.4.12.2,",
                            &expected))
      << expected;
  // System libraries, as loaded in this process.
  for (const wchar_t* name : {L"ntdll.dll", L"kernel32.dll"}) {
    SCOPED_TRACE(Testing::Narrow(name));
    const HMODULE module = GetModuleHandleW(name);
    ASSERT_NE(nullptr, module);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    // The name comes from the module's path because its case there may differ from the literal
    // used for the lookup, and the line is compared exactly.
    const wchar_t* fileName = wcsrchr(path, L'\\') ? wcsrchr(path, L'\\') + 1 : path;
    EXPECT_TRUE(HasModuleLine(lines, ImageFacts(reinterpret_cast<const uint8_t*>(module)), Testing::Narrow(fileName),
                              SystemFileVersion(path, "%u.%u.%u.%u,"), &expected))
        << expected;
  }
  // The first line that begins with 0x stands for the whole module list in the order check at the
  // end.
  const int firstModule = FindLine(lines, "0x");

  const char* brand = CBase::GetCpuString(1);
  const int processor = FindLine(lines, std::string("\"") + (brand ? brand : "<NULL>") + "\" detected.");
  EXPECT_NE(-1, processor);
  char cores[128];
  std::snprintf(cores, sizeof cores, "%d core(s) detected, %d support(s) HT.", CBase::GetCoreCount(),
                CBase::GetLogicalProcessorCount());
  const int coreLine = FindLine(lines, cores);
  EXPECT_NE(-1, coreLine) << cores;
  // Only the start of the line is compared, since the memory figures change from one moment to the
  // next.
  const int memory = FindLine(lines, "Memory load ");
  EXPECT_NE(-1, memory);

  // The tab of the command line is shown as a space.
  const int commandLine =
      FindLine(lines, "The command line is: \"" + Testing::Narrow(program) + "\" header - 0 tab here");
  EXPECT_NE(-1, commandLine);
  // Right after it, past the one empty line that the channel keeps of a run.
  const int notRetail = FindLine(lines, "This is *NOT* a retail build.");
  EXPECT_EQ(commandLine + 2, notRetail);
  // A failed EXPECT does not end the test, so both positions are checked again before the line
  // between them is read.
  if (commandLine != -1 && notRetail == commandLine + 2) {
    EXPECT_EQ("", lines[commandLine + 1]);
  }

  const int localTime = FindLine(lines, "Local time is ");
  ASSERT_NE(-1, localTime);
  unsigned hour = 99, minute = 99, second = 99;
  // The result counts converted numbers only, so sscanf would return 3 even if the dots were
  // missing; the next check looks at them.
  ASSERT_EQ(3, std::sscanf(lines[localTime].c_str(), "Local time is %2u:%2u:%2u...", &hour, &minute, &second));
  EXPECT_EQ(std::string("..."), lines[localTime].substr(lines[localTime].size() - 3));
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Adding a day before the modulo carries the difference over midnight: logged at 23:59:50 and
  // read at 00:00:10 gives 10 - 86390 + 86400 = 20 seconds.
  const int elapsed = ((now.wHour * 3600 + now.wMinute * 60 + now.wSecond) -
                       static_cast<int>(hour * 3600 + minute * 60 + second) + 86400) %
                      86400;
  EXPECT_LE(elapsed, 120);

  // build, major, minor, revision, then 2: each as four bytes, low byte first.
  char checksum[64];
  std::snprintf(checksum, sizeof checksum, "Version checksum 0x%08x.",
                static_cast<unsigned>(Mpeg2({12, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0})));
  const int checksumLine = FindLine(lines, checksum);
  EXPECT_NE(-1, checksumLine) << checksum;

  // Header order: version, DbgHelp, modules, processor, cores, memory, then
  // the probe's own calls.
  const int order[] = {version, dbgHelpIndex, firstModule, processor,   coreLine,
                       memory,  commandLine,  localTime,   checksumLine};
  // The comparison is strict, so no two entries may share a line. A line that was not found has
  // index -1 and also fails here unless it is the first.
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) EXPECT_LT(order[i - 1], order[i]) << "step " << i;
}

TEST_F(DiagnosticsStartTest, NullOrEmptyPathLogsBesideTheProgram) {
  struct SCase {
    const char* label;
    const wchar_t* program;
    const wchar_t* logPath;  // the probe's argument: - for null
    const wchar_t* log;
    const char* header;
  };
  // In the last case the only dot belongs to the folder: cutting the path at its last dot would
  // turn v1.2\Play into v1.log. The quoted pair in the first case reaches the probe as an empty
  // argument instead of no argument.
  const SCase cases[] = {
      {"empty path", L"Play.exe", L"\"\"", L"Play.log", "Play.exe version 1.4.12b (probe)"},
      {"no extension", L"Play", L"-", L"Play.log", "Play version 1.4.12b (probe)"},
      {"dot only in the folder", L"v1.2\\Play", L"-", L"v1.2\\Play.log", "Play version 1.4.12b (probe)"},
  };
  // CopyFileW does not create folders, so this one must exist before the probe is placed in it.
  ASSERT_TRUE(CreateDirectoryW((m_dir / L"v1.2").c_str(), nullptr));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring program = PlaceProbe(c.program);
    const Testing::SProcessResult result = Run(program, L"header " + std::wstring(c.logPath) + L" 0");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(3u, result.exitCode);
    EXPECT_NE(-1, FindLine(ReadLines(m_dir / c.log), c.header));
    // Two cases share the name Play.log; a log left behind would let the second one pass even if
    // its own went elsewhere.
    DeleteFileW((m_dir / c.log).c_str());
  }
}

// Link stamps are unsigned: one past 2038 still shows its date, not zeros.
TEST_F(DiagnosticsStartTest, LinkStampPast2038ShowsItsDate) {
  const std::wstring program = PlaceProbe(L"Stamp.exe");
  std::string image = Testing::ReadFileBytes(program);
  ASSERT_GT(image.size(), 0x200u);
  const uint32_t header = ReadUint32(reinterpret_cast<const uint8_t*>(image.data()) + 0x3C);
  // The top bit is set, so the value would be negative if it were handled as a signed 32-bit
  // number.
  const uint32_t stamp = 0x90000000u;  // in 2046
  std::memcpy(&image[header + 8], &stamp, 4);
  ASSERT_TRUE(Testing::WriteFileBytes(program, image));

  const Testing::SProcessResult result = Run(program, L"header - 0");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(3u, result.exitCode);
  const std::vector<std::string> lines = ReadLines(m_dir / L"Stamp.log");
  const SImageFacts facts = ImageFacts(reinterpret_cast<const uint8_t*>(image.data()));
  // Shows that the patch hit the field that ImageFacts reads; otherwise the module line would be
  // compared with the old stamp.
  ASSERT_EQ(stamp, facts.stamp);
  std::string expected;
  EXPECT_TRUE(HasModuleLine(lines, facts, "Stamp.exe", "1.4.12.2,", &expected)) << expected << "\n" << Join(lines);
}

TEST_F(DiagnosticsStartTest, AppendFlagKeepsTheEarlierRunsAndNoFlagReplacesThem) {
  const std::wstring program = PlaceProbe(L"Probe.exe");
  struct SCase {
    const char* flags;
    size_t headers;
  };
  // Bit 0 (suppress error reports) has no say in how the log opens.
  for (const SCase& c : {SCase{"2", 2}, SCase{"3", 2}, SCase{"0", 1}, SCase{"1", 1}}) {
    SCOPED_TRACE(c.flags);
    const std::wstring log = m_dir / L"run.log";
    // Written anew for each case, so that the log always exists beforehand and holds nothing from
    // the previous case.
    ASSERT_TRUE(Testing::WriteFileBytes(log, "older content\r\n"));
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(3u, Run(program, L"header \"" + log + L"\" " + Testing::Widen(c.flags)).exitCode);
    size_t headers = 0;
    const std::vector<std::string> lines = ReadLines(log);
    // Adds 1 for each line that is exactly the header; the comparison yields a bool.
    for (const std::string& line : lines) headers += line == "Probe.exe version 1.4.12b (probe)";
    EXPECT_EQ(c.headers, headers);
    // When appending, the older content must still be the first line. When replacing, FindLine
    // gives -1, so both sides are false.
    EXPECT_EQ(c.headers == 2, FindLine(lines, "older content") == 0);
  }
}

TEST_F(DiagnosticsStartTest, LogThatCannotOpenStillGetsTheCrashHandlers) {
  const std::wstring program = PlaceProbe(L"Probe.exe");
  // The folder "missing" is never created, so the log cannot be opened; the last check confirms
  // that no file appeared either.
  const std::wstring log = m_dir / L"missing\\run.log";
  const Testing::SProcessResult result = Run(program, L"header \"" + log + L"\" 0");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(2u, result.exitCode) << "no log, crash filter installed";
  EXPECT_FALSE(Testing::FileExists(log));
}

// The address space a program keeps for itself, in 1 MB blocks of malloc,
// before StartDiagnostics, after it and once the crash reserve is handed back.
struct SAddressSpace {
  int before = 0, after = 0, withoutReserve = 0;
};

SAddressSpace MeasureAddressSpace(unsigned reserveMegabytes) {
  Testing::CScopedTempDir temp;
  const std::wstring log = temp / L"space.log";
  const Testing::SProcessResult result = Testing::RunProcess(
      ProbePath(), L"\"" + ProbePath() + L"\" address-space \"" + log + L"\" " + std::to_wstring(reserveMegabytes),
      L"", 60000);
  EXPECT_EQ(result.exitCode, 1u);
  SAddressSpace space;
  for (const std::string& line : ReadLines(log))
    std::sscanf(line.c_str(), "Address space: %d MB before, %d MB after, %d MB without the reserve.", &space.before,
                &space.after, &space.withoutReserve);
  return space;
}

TEST_F(DiagnosticsStartTest, CrashReserveCostsAtMostTwoPercentByDefaultAndAsMuchAsChosenOtherwise) {
  const SAddressSpace standard = MeasureAddressSpace(CBase::DefaultMiniDumpReserveMegabytes);
  const SAddressSpace large = MeasureAddressSpace(256);
  std::printf("before StartDiagnostics %d MB; after it %d MB with the default reserve, %d MB with 256 MB; "
              "%d MB without the reserve\n",
              standard.before, standard.after, large.after, standard.withoutReserve);
  ASSERT_GT(standard.before, 1000);
  const int reserveCost = standard.withoutReserve - standard.after;
  EXPECT_GT(reserveCost, 0);
  EXPECT_LE(reserveCost * 100, standard.before * 2) << "the default reserve costs " << reserveCost << " MB";
  // The chosen reserve is held back whole. A block of malloc takes 1 MB and
  // a 64 KB piece of address space for its header: 17 such pieces in 16 MB.
  EXPECT_NEAR(large.withoutReserve - large.after, 256 * 16 / 17, 3);
}

TEST(ApplyErrorReportOverride, RegistryValueSetsOrClearsBitZeroOnly) {
  const std::wstring key = L"Software\\CBaseTests-DiagnosticsStart";
  Testing::CScopedRegistryKey base(HKEY_LOCAL_MACHINE, key);
  // The function gets the path of the parent key only and looks for the value in its Development
  // subkey.
  Testing::CScopedRegistryKey development(HKEY_LOCAL_MACHINE, key + L"\\Development");
  const std::string keyPath = Testing::Narrow(key);
  // Each case runs with and without the trailing backslash; both spellings must lead to the same
  // subkey.
  const std::string keyPathWithSeparator = keyPath + "\\";

  enum EValue { eMissing, eDword, eText };
  struct SCase {
    const char* label;
    EValue kind;
    DWORD value;
    int flags;
    int expected;
  };
  // Only bit 0 may change: flags 6 with value 1 give 7, and flags 3 with value 0 give 2. Value
  // 0x100 has a clear low bit but still turns 4 into 5, so the value must be tested against zero
  // and not masked.
  const SCase cases[] = {
      {"missing keeps bit 0 set", eMissing, 0, 3, 3},
      {"missing keeps bit 0 clear", eMissing, 0, 2, 2},
      {"1 sets bit 0", eDword, 1, 0, 1},
      {"1 sets bit 0 beside others", eDword, 1, 6, 7},
      {"0 clears bit 0", eDword, 0, 3, 2},
      {"0 on clear flags", eDword, 0, 0, 0},
      {"any non-zero sets bit 0", eDword, 0x100, 4, 5},
      {"a text is not a DWORD", eText, 0, 2, 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes what the previous case stored, so that every case begins without the value.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, (key + L"\\Development").c_str(), L"SuppressErrorReportsEx");
    if (c.kind == eDword) development.SetDword(L"SuppressErrorReportsEx", c.value);
    // The text is "1" on purpose: if it were converted to a number, bit 0 would be set and the
    // result would be 3 instead of 2.
    if (c.kind == eText) development.SetString(L"SuppressErrorReportsEx", L"1");
    EXPECT_EQ(c.expected, CBase::ApplyErrorReportOverride(keyPath.c_str(), c.flags));
    EXPECT_EQ(c.expected, CBase::ApplyErrorReportOverride(keyPathWithSeparator.c_str(), c.flags));
  }
  // The local machine only: the same value under the current user is not read.
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, (key + L"\\Development").c_str(), L"SuppressErrorReportsEx");
  Testing::CScopedRegistryKey user(HKEY_CURRENT_USER, key);
  Testing::CScopedRegistryKey userDevelopment(HKEY_CURRENT_USER, key + L"\\Development");
  userDevelopment.SetDword(L"SuppressErrorReportsEx", 1);
  // With the local machine's value deleted, the flags must come back as 2; reading the current
  // user's value would give 3.
  EXPECT_EQ(2, CBase::ApplyErrorReportOverride(keyPath.c_str(), 2));
}

}  // namespace
