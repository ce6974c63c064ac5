#include "base/text/OutOfMemory.h"

#include <cstdlib>

#include "base/text/Exception.h"

namespace CBase {

void* MemAllocOrThrow(unsigned size) {
  void* block = std::malloc(size);
  if (!block) ThrowOutOfMemory(size);
  return block;
}

void ThrowOutOfMemory(unsigned long long size) {
  ReportAllocationFailure(size);
  throw CException("Out of memory!", "FN", 68);
}

}  // namespace CBase
