// Throughput of Crc32 on a large buffer beside ntdll's RtlComputeCrc32 and,
// when built with it, zlib's crc32. Prints MB/s and ratios; not a test.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Crc32.h"

#ifdef CBASE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using RtlComputeCrc32Fn = DWORD(WINAPI*)(DWORD initial, const BYTE* data, INT length);

const unsigned kBufferSize = 64u << 20;
const int kRounds = 5;

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end, const LARGE_INTEGER& frequency) {
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Best of several rounds, so a stray page fault or scheduler hiccup does not
// decide the figure.
template <typename Function>
double MegabytesPerSecond(Function function, uint32_t* result) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    *result = function();
    QueryPerformanceCounter(&end);
    const double seconds = Seconds(start, end, frequency);
    if (seconds < best) best = seconds;
  }
  return (kBufferSize / 1048576.0) / best;
}

}  // namespace

int main() {
  std::vector<uint8_t> data(kBufferSize);
  std::mt19937 generator(12345);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(generator());

  std::printf("CRC-32 over %u MB, best of %d rounds\n\n", kBufferSize >> 20, kRounds);

  uint32_t ours = 0;
  const double oursRate = MegabytesPerSecond([&] { return CBase::Crc32(data.data(), kBufferSize, 0); }, &ours);
  std::printf("%-20s %9.1f MB/s  crc 0x%08X\n", "CBase::Crc32", oursRate, static_cast<unsigned>(ours));

  auto system = reinterpret_cast<RtlComputeCrc32Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
  if (system) {
    uint32_t theirs = 0;
    const double rate = MegabytesPerSecond(
        [&] { return static_cast<uint32_t>(system(0, data.data(), static_cast<INT>(kBufferSize))); }, &theirs);
    std::printf("%-20s %9.1f MB/s  crc 0x%08X%s  (Crc32 runs at %.2fx)\n", "RtlComputeCrc32", rate,
                static_cast<unsigned>(theirs), theirs == ours ? "" : "  MISMATCH", oursRate / rate);
  } else {
    std::printf("%-20s not found in ntdll\n", "RtlComputeCrc32");
  }

#ifdef CBASE_HAVE_ZLIB
  uint32_t zlibCrc = 0;
  const double zlibRate = MegabytesPerSecond(
      [&] { return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(kBufferSize))); }, &zlibCrc);
  std::printf("%-20s %9.1f MB/s  crc 0x%08X%s  (Crc32 runs at %.2fx)\n", "zlib crc32 " ZLIB_VERSION, zlibRate,
              static_cast<unsigned>(zlibCrc), zlibCrc == ours ? "" : "  MISMATCH", oursRate / zlibRate);
#else
  std::printf("%-20s not built in (no mingw zlib found)\n", "zlib crc32");
#endif
  return 0;
}
