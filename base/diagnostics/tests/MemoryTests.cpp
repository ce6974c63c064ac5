/*
 * Tests the allocation functions on success and on failure, and the figure for the largest free
 * block. The fixture sends trace lines into a vector, so a failure report can be compared line by
 * line and a successful call shown to be silent. The last test points file descriptor 1 at a file
 * to read back what is printed.
 */
#include "base/diagnostics/Memory.h"

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "base/text/Exception.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

// Larger than any 32-bit process can get in one piece.
constexpr unsigned ImpossibleSize = 0xFFFFFF00u;

// The trace callback is a plain function and cannot carry the fixture, so this pointer leads it to
// the running test's lines. It is null outside a test, and lines are then dropped.
std::vector<std::string>* CapturedLines = nullptr;

int CaptureLine(const char* line) {
  if (CapturedLines) CapturedLines->push_back(line);
  return 0;
}

class MemoryReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    TraceSetLineCallback(nullptr);
    // Sent while no callback is set, so it is not captured. It ends a line still open from earlier
    // output and leaves a non-empty line last, so the empty line that opens the report does not
    // collapse.
    TraceText("\nreset\n");
    CapturedLines = &m_lines;
    TraceSetLineCallback(CaptureLine);
  }
  void TearDown() override {
    TraceSetLineCallback(nullptr);
    CapturedLines = nullptr;
  }

  // The failure text, then the memory status paragraph; empty lines in a row collapse.
  void ExpectFailureReport() const {
    ASSERT_EQ(5u, m_lines.size());
    EXPECT_EQ("\n", m_lines[0]);
    // 0xFFFFFF00 is 4294967040 when printed as unsigned; as a signed number it would read -256.
    EXPECT_EQ("Failed to allocate 4294967040 bytes!\n", m_lines[1]);
    EXPECT_EQ("\n", m_lines[2]);
    EXPECT_EQ(0u, m_lines[3].find("Memory load ")) << m_lines[3];
    EXPECT_EQ("\n", m_lines[4]);
  }

  std::vector<std::string> m_lines;
};

TEST_F(MemoryReportTest, MemAllocReportsAFailureAndReturnsNull) {
  EXPECT_EQ(nullptr, MemAlloc(ImpossibleSize));
  ExpectFailureReport();
}

TEST_F(MemoryReportTest, MemAllocOrThrowReportsAndRaisesOutOfMemory) {
  bool raised = false;
  try {
    void* block = MemAllocOrThrow(ImpossibleSize);
    ADD_FAILURE() << "returned " << block;
  } catch (const CException& exception) {
    raised = true;
    EXPECT_STREQ("Out of memory!", exception.GetMessageText().GetText());
    EXPECT_STREQ("FN", exception.GetSource());
    EXPECT_EQ(68, exception.GetLine());
  }
  EXPECT_TRUE(raised);
  ExpectFailureReport();
}

TEST_F(MemoryReportTest, SuccessfulAllocationsAreSilentAndUsable) {
  for (void* (*allocate)(unsigned) : {&MemAlloc, &MemAllocOrThrow}) {
    auto* block = static_cast<unsigned char*>(allocate(4096));
    ASSERT_NE(nullptr, block);
    std::memset(block, 0xAB, 4096);
    EXPECT_EQ(0xAB, block[4095]);
    MemFree(block);
  }
  MemFree(nullptr);
  EXPECT_TRUE(m_lines.empty());
}

TEST(Memory, LargestFreeBlockIsWhatMallocCanSupply) {
  const unsigned largest = GetLargestFreeBlock();
  ASSERT_GT(largest, 1024u * 1024u);
  // Volatile, or the optimiser may fold a malloc/free pair away.
  void* volatile fits = std::malloc(largest);
  EXPECT_NE(nullptr, fits);
  std::free(fits);
  // With the call above this brackets the figure: malloc can supply it, but not 2048 bytes more.
  void* volatile tooLarge = std::malloc(largest + 2048);
  EXPECT_EQ(nullptr, tooLarge);
  std::free(tooLarge);
}

TEST(Memory, PrintLargestFreeBlockWritesToStandardOutput) {
  Testing::CScopedTempDir folder;
  const std::wstring path = folder / L"stdout.txt";
  // Text buffered earlier must go out before the switch, or it would land in the file.
  std::fflush(stdout);
  const int savedOutput = _dup(1);
  ASSERT_NE(-1, savedOutput);
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(nullptr, file);
  _dup2(_fileno(file), 1);
  PrintLargestFreeBlock("hello");
  // The message may still be in the buffer, so it is flushed while descriptor 1 leads to the file.
  std::fflush(stdout);
  _dup2(savedOutput, 1);
  _close(savedOutput);
  std::fclose(file);

  const std::string output = Testing::ReadFileBytes(path);
  int size = 0;
  ASSERT_EQ(1, std::sscanf(output.c_str(), "Larges malloc Block: %d", &size)) << output;
  EXPECT_GT(size, 1024 * 1024);
  EXPECT_EQ("Larges malloc Block: " + std::to_string(size) + "   Message: hello\n", output);
}

}  // namespace
