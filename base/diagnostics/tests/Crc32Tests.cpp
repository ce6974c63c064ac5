/*
 * Checks the table and folding CRC-32 loops, and the public functions over them, against two
 * references: a bit-by-bit computation written out here and ntdll's RtlComputeCrc32. The loops are
 * listed in one table with a common signature that works on the raw register, so the kernel tests
 * can run them all through the same alignments, lengths and splits. Crc32 and Crc32OddBytes take
 * and return the inverted register, while CCrc32Msb keeps and returns it uninverted. Random input
 * comes from fixed seeds, so a failure repeats with the same bytes.
 */
#include "base/diagnostics/Crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Cpu.h"
#include "base/diagnostics/Crc32Kernels.h"

namespace {

using CBase::CCrc32Msb;
using CBase::Crc32;
using CBase::Crc32OddBytes;

// ntdll's own CRC-32 is the reference: same polynomial, same running-value use.
using RtlComputeCrc32Fn = DWORD(WINAPI*)(DWORD initial, const BYTE* data, INT length);

RtlComputeCrc32Fn SystemCrc32() {
  // Looked up once, on the first call, and null when ntdll has no such export; tests that call
  // through it assert on it first.
  static RtlComputeCrc32Fn function = reinterpret_cast<RtlComputeCrc32Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
  return function;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  // The standard fixes the output of mt19937 for a given seed, so size and seed alone determine
  // the bytes.
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Bit by bit, straight from the definitions: one byte into the raw register.
uint32_t BitwiseReflectedStep(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  // The low bit leaves first. With crc 0 and byte 0x80, seven plain shifts bring the bit down to 1
  // and the eighth step gives 0xEDB88320.
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

uint32_t BitwiseMsbStep(uint32_t crc, uint8_t byte) {
  // The byte enters at the top because the high bit leaves first. With crc 0 and byte 1 the
  // register starts as 0x01000000, reaches 0x80000000 after seven shifts, and the eighth step
  // gives 0x04C11DB7.
  crc ^= static_cast<uint32_t>(byte) << 24;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}

// Starts at all ones and does not invert at the end, so the result compares directly with what
// CCrc32Msb returns.
uint32_t BitwiseMpeg2(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = BitwiseMsbStep(crc, data[i]);
  return crc;
}

// Every loop behind the public functions, and the public functions
// themselves, as (raw register, bytes, length) -> raw register. The table
// loops are called directly, which is how they are checked on a processor
// that would choose the folding ones.
enum class EFamily { Reflected, Odd, Msb };

// One row of the kernel table. The length passed to run counts units, so a row of the Odd family
// reads twice that many bytes.
struct SKernel {
  const char* name;
  EFamily family;
  uint32_t (*run)(uint32_t crc, const uint8_t* bytes, size_t length);
  bool folding;        // needs carry-less multiplication
  bool startsAtOnes;   // can only start from 0xFFFFFFFF
};

namespace Kernel = CBase::Crc32Kernel;

// The public functions are marked as not folding because they can be called on every processor;
// only the rows that call a folding loop directly depend on the instruction.
const SKernel Kernels[] = {
    {"ReflectedTable", EFamily::Reflected, Kernel::ReflectedTable, false, false},
    {"ReflectedFolded", EFamily::Reflected, Kernel::ReflectedFolded, true, false},
    {"Crc32", EFamily::Reflected,
     [](uint32_t crc, const uint8_t* bytes, size_t length) { return ~Crc32(bytes, static_cast<unsigned>(length), ~crc); },
     false, false},
    {"ReflectedOddTable", EFamily::Odd, Kernel::ReflectedOddTable, false, false},
    {"ReflectedOddFolded", EFamily::Odd, Kernel::ReflectedOddFolded, true, false},
    {"Crc32OddBytes", EFamily::Odd,
     [](uint32_t crc, const uint8_t* bytes, size_t count) {
       // Inverting on the way in and out turns the public running value into the raw register: a
       // raw 0xFFFFFFFF is passed on as running value 0.
       return ~Crc32OddBytes(bytes, static_cast<unsigned>(count), ~crc);
     },
     false, false},
    {"MsbTable", EFamily::Msb, Kernel::MsbTable, false, false},
    {"MsbFolded", EFamily::Msb, Kernel::MsbFolded, true, false},
    {"CCrc32Msb", EFamily::Msb,
     [](uint32_t, const uint8_t* bytes, size_t length) {
       // The register argument is ignored, since a new accumulator starts at all ones by itself;
       // that is why this row sets startsAtOnes.
       return CCrc32Msb().Update(bytes, static_cast<unsigned>(length));
     },
     false, true},
};

// One unit (a byte, or a two-byte unit for the odd family) into the register.
uint32_t BitwiseUnit(EFamily family, uint32_t crc, const uint8_t* bytes, size_t i) {
  // For the odd family unit i is the byte at 2 * i + 1, so unit 3 is byte 7.
  return family == EFamily::Msb   ? BitwiseMsbStep(crc, bytes[i])
         : family == EFamily::Odd ? BitwiseReflectedStep(crc, bytes[2 * i + 1])
                                  : BitwiseReflectedStep(crc, bytes[i]);
}

// The raw register after each prefix of the data: prefix[n] covers the first n units.
std::vector<uint32_t> BitwisePrefixes(EFamily family, uint32_t crc, const uint8_t* bytes, size_t length) {
  // The list ends up with length + 1 entries, and entry 0 is the untouched start register, the
  // expected result for empty input. One pass thus serves every length, where starting again for
  // each would cost quadratic time.
  std::vector<uint32_t> prefix(1, crc);
  for (size_t i = 0; i < length; ++i) prefix.push_back(crc = BitwiseUnit(family, crc, bytes, i));
  return prefix;
}

// Same result as the last entry of BitwisePrefixes, but without storing a register per unit, which
// matters for buffers of several megabytes.
uint32_t BitwiseWhole(EFamily family, uint32_t crc, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = BitwiseUnit(family, crc, bytes, i);
  return crc;
}

// A folding loop must not be entered on a processor without the instruction, so callers ask here
// before they run a row.
bool Skipped(const SKernel& kernel) { return kernel.folding && !CBase::HasCarrylessMultiply(); }

// The array also holds a terminating zero. Calls that take a length pass 9 to leave it out, and
// the text forms stop at it.
const char Check[] = "123456789";

TEST(Crc32, GivesTheStandardCheckValue) { EXPECT_EQ(0xCBF43926u, Crc32(Check, 9, 0)); }

TEST(Crc32, EmptyOrNullInputKeepsTheRunningValue) {
  for (uint32_t running : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(running);
    EXPECT_EQ(running, Crc32(Check, 0, running));
    // A null pointer with a non-zero length counts as empty: the value must come back before
    // anything is read.
    EXPECT_EQ(running, Crc32(nullptr, 100, running));
    EXPECT_EQ(running, Crc32OddBytes(nullptr, 100, running));
  }
}

TEST(Crc32, MatchesTheSystemOnLongBuffersAtEveryAlignment) {
  ASSERT_NE(nullptr, SystemCrc32());
  const std::vector<uint8_t> data = RandomBytes(1 << 20, 1);
  // Start offsets 0-7 and odd lengths take the eight-byte loop and the tail
  // through every combination.
  for (unsigned start = 0; start < 8; ++start) {
    for (unsigned length : {1u << 20, (1u << 20) - 9, 4093u}) {
      // Shortening by the offset keeps the range inside the buffer: at start 7 the longest case
      // covers 1048569 bytes and ends exactly at the buffer's end.
      length -= start;
      SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
      EXPECT_EQ(SystemCrc32()(0, data.data() + start, static_cast<INT>(length)), Crc32(data.data() + start, length, 0));
    }
  }
}

TEST(Crc32, SplitAtAnyOffsetGivesTheWholeResult) {
  ASSERT_NE(nullptr, SystemCrc32());
  const std::vector<uint8_t> data = RandomBytes(3000, 2);
  const unsigned size = static_cast<unsigned>(data.size());
  const uint32_t whole = SystemCrc32()(0, data.data(), static_cast<INT>(size));
  ASSERT_EQ(whole, Crc32(data.data(), size, 0));
  // Both ends are included, so split 0 and split 3000 also check that an empty part hands the
  // running value through.
  for (unsigned split = 0; split <= size; ++split) {
    const uint32_t first = Crc32(data.data(), split, 0);
    const uint32_t both = Crc32(data.data() + split, size - split, first);
    if (both != whole) {
      ADD_FAILURE() << "split at " << split;
      // Stops at the first bad split; a broken continuation would otherwise report up to 3001
      // failures.
      break;
    }
  }
}

TEST(Crc32, ContinuesFromTheSystemsRunningValue) {
  ASSERT_NE(nullptr, SystemCrc32());
  const std::vector<uint8_t> data = RandomBytes(777, 3);
  // Both functions take the inverted register, so a running value of 0xFFFFFFFF starts them from a
  // raw register of 0.
  for (DWORD running : {0x12345678u, 0xFFFFFFFFu, 0x00000001u}) {
    SCOPED_TRACE(running);
    EXPECT_EQ(SystemCrc32()(running, data.data(), 777), Crc32(data.data(), 777, running));
  }
}

// Every length from 0 to 4096 at every start offset modulo 16 takes each loop
// through its alignment head, its blocks, the fold threshold and every tail,
// from several running values.
TEST(Crc32Kernels, MatchTheBitwiseDefinitionAtEveryAlignmentAndLength) {
  const size_t MaxLength = 4096;
  // The odd family reads two bytes per unit: from start 15 the longest case ends at byte 15 + 8192
  // = 8207, within the 8224 allocated.
  const std::vector<uint8_t> data = RandomBytes(2 * MaxLength + 32, 6);
  const uint32_t runnings[] = {0xFFFFFFFFu, 0u, 0x12345678u, 0x80000001u};
  for (const SKernel& kernel : Kernels) {
    if (Skipped(kernel)) {
      std::printf("%s skipped: no carry-less multiplication on this processor\n", kernel.name);
      continue;
    }
    for (unsigned start = 0; start < 16; ++start) {
      // The start offset also picks the running value, so each of the four meets four offsets (the
      // first one 0, 4, 8 and 12) without multiplying the run time by four.
      const uint32_t running = kernel.startsAtOnes ? 0xFFFFFFFFu : runnings[start % 4];
      const uint8_t* bytes = data.data() + start;
      const std::vector<uint32_t> expected = BitwisePrefixes(kernel.family, running, bytes, MaxLength);
      for (size_t length = 0; length <= MaxLength; ++length) {
        const uint32_t got = kernel.run(running, bytes, length);
        if (got != expected[length]) {
          ADD_FAILURE() << kernel.name << ", start " << start << ", length " << length << ", running 0x" << std::hex
                        << running << ": 0x" << got << " instead of 0x" << expected[length];
          // Leaves only the loop over lengths; the next start offset is still tested.
          break;
        }
      }
    }
  }
}

// Large buffers through every loop, whole and split at offsets that cut
// blocks, cache lines and the prefetch distance: the running value carries
// the first part into the second.
TEST(Crc32Kernels, LargeBuffersGiveTheSameResultWholeAndSplit) {
  const size_t Size = (8u << 20) + 13;
  // Twice the size, because the odd family consumes two bytes for each of the Size units.
  const std::vector<uint8_t> data = RandomBytes(2 * Size, 7);
  const size_t splits[] = {1, 15, 63, 4095, 4097, 65536 + 7, Size / 2 + 3, Size - 129, Size - 1};
  const uint32_t start = 0xA5A5A5A5u;
  // Indexed by the numeric value of EFamily below, so the entries must stay in the order
  // Reflected, Odd, Msb.
  const uint32_t wholes[] = {BitwiseWhole(EFamily::Reflected, start, data.data(), Size),
                             BitwiseWhole(EFamily::Odd, start, data.data(), Size),
                             BitwiseWhole(EFamily::Msb, start, data.data(), Size)};
  for (const SKernel& kernel : Kernels) {
    // A row that can only start at all ones cannot take over the first part's register, so it is
    // left out here; UpdatesInPiecesGiveTheWholeResult splits CCrc32Msb instead.
    if (Skipped(kernel) || kernel.startsAtOnes) continue;
    SCOPED_TRACE(kernel.name);
    const uint32_t whole = wholes[static_cast<int>(kernel.family)];
    EXPECT_EQ(whole, kernel.run(start, data.data(), Size));
    const size_t unit = kernel.family == EFamily::Odd ? 2 : 1;
    for (size_t split : splits) {
      SCOPED_TRACE(split);
      const uint32_t first = kernel.run(start, data.data(), split);
      // The split counts units while the pointer moves in bytes: split 15 of the odd family
      // continues at byte 30.
      EXPECT_EQ(whole, kernel.run(first, data.data() + unit * split, Size - split));
    }
  }
}

TEST(Crc32Msb, UpdatesInPiecesGiveTheWholeResult) {
  const std::vector<uint8_t> data = RandomBytes(100000, 8);
  CCrc32Msb whole;
  whole.Update(data.data(), static_cast<unsigned>(data.size()));
  CCrc32Msb pieces;
  size_t offset = 0;
  // These pieces cover 54317 bytes; the single byte and the last call below take the remaining
  // 45683, so every byte is used exactly once.
  for (unsigned piece : {1u, 200u, 17u, 4096u, 3u, 50000u}) {
    pieces.Update(data.data() + offset, piece);
    offset += piece;
  }
  pieces.UpdateByte(data[offset++]);
  pieces.Update(data.data() + offset, static_cast<unsigned>(data.size() - offset));
  EXPECT_EQ(whole.GetValue(), pieces.GetValue());
}

TEST(Crc32OddBytes, TakesTheHighBytesOfTwoByteUnits) {
  const std::vector<uint8_t> data = RandomBytes(2 * 1001, 4);
  std::vector<uint8_t> odd;
  for (size_t i = 1; i < data.size(); i += 2) odd.push_back(data[i]);
  // The count is in units, not bytes: 1001 uses all 2002 bytes of data. The counts 7, 8 and 9 lie
  // on both sides of a group of eight.
  for (unsigned count : {0u, 1u, 7u, 8u, 9u, 1001u}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(Crc32(odd.data(), count, 0), Crc32OddBytes(data.data(), count, 0));
    EXPECT_EQ(Crc32(odd.data(), count, 0xABCDEF01u), Crc32OddBytes(data.data(), count, 0xABCDEF01u));
  }
}

TEST(Crc32OddBytes, Utf16TextBelow0x100EqualsThatManyZeroBytes) {
  const wchar_t text[] = L"Vandrel \x00e9\x00fc\x00ff text";
  const unsigned count = static_cast<unsigned>(wcslen(text));
  const std::vector<uint8_t> zeros(count, 0);
  EXPECT_EQ(Crc32(zeros.data(), count, 0), Crc32OddBytes(text, count, 0));
  // A character above 0xFF has a non-zero high byte and must change the sum.
  const wchar_t wide[] = L"Vandrel \x0100";
  // Eight characters with a zero high byte, then 0x0100 with high byte 1, make nine units that
  // differ from nine zeros only in the last.
  EXPECT_NE(Crc32(zeros.data(), 9, 0), Crc32OddBytes(wide, 9, 0));
}

TEST(Crc32Msb, StartsAtAllOnesAndResetReturnsThere) {
  CCrc32Msb crc;
  EXPECT_EQ(0xFFFFFFFFu, crc.GetValue());
  crc.UpdateText(Check);
  EXPECT_NE(0xFFFFFFFFu, crc.GetValue());
  crc.Reset();
  EXPECT_EQ(0xFFFFFFFFu, crc.GetValue());
}

TEST(Crc32Msb, EveryUpdateFormGivesTheMpeg2CheckValue) {
  CCrc32Msb bytes;
  EXPECT_EQ(0x0376E6E7u, bytes.Update(Check, 9));
  EXPECT_EQ(0x0376E6E7u, bytes.GetValue());

  CCrc32Msb text;
  EXPECT_EQ(0x0376E6E7u, text.UpdateText(Check));

  CCrc32Msb single;
  for (const char* p = Check; *p; ++p) single.UpdateByte(static_cast<uint8_t>(*p));
  EXPECT_EQ(0x0376E6E7u, single.GetValue());

  // "1234" "5678" as little-endian integers, then the last byte.
  CCrc32Msb words;
  // The low byte has to go in first: 0x31 is '1', and 0x34 ('4') comes last.
  words.UpdateDword(0x34333231u);
  words.UpdateDword(0x38373635u);
  EXPECT_EQ(0x0376E6E7u, words.UpdateByte('9'));
}

TEST(Crc32Msb, NullOrEmptyInputLeavesTheState) {
  CCrc32Msb crc;
  // Moves the register off its initial value; on a fresh object, an update that wrongly reset the
  // state would go unnoticed.
  crc.UpdateByte(0x42);
  const uint32_t state = crc.GetValue();
  EXPECT_EQ(state, crc.UpdateText(nullptr));
  EXPECT_EQ(state, crc.UpdateText(""));
  EXPECT_EQ(state, crc.Update(nullptr, 10));
  EXPECT_EQ(state, crc.Update(Check, 0));
}

TEST(Crc32Msb, MatchesTheBitwiseDefinitionOnRandomData) {
  const std::vector<uint8_t> data = RandomBytes(65537, 5);
  CCrc32Msb crc;
  EXPECT_EQ(BitwiseMpeg2(data.data(), data.size()), crc.Update(data.data(), static_cast<unsigned>(data.size())));
}

}  // namespace
