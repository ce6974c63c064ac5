// Stream figures: reading a large file through the file system's OpenStream
// (the 1 MiB read buffer over the Win32 file stream) in 1 MiB and in 4 KiB
// pieces, beside raw ReadFile calls with a 1 MiB buffer in the same run, and
// what raw calls cost when their blocks are copied out in 4 KiB pieces.
// Prints one Markdown table row per figure; a program to run by hand, not a
// test.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/FileSystem.h"
#include "base/io/Stream.h"
#include "base/io/WindowsFileSystem.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

constexpr uint32_t kLargeFileSize = 128u << 20;
constexpr uint32_t kBlock = 0x100000;
constexpr int kReadRounds = 5;
constexpr double kTarget = 0.95;

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Best MB/s of kReadRounds whole-file reads.
template <typename TRead>
double MegabytesPerSecond(TRead read) {
  double best = 0;
  for (int round = 0; round < kReadRounds; ++round) {
    const double start = Now();
    const uint32_t bytes = read();
    const double seconds = Now() - start;
    if (bytes != kLargeFileSize) std::printf("  (read %u bytes instead of %u)\n", bytes, kLargeFileSize);
    const double rate = bytes / seconds / 1e6;
    if (rate > best) best = rate;
  }
  return best;
}

void PrintRow(const char* what, double ours, double anchor) {
  const double ratio = ours / anchor;
  std::printf("| %s | %.0f MB/s | ReadFile, 1 MiB buffer %.0f MB/s | %.2fx | >= %.2fx |\n", what, ours, anchor, ratio,
              kTarget);
}

}  // namespace

int main() {
  Testing::CScopedTempDir temp;
  const std::wstring path = temp / L"large.bin";
  {
    std::string block(kBlock, '\0');
    for (uint32_t i = 0; i < kBlock; ++i) block[i] = static_cast<char>(i * 31);
    CScopedFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    for (uint32_t written = 0; written < kLargeFileSize; written += kBlock) {
      DWORD count = 0;
      ::WriteFile(file.Get(), block.data(), kBlock, &count, nullptr);
    }
  }
  CWindowsFileSystem fileSystem(CUtf8String(temp.Path()), false);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock]);

  auto streamRead = [&](uint32_t piece) {
    return [&, piece] {
      std::unique_ptr<IStream> stream = fileSystem.OpenStream("large.bin", eFileModeDefault);
      uint32_t total = 0;
      for (;;) {
        const uint32_t got = stream->Read(buffer.get(), piece, eReadPartial);
        total += got;
        if (got < piece) return total;
      }
    };
  };
  // Raw ReadFile calls into a 1 MiB buffer; with a piece size, each block is
  // read into a second buffer first and copied out of it in pieces, which is
  // the least that any buffered read of small pieces costs.
  std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
  auto rawReadThrough = [&](uint32_t piece) {
    return [&, piece] {
      CScopedFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
      uint8_t* into = piece == 0 ? buffer.get() : block.get();
      uint32_t total = 0;
      for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), into, kBlock, &got, nullptr) || got == 0) return total;
        for (uint32_t at = 0; piece != 0 && at < got; at += piece) std::memcpy(buffer.get(), into + at, piece);
        total += got;
      }
    };
  };
  const auto rawRead = rawReadThrough(0);
  // Each stream figure beside an anchor measured right after it, so that a
  // busy machine weighs on both alike.
  MegabytesPerSecond(rawRead);  // warms the host's file cache
  const double streamBlocks = MegabytesPerSecond(streamRead(kBlock));
  const double rawForBlocks = MegabytesPerSecond(rawRead);
  const double streamPieces = MegabytesPerSecond(streamRead(4096));
  const double rawForPieces = MegabytesPerSecond(rawRead);
  const double floorForPieces = MegabytesPerSecond(rawReadThrough(4096));

  PrintRow("OpenStream read, 128 MiB in 1 MiB pieces", streamBlocks, rawForBlocks);
  PrintRow("OpenStream read, 128 MiB in 4 KiB pieces", streamPieces, rawForPieces);
  std::printf("| ReadFile 1 MiB blocks copied out in 4 KiB pieces, 128 MiB (no stream) | %.0f MB/s | ReadFile, 1 MiB "
              "buffer %.0f MB/s | %.2fx | - |\n",
              floorForPieces, rawForPieces, floorForPieces / rawForPieces);
  return 0;
}
