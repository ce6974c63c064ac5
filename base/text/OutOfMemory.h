// The raising allocation: the library's one answer to memory it cannot have,
// wherever the request came from (strings, tables, pools, documents).
//
// It sits with CException, which it raises, one floor above the memory room:
// the exception carries a CUtf8String, and the string allocates through here.
// A failed request is reported like a failed MemAlloc (ReportAllocationFailure)
// before CException "Out of memory!" is raised. Blocks are released with
// MemFree.
#pragma once

#include "base/memory/Memory.h"

namespace CBase {

// Never null: after the report it throws CException "Out of memory!".
void* MemAllocOrThrow(unsigned size);

// The report for size bytes, then CException "Out of memory!" (source "FN",
// line 68). A size that does not fit 32 bits (a request that would wrap) is
// reported as it is.
[[noreturn]] void ThrowOutOfMemory(unsigned long long size);

}  // namespace CBase
