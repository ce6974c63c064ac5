// The allocation hooks see and fail what they promise to, and a sweep finds a
// leak and counts its steps.
#include "testing/AllocationHooks.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "base/WindowsApi.h"

namespace {

// Volatile, so that the optimiser keeps each allocation.
void* volatile Sink;

TEST(AllocationHooks, FailExactlyTheNthRequestOfEveryKind) {
  struct SCase {
    const char* name;
    bool (*allocateAndFree)();  // true when the allocation succeeded
    int requests;               // what three calls ask for
  } const cases[] = {
      {"malloc", [] { Sink = std::malloc(24); const bool ok = Sink != nullptr; std::free(Sink); return ok; }, 3},
      {"calloc", [] { Sink = std::calloc(3, 8); const bool ok = Sink != nullptr; std::free(Sink); return ok; }, 3},
      {"realloc", [] { Sink = std::realloc(nullptr, 24); const bool ok = Sink != nullptr; std::free(Sink); return ok; }, 3},
      {"HeapAlloc", [] {
         Sink = ::HeapAlloc(::GetProcessHeap(), 0, 24);
         const bool ok = Sink != nullptr;
         ::HeapFree(::GetProcessHeap(), 0, Sink);
         return ok;
       }, 3},
      {"operator new", [] {
         try {
           int* block = new int[6];
           Sink = block;
           delete[] block;
           return true;
         } catch (const std::bad_alloc&) {
           return false;
         }
       },
       4},  // and the std::bad_alloc object
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    Testing::CAllocationHooks hooks;
    ASSERT_GE(hooks.GetPatchedCount(), 4);
    hooks.FailAt(2);
    EXPECT_TRUE(row.allocateAndFree());
    EXPECT_FALSE(hooks.HasFailed());
    EXPECT_FALSE(row.allocateAndFree());
    EXPECT_TRUE(hooks.HasFailed());
    EXPECT_TRUE(row.allocateAndFree()) << "only the one request fails";
    EXPECT_EQ(row.requests, hooks.GetAllocationCount());
    EXPECT_EQ(0, hooks.GetLiveBlockCount());
  }
}

TEST(AllocationHooks, TrackLiveBlocksThroughReallocAndFree) {
  Testing::CAllocationHooks hooks;
  void* volatile a = std::malloc(16);
  // Volatile, so that the optimiser keeps every call; after a failed realloc
  // the block is still ours to free.
  void* volatile small = std::malloc(8);
  void* volatile b = std::realloc(small, 4096);
  EXPECT_EQ(2, hooks.GetLiveBlockCount());
  hooks.FailAt(1);
  void* volatile moved = std::realloc(b, 1 << 20);
  EXPECT_EQ(nullptr, moved) << "the failed realloc";
  EXPECT_EQ(2, hooks.GetLiveBlockCount()) << "leaves the old block where it was";
  std::free(b);
  std::free(a);
  EXPECT_EQ(0, hooks.GetLiveBlockCount());
}

TEST(AllocationHooks, SweepCountsOneStepPerAllocationAndOneMore) {
  const int steps = Testing::SweepAllocationFailures("three allocations", [](Testing::CSweepStep& step) {
    step.Attempt([] {
      for (int i = 0; i < 3; ++i) {
        Sink = std::malloc(32);
        std::free(Sink);
      }
    });
  });
  EXPECT_EQ(4, steps);
}

TEST(AllocationHooks, SweepReportsABlockLeftBehindByAFailure) {
  // A pair of allocations whose first leaks when the second fails.
  auto leaky = [](Testing::CSweepStep& step) {
    step.Attempt([] {
      void* volatile first = std::malloc(32);
      void* volatile second = std::malloc(32);
      if (second == nullptr) return;
      std::free(second);
      std::free(first);
    });
  };
  EXPECT_NONFATAL_FAILURE(Testing::SweepAllocationFailures("leaky", leaky), "1 blocks left behind when allocation 2");
}

}  // namespace
