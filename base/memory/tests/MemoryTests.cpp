// The memory room on its own: this program links the room and GoogleTest and
// nothing of the layers above, so it also shows that the room needs none of them.
#include "base/memory/Memory.h"

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/memory/tests/AllocationReportFixture.h"

namespace {

using namespace CBase;

// Larger than any 32-bit process can get in one piece.
constexpr unsigned ImpossibleSize = 0xFFFFFF00u;

// A 64-bit process may well get ImpossibleSize, and the room's own tests link
// nothing that could refuse it; there the failed request's report is shown by
// the text layer's tests, which make the request fail.
class MemoryReportTest : public Testing::CAllocationReportTest {
protected:
  static bool RequestsCanFail() { return sizeof(void*) == 4; }
};

TEST_F(MemoryReportTest, FailedMemAllocIsReportedWithItsSizeAndReturnsNull) {
  if (!RequestsCanFail()) GTEST_SKIP() << "a 64-bit process can get 4 GiB";
  EXPECT_EQ(nullptr, MemAlloc(ImpossibleSize));
  EXPECT_EQ(std::vector<unsigned long long>{ImpossibleSize}, Reported());
}

TEST_F(MemoryReportTest, ReportTakesSizesPast32BitsAsTheyAre) {
  ReportAllocationFailure(0x100000004ull);
  EXPECT_EQ(std::vector<unsigned long long>{0x100000004ull}, Reported());
}

TEST_F(MemoryReportTest, WithoutAReportAFailureIsNullAlone) {
  if (!RequestsCanFail()) GTEST_SKIP() << "a 64-bit process can get 4 GiB";
  SetAllocationFailureReport(nullptr);
  EXPECT_EQ(nullptr, MemAlloc(ImpossibleSize));
  ReportAllocationFailure(16);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(MemoryReportTest, SuccessfulAllocationsAreSilentAndUsable) {
  ExpectUsableAndUnreported(MemAlloc(4096));
  MemFree(nullptr);
}

TEST(Memory, LargestFreeBlockIsWhatMallocCanSupply) {
  const unsigned largest = GetLargestFreeBlock();
  ASSERT_GT(largest, 1024u * 1024u);
  // Volatile, or the optimiser may fold a malloc/free pair away.
  void* volatile fits = std::malloc(largest);
  EXPECT_NE(nullptr, fits);
  std::free(fits);
  if (sizeof(void*) == 8) {
    // The search stops at 2 GiB, the most its 32-bit answer is printed as;
    // a 64-bit process has that much.
    EXPECT_GE(largest, 0x80000000u - 1024);
    return;
  }
  void* volatile tooLarge = std::malloc(largest + 2048);
  EXPECT_EQ(nullptr, tooLarge);
  std::free(tooLarge);
}

TEST(Memory, PrintLargestFreeBlockWritesToStandardOutput) {
  FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  std::fflush(stdout);
  const int savedOutput = _dup(1);
  ASSERT_NE(-1, savedOutput);
  _dup2(_fileno(file), 1);
  PrintLargestFreeBlock("hello");
  std::fflush(stdout);
  _dup2(savedOutput, 1);
  _close(savedOutput);

  char output[128] = {};
  std::rewind(file);
  const size_t length = std::fread(output, 1, sizeof output - 1, file);
  std::fclose(file);
  int size = 0;
  ASSERT_EQ(1, std::sscanf(output, "Larges malloc Block: %d", &size)) << output;
  EXPECT_GT(size, 1024 * 1024);
  EXPECT_EQ("Larges malloc Block: " + std::to_string(size) + "   Message: hello\n", std::string(output, length));
}

}  // namespace
