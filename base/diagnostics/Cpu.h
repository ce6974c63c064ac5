// Processor identification through the CPUID instruction, read once per
// process, and the queries built on it.
//
// Every query runs DetectCpu first when it has not run. Not locked: the first
// query is expected on the starting thread, before others ask.
#pragma once

#include <cstdint>

namespace CBase {

// The raw identification words. 92 bytes, the layout the log header and the
// crash report have always used.
struct CpuInfo {
  char vendor[16];             // leaf 0: EBX, EDX, ECX, then a terminator
  char brand[49];              // leaves 0x80000002-0x80000004, then a terminator
  uint32_t signature;          // leaf 1 EAX
  uint32_t features;           // leaf 1 EDX
  uint32_t extendedFeatures;   // leaf 0x80000001 EDX
  uint32_t brandCount;         // leaf 1 EBX
  uint32_t cacheParameters;    // leaf 4, sub-leaf 0, EAX
  uint32_t extendedCoreCount;  // leaf 0x80000008 ECX
};
static_assert(sizeof(CpuInfo) == 92, "CpuInfo keeps its 92-byte layout");

// Reads the processor's identification into the process-wide record (again,
// when called again).
void DetectCpu();
const CpuInfo& GetCpuInfo();

// 0: the vendor text, 1: the brand text; null for an empty text and for any
// other value.
const char* GetCpuString(int which);
// 0: MMX, 1: SSE, 2: 3DNow!; false for any other value.
bool HasCpuFeature(int which);
// Whether the processor has carry-less multiplication (PCLMULQDQ) together
// with the SSSE3 and SSE4.1 instructions that code using it needs. Reads leaf 1
// itself rather than the record above (which keeps no leaf 1 ECX), so it is
// safe from any thread and needs no DetectCpu.
bool HasCarrylessMultiply();
// Cores from the vendor's own field: Intel's cache parameters, AMD's extended
// core count; 1 for every other vendor.
int GetCoreCount();
// Logical processors per package when hyper-threading is reported, else 1.
int GetLogicalProcessorCount();
// GetLogicalProcessorCount() + GetCoreCount().
int GetProcessorCount();

// The counts of a given record, for the queries above and for records that
// were not read from this machine.
int GetCoreCount(const CpuInfo& info);
int GetLogicalProcessorCount(const CpuInfo& info);

}  // namespace CBase
