/*
 * Runs the CPUID instruction and keeps the raw register words in one static record, from which the
 * queries extract bits, counts and text on demand. Queries that take no record go through
 * EnsureDetected, which fills the static one on first use. The overloads that take a CpuInfo work
 * on that argument alone, and HasCarrylessMultiply executes CPUID afresh at each call.
 */
#include "base/diagnostics/Cpu.h"

#include <cpuid.h>

#include <cstring>

namespace CBase {

namespace {

CpuInfo DetectedCpu;
bool CpuDetected = false;

struct SRegisters {
  unsigned eax, ebx, ecx, edx;
};

// Leaf 4 selects its data by ECX, so the sub-leaf is loaded explicitly rather than left to
// whatever the register held.
SRegisters Cpuid(unsigned leaf, unsigned subLeaf = 0) {
  SRegisters r = {};
  __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

void EnsureDetected() {
  if (!CpuDetected) DetectCpu();
}

const uint32_t FeatureMmx = 1u << 23;
const uint32_t FeatureSse = 1u << 25;
const uint32_t FeatureHyperThreading = 1u << 28;
const uint32_t ExtendedFeature3DNow = 1u << 31;
// Leaf 1 ECX.
const uint32_t FeaturePclmulqdq = 1u << 1;
const uint32_t FeatureSsse3 = 1u << 9;
const uint32_t FeatureSse41 = 1u << 19;

}  // namespace

void DetectCpu() {
  // Filled aside and published whole, so a query never sees a half-read record.
  CpuInfo info;
  // The zeros terminate both texts, since only 12 of 16 vendor bytes and 48 of 49 brand bytes get
  // written, and stand for leaves the processor lacks.
  std::memset(&info, 0, sizeof info);

  const SRegisters leaf0 = Cpuid(0);
  std::memcpy(info.vendor + 0, &leaf0.ebx, 4);
  std::memcpy(info.vendor + 4, &leaf0.edx, 4);
  std::memcpy(info.vendor + 8, &leaf0.ecx, 4);
  const unsigned highestLeaf = leaf0.eax;

  if (highestLeaf >= 4) info.cacheParameters = Cpuid(4, 0).eax;
  const SRegisters leaf1 = Cpuid(1);
  info.signature = leaf1.eax;
  info.features = leaf1.edx;
  info.brandCount = leaf1.ebx;

  // Extended leaves have their own upper limit, checked before each is read.
  const unsigned highestExtended = Cpuid(0x80000000u).eax;
  if (highestExtended >= 0x80000001u) {
    if (highestExtended >= 0x80000008u) info.extendedCoreCount = Cpuid(0x80000008u).ecx;
    if (highestExtended >= 0x80000004u) {
      for (unsigned i = 0; i < 3; ++i) {
        const SRegisters part = Cpuid(0x80000002u + i);
        const unsigned words[4] = {part.eax, part.ebx, part.ecx, part.edx};
        std::memcpy(info.brand + 16 * i, words, 16);
      }
    }
    info.extendedFeatures = Cpuid(0x80000001u).edx;
  }

  DetectedCpu = info;
  // Set last, after the record is complete.
  CpuDetected = true;
}

const CpuInfo& GetCpuInfo() {
  EnsureDetected();
  return DetectedCpu;
}

const char* GetCpuString(int which) {
  EnsureDetected();
  const char* text = nullptr;
  if (which == 0) text = DetectedCpu.vendor;
  if (which == 1) text = DetectedCpu.brand;
  return text && *text ? text : nullptr;
}

bool HasCpuFeature(int which) {
  EnsureDetected();
  switch (which) {
    case 0:
      return (DetectedCpu.features & FeatureMmx) != 0;
    case 1:
      return (DetectedCpu.features & FeatureSse) != 0;
    case 2:
      return (DetectedCpu.extendedFeatures & ExtendedFeature3DNow) != 0;
    default:
      return false;
  }
}

bool HasCarrylessMultiply() {
  // All three bits must be present; one alone is not enough.
  const uint32_t needed = FeaturePclmulqdq | FeatureSsse3 | FeatureSse41;
  return (Cpuid(1).ecx & needed) == needed;
}

int GetCoreCount(const CpuInfo& info) {
  // The field holds one less than the count: 0x0C000000 >> 26 is 3, giving 4 cores.
  if (std::strcmp(info.vendor, "GenuineIntel") == 0) return static_cast<int>((info.cacheParameters >> 26) & 0x3F) + 1;
  if (std::strcmp(info.vendor, "AuthenticAMD") == 0) return static_cast<int>(info.extendedCoreCount & 0x7F) + 1;
  return 1;
}

int GetLogicalProcessorCount(const CpuInfo& info) {
  // Bits 16 to 23 hold the count itself, so 0x00100800 gives 16.
  if (info.features & FeatureHyperThreading) return static_cast<int>((info.brandCount >> 16) & 0xFF);
  return 1;
}

int GetCoreCount() { return GetCoreCount(GetCpuInfo()); }

int GetLogicalProcessorCount() { return GetLogicalProcessorCount(GetCpuInfo()); }

int GetProcessorCount() { return GetLogicalProcessorCount() + GetCoreCount(); }

}  // namespace CBase
