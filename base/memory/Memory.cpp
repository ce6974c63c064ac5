#include "base/memory/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace CBase {
namespace {

// Constant-initialised: allocations from other objects' static constructors
// find it ready (empty until the diagnostics install their report).
std::atomic<AllocationFailureReport> InstalledReport{nullptr};

}  // namespace

void* MemAlloc(unsigned size) {
  void* block = std::malloc(size);
  if (!block) ReportAllocationFailure(size);
  return block;
}

void MemFree(void* block) {
  if (block) std::free(block);
}

void SetAllocationFailureReport(AllocationFailureReport report) { InstalledReport.store(report); }

void ReportAllocationFailure(unsigned long long size) {
  const AllocationFailureReport report = InstalledReport.load();
  if (report) report(size);
}

unsigned GetLargestFreeBlock() {
  unsigned low = 0;
  unsigned high = 0x80000000u;
  unsigned result = 0;
  while (high - low >= 1024) {
    const unsigned size = low + (high - low) / 2;
    // Volatile: clang drops an unused malloc/free pair as if every request
    // succeeded, and the search then ends at its upper bound.
    void* volatile block = std::malloc(size);
    if (block) {
      std::free(block);
      low = result = size;
    } else {
      high = size;
    }
  }
  return result;
}

void PrintLargestFreeBlock(const char* message) {
  std::printf("Larges malloc Block: %d   Message: %s\n", static_cast<int>(GetLargestFreeBlock()),
              message ? message : "");
  std::fflush(stdout);
}

}  // namespace CBase
