// Throughput of Crc32 and CCrc32Msb on a large buffer, in their folding and
// table forms, beside zlib's crc32 (when built with it) and ntdll's
// RtlComputeCrc32. Prints MB/s and one Markdown table row per target; not a test.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Cpu.h"
#include "base/diagnostics/Crc32.h"
#include "base/diagnostics/Crc32Kernels.h"

#ifdef CBASE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using RtlComputeCrc32Fn = DWORD(WINAPI*)(DWORD initial, const BYTE* data, INT length);

const unsigned BufferSize = 64u << 20;
const int Rounds = 7;

struct SCandidate {
  const char* name;
  std::function<uint32_t()> run;
  double bestSeconds;
  uint32_t result;
};

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return static_cast<double>(value.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / frequency;
}

// Every round runs every candidate once and each keeps its best round, so a
// busy moment of the machine costs all of them alike and decides no ratio.
void Measure(std::vector<SCandidate>& candidates) {
  for (SCandidate& candidate : candidates) candidate.bestSeconds = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    for (SCandidate& candidate : candidates) {
      const double start = Now();
      candidate.result = candidate.run();
      const double seconds = Now() - start;
      if (seconds < candidate.bestSeconds) candidate.bestSeconds = seconds;
    }
  }
}

double Rate(const SCandidate& candidate) { return (BufferSize / 1048576.0) / candidate.bestSeconds; }

void PrintRow(const char* what, const SCandidate& ours, const SCandidate* anchor, const char* target) {
  if (!anchor) {
    std::printf("| %s | %.0f MB/s | zlib crc32 not built in | - | %s |\n", what, Rate(ours), target);
    return;
  }
  std::printf("| %s | %.0f MB/s | %s %.0f MB/s | %.2fx | %s |\n", what, Rate(ours), anchor->name, Rate(*anchor),
              Rate(ours) / Rate(*anchor), target);
}

}  // namespace

int main() {
  std::vector<uint8_t> data(BufferSize);
  std::mt19937 generator(12345);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(generator());
  const uint8_t* bytes = data.data();
  const bool folding = CBase::HasCarrylessMultiply();

  namespace Kernel = CBase::Crc32Kernel;
  std::vector<SCandidate> candidates = {
      {"Crc32", [&] { return CBase::Crc32(bytes, BufferSize, 0); }, 0, 0},
      {"Crc32 table loop", [&] { return ~Kernel::ReflectedTable(~0u, bytes, BufferSize); }, 0, 0},
      {"CCrc32Msb", [&] { return CBase::CCrc32Msb().Update(bytes, BufferSize); }, 0, 0},
      {"CCrc32Msb table loop", [&] { return Kernel::MsbTable(~0u, bytes, BufferSize); }, 0, 0},
      // Half the buffer's bytes, so its rate is per byte looked at.
      {"Crc32OddBytes", [&] { return CBase::Crc32OddBytes(bytes, BufferSize / 2, 0); }, 0, 0},
  };
  auto system = reinterpret_cast<RtlComputeCrc32Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
  if (system)
    candidates.push_back(
        {"RtlComputeCrc32", [&] { return static_cast<uint32_t>(system(0, bytes, static_cast<INT>(BufferSize))); }, 0,
         0});
#ifdef CBASE_HAVE_ZLIB
  candidates.push_back(
      {"zlib crc32 " ZLIB_VERSION, [&] { return static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(BufferSize))); },
       0, 0});
#endif

  Measure(candidates);

  std::printf("CRC-32 over %u MB, best of %d rounds; carry-less multiplication %s\n\n", BufferSize >> 20, Rounds,
              folding ? "used" : "not available (table loops only)");
  const SCandidate& ours = candidates[0];
  for (const SCandidate& candidate : candidates) {
    // Every reflected whole-buffer CRC must agree with ours; the MSB-first
    // table loop with the accumulator.
    const char* check = "";
    if (&candidate == &candidates[1] || candidate.name[0] == 'R' || candidate.name[0] == 'z')
      check = candidate.result == ours.result ? "" : "  MISMATCH";
    if (&candidate == &candidates[3]) check = candidate.result == candidates[2].result ? "" : "  MISMATCH";
    std::printf("%-22s %9.1f MB/s  crc 0x%08X%s\n", candidate.name, Rate(candidate),
                static_cast<unsigned>(candidate.result), check);
  }
  std::printf("\n");

  const SCandidate* zlib = nullptr;
#ifdef CBASE_HAVE_ZLIB
  zlib = &candidates.back();
#endif
  PrintRow("Crc32, 64 MB", candidates[0], zlib, ">= 3x");
  PrintRow("CCrc32Msb, 64 MB", candidates[2], zlib, ">= 1x");
  PrintRow("Crc32 table loop, 64 MB", candidates[1], zlib, ">= 1x");
  PrintRow("CCrc32Msb table loop, 64 MB", candidates[3], zlib, ">= 1x");
  if (system) PrintRow("Crc32 beside the system's, 64 MB", candidates[0], &candidates[5], "-");
  return 0;
}
