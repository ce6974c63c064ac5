#include "base/diagnostics/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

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
  TraceSetLineCallback(nullptr);
  EXPECT_STREQ("build 42", TraceGetAdditionalInfo());
  EXPECT_EQ("    first print\n", StartUpLine);
}

TEST(TraceStartUp, StateSetBeforeTheFirstPrintIsKept) {
  wchar_t program[MAX_PATH];
  ASSERT_NE(0u, ::GetModuleFileNameW(nullptr, program, MAX_PATH));
  const Testing::SProcessResult result = Testing::RunProcess(
      program, L"\"" + std::wstring(program) +
                   L"\" --gtest_also_run_disabled_tests --gtest_filter=TraceStartUp.DISABLED_*");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(0u, result.exitCode) << "the child's own failures are in this test's output";
}

std::vector<std::string>* CapturedLines = nullptr;

int CaptureLine(const char* line) {
  if (CapturedLines) CapturedLines->push_back(line);
  return 0;
}

// Each test starts with no pending text, indent level 0, a last line that was
// not empty, no log file and a callback that collects the emitted lines.
class TraceSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    TraceCloseLog();
    TraceSetLineCallback(nullptr);
    TraceText("\nreset\n");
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

TEST_F(TraceSinkTest, AssemblesLinesByTheByteRules) {
  struct SCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<std::string> expected;
  };
  const std::string long2000(2000, 'x');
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
    TraceText(nullptr);
    EXPECT_EQ(row.expected, m_lines);
    TraceText("\nend\n");  // leave no pending text, and a non-empty last line
  }
}

