// The base library's allocation: malloc and free with a report on failure.
//
// A failed allocation prints "Failed to allocate N bytes!" and the memory
// status to the trace channel; that report allocates nothing itself.
// Blocks from MemAlloc and MemAllocOrThrow are released with MemFree.
#pragma once

namespace CBase {

// Null when the block cannot be had, after the report.
void* MemAlloc(unsigned size);
// Never null: after the report it throws CException "Out of memory!".
void* MemAllocOrThrow(unsigned size);
// Null is ignored.
void MemFree(void* block);

// The library's one answer to memory it cannot have, wherever the request
// came from (strings, tables, pools, documents): the same report as a failed
// MemAlloc for size bytes, then CException "Out of memory!". A size that does
// not fit 32 bits (a request that would wrap) is reported as it is.
[[noreturn]] void ThrowOutOfMemory(unsigned long long size);

// The largest size malloc can supply right now, to within 1024 bytes.
unsigned GetLargestFreeBlock();
// Writes that size and the message to standard output, not to the trace channel.
void PrintLargestFreeBlock(const char* message);

}  // namespace CBase
