#include "base/diagnostics/Memory.h"

#include <cstdio>
#include <cstdlib>

#include "base/diagnostics/Trace.h"
#include "base/text/Exception.h"

namespace CBase {
namespace {

// Prints through the stack buffer of TracePrint, so a report about exhausted
// memory needs none itself.
void ReportFailedAllocation(unsigned long long size) {
  TracePrint("\n\nFailed to allocate %I64u bytes!\n\n", size);
  TraceMemoryStatus();
}

}  // namespace

void* MemAlloc(unsigned size) {
  void* block = std::malloc(size);
  if (!block) ReportFailedAllocation(size);
  return block;
}

void* MemAllocOrThrow(unsigned size) {
  void* block = std::malloc(size);
  if (!block) ThrowOutOfMemory(size);
  return block;
}

void ThrowOutOfMemory(unsigned long long size) {
  ReportFailedAllocation(size);
  throw CException("Out of memory!", "FN", 68);
}

void MemFree(void* block) {
  if (block) std::free(block);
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
