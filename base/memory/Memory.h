// The base library's allocation, the floor every other layer stands on:
// malloc and free, and a report of every request that cannot be satisfied.
//
// The room does not know where a report goes. The diagnostics install one
// (the trace channel's "Failed to allocate N bytes!" and the memory status)
// once the channel has somewhere to write; without one a failed request is
// answered with null alone. Blocks from MemAlloc, and from the raising
// allocation above the strings (MemAllocOrThrow, base/text/OutOfMemory.h),
// are released with MemFree.
#pragma once

namespace CBase {

// Null when the block cannot be had, after the report.
void* MemAlloc(unsigned size);
// Null is ignored.
void MemFree(void* block);

// Receives the size of a request that cannot be satisfied, on the thread that
// made it; a size past 32 bits (a request that would wrap) comes as it is.
// It must allocate nothing: the heap has just refused.
using AllocationFailureReport = void (*)(unsigned long long size);
// Null removes it. Any thread, at any time: a report that runs meanwhile
// finishes with the one it started with.
void SetAllocationFailureReport(AllocationFailureReport report);
// Calls the installed report, if there is one.
void ReportAllocationFailure(unsigned long long size);

// The largest size malloc can supply right now, to within 1024 bytes, up to
// 2 GiB: a 64-bit process, which has more, is answered 2 GiB less 1 KiB.
unsigned GetLargestFreeBlock();
// Writes that size and the message to standard output, not to the trace channel.
void PrintLargestFreeBlock(const char* message);

}  // namespace CBase
