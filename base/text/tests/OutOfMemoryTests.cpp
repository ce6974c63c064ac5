#include "base/text/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory/tests/AllocationReportFixture.h"
#include "base/text/Exception.h"
#include "testing/AllocationHooks.h"

namespace {

using namespace CBase;

// Larger than any 32-bit process can get in one piece (and refused in a
// 64-bit one while a CImpossibleRequests lives).
constexpr unsigned ImpossibleSize = 0xFFFFFF00u;

class OutOfMemoryTest : public Testing::CAllocationReportTest {
protected:
  // Runs raise, which must throw; true when it threw "Out of memory!" from
  // "FN", line 68.
  template <typename Raise>
  static bool RaisesOutOfMemory(Raise raise) {
    try {
      raise();
    } catch (const CException& exception) {
      return std::strcmp(exception.GetMessageText().GetText(), "Out of memory!") == 0 &&
             std::strcmp(exception.GetSource(), "FN") == 0 && exception.GetLine() == 68;
    }
    return false;
  }
};

TEST_F(OutOfMemoryTest, MemAllocOrThrowReportsTheSizeThenRaises) {
  const Testing::CImpossibleRequests impossible;
  EXPECT_TRUE(RaisesOutOfMemory([] {
    void* block = MemAllocOrThrow(ImpossibleSize);
    ADD_FAILURE() << "returned " << block;
  }));
  EXPECT_EQ(std::vector<unsigned long long>{ImpossibleSize}, Reported());
}

TEST_F(OutOfMemoryTest, ThrowOutOfMemoryReportsSizesPast32BitsAsTheyAre) {
  EXPECT_TRUE(RaisesOutOfMemory([] { ThrowOutOfMemory(0x100000004ull); }));
  EXPECT_EQ(std::vector<unsigned long long>{0x100000004ull}, Reported());
}

TEST_F(OutOfMemoryTest, SuccessfulAllocationIsSilentAndFreedWithMemFree) {
  ExpectUsableAndUnreported(MemAllocOrThrow(4096));
}

}  // namespace