TEST_F(TraceSinkTest, IndentIsCappedAtSixtyFourLevelsButCounted) {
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
  TracePrint("%s", message.c_str());
  EXPECT_EQ(3276u, m_lines.size());
  m_lines.clear();
  TraceText("\n");
  const std::vector<std::string> expected = {"abcdef\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, FaultWhileFormattingIsReportedInstead) {
  TracePrint("before %s after\n", reinterpret_cast<const char*>(16));
  const std::vector<std::string> expected = {"\n", "Exceptions during string formating!\n", "\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, FaultInTheCallbackIsSwallowed) {
  TraceSetLineCallback([](const char*) -> int {
    volatile uintptr_t address = 4;
    return *reinterpret_cast<volatile int*>(address);
  });
  TraceText("lost\n");
  TraceSetLineCallback(CaptureLine);
  TraceText("next\n");
  const std::vector<std::string> expected = {"next\n"};
  EXPECT_EQ(expected, m_lines);
}

TEST_F(TraceSinkTest, PrintsKeepTheCallersLastError) {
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
  EXPECT_EQ(status.dwTotalVirtual >> 20, totalVirtual);
  EXPECT_EQ(status.dwTotalPhys >> 20, totalPhysical);
  EXPECT_EQ(status.dwTotalPageFile >> 20, totalPage);
  EXPECT_LE(availableVirtual, totalVirtual);
  EXPECT_LE(load, 100u);
}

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

void CallFormatGuarded(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatGuarded(buffer, size, format, arguments);
  va_end(arguments);
}

TEST(TraceFormatGuarded, CutsAtSizeMinusTwoAndNeverWritesPastTheSize) {
  struct SCase {
    const char* name;
    int size;
    const char* format;
    const char* expected;
  } const cases[] = {
      {"ten into eight", 8, "0123456789", "012345"},
      {"exact fit of size minus two", 8, "abcdef", "abcdef"},
      {"size one", 1, "abc", ""},
      {"null format", 8, nullptr, ""},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    CallFormatGuarded(buffer, row.size, row.format);
    EXPECT_STREQ(row.expected, buffer);
    for (int i = row.size; i < 16; ++i) EXPECT_EQ('#', buffer[i]) << "byte " << i;
  }

  char untouched[4] = {'#', '#', '#', '#'};
  CallFormatGuarded(untouched, 0, "abc");
  EXPECT_EQ(0, std::memcmp(untouched, "####", 4));
  CallFormatGuarded(nullptr, 8, "abc");  // must not crash
}

// Counts allocations made through this program's import table: every call of
// the C runtime's or the heap API's allocation functions from our code goes
// through it, including operator new of the statically linked C++ library.
namespace allocation_hooks {

int Count = 0;
void* (*RealMalloc)(size_t) = nullptr;
void* (*RealCalloc)(size_t, size_t) = nullptr;
void* (*RealRealloc)(void*, size_t) = nullptr;
LPVOID(WINAPI* RealHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* RealHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;

void* CountingMalloc(size_t size) { return ++Count, RealMalloc(size); }
void* CountingCalloc(size_t count, size_t size) { return ++Count, RealCalloc(count, size); }
void* CountingRealloc(void* block, size_t size) { return ++Count, RealRealloc(block, size); }
LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  return ++Count, RealHeapAlloc(heap, flags, size);
}
LPVOID WINAPI CountingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  return ++Count, RealHeapReAlloc(heap, flags, block, size);
}

struct SPatch {
  void** slot;
  void* original;
};

class CImportHooks {
public:
  CImportHooks() {
    auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
      auto* slots = reinterpret_cast<void**>(base + descriptor->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
        void* replacement = nullptr;
        if (std::strcmp(name, "malloc") == 0) {
          RealMalloc = reinterpret_cast<decltype(RealMalloc)>(*slots);
          replacement = reinterpret_cast<void*>(&CountingMalloc);
        } else if (std::strcmp(name, "calloc") == 0) {
          RealCalloc = reinterpret_cast<decltype(RealCalloc)>(*slots);
          replacement = reinterpret_cast<void*>(&CountingCalloc);
        } else if (std::strcmp(name, "realloc") == 0) {
          RealRealloc = reinterpret_cast<decltype(RealRealloc)>(*slots);
          replacement = reinterpret_cast<void*>(&CountingRealloc);
        } else if (std::strcmp(name, "HeapAlloc") == 0) {
          RealHeapAlloc = reinterpret_cast<decltype(RealHeapAlloc)>(*slots);
          replacement = reinterpret_cast<void*>(&CountingHeapAlloc);
        } else if (std::strcmp(name, "HeapReAlloc") == 0) {
          RealHeapReAlloc = reinterpret_cast<decltype(RealHeapReAlloc)>(*slots);
          replacement = reinterpret_cast<void*>(&CountingHeapReAlloc);
        }
        if (replacement && m_count < MaximumPatches) {
          m_patches[m_count++] = {slots, *slots};
          Write(slots, replacement);
        }
      }
    }
  }
  ~CImportHooks() {
    for (int i = 0; i < m_count; ++i) Write(m_patches[i].slot, m_patches[i].original);
  }
  CImportHooks(const CImportHooks&) = delete;
  CImportHooks& operator=(const CImportHooks&) = delete;

  int Patched() const { return m_count; }

private:
  static void Write(void** slot, void* value) {
    DWORD protection = 0;
    ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    ::VirtualProtect(slot, sizeof *slot, protection, &protection);
  }

  static constexpr int MaximumPatches = 16;
  SPatch m_patches[MaximumPatches] = {};
  int m_count = 0;
};

char LastLine[2048];
int CopyLine(const char* line) {
  std::strncpy(LastLine, line, sizeof LastLine - 1);
  return 0;
}

}  // namespace allocation_hooks

TEST(TraceAllocation, PrintPathAllocatesNothing) {
  using namespace allocation_hooks;
  TraceSetLineCallback(CopyLine);  // copies into a static buffer
  TraceText("\nwarm up\n");
  int printCount = -1;
  int controlCount = -1;
  {
    CImportHooks hooks;
    ASSERT_GE(hooks.Patched(), 2) << "malloc and HeapAlloc must be among the imports";
    Count = 0;
    ::SetLastError(0);
    TracePrint("%s %d %S\n", "formatted", 12345, L"wide");
    TraceIndent();
    TraceText("\ttext\n");
    TraceUnindent();
    TraceTimestamp();
    TraceText("\n");
    TraceMemoryStatus();
    TracePrint("last %u\n", 7u);
    printCount = Count;

    // The counter does see our allocations: one through the C runtime and
    // one through the heap API.
    Count = 0;
    // Volatile, or the optimiser drops the malloc/free pair altogether.
    void* volatile block = std::malloc(16);
    void* heapBlock = ::HeapAlloc(::GetProcessHeap(), 0, 16);
    controlCount = Count;
    std::free(block);
    ::HeapFree(::GetProcessHeap(), 0, heapBlock);
  }
  TraceSetLineCallback(nullptr);
  EXPECT_STREQ("last 7\n", LastLine) << "the lines must have reached the callback";
  EXPECT_EQ(0, printCount);
  EXPECT_EQ(2, controlCount);
}

}  // namespace
