#include "base/diagnostics/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/WindowsApi.h"

namespace {

using CBase::CCrc32Msb;
using CBase::Crc32;
using CBase::Crc32OddBytes;

// ntdll's own CRC-32 is the reference: same polynomial, same running-value use.
using RtlComputeCrc32Fn = DWORD(WINAPI*)(DWORD initial, const BYTE* data, INT length);

RtlComputeCrc32Fn SystemCrc32() {
  static RtlComputeCrc32Fn function = reinterpret_cast<RtlComputeCrc32Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
  return function;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Bit by bit, straight from the definition of CRC-32/MPEG-2.
uint32_t BitwiseMpeg2(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

const char kCheck[] = "123456789";

TEST(Crc32, GivesTheStandardCheckValue) { EXPECT_EQ(0xCBF43926u, Crc32(kCheck, 9, 0)); }

TEST(Crc32, EmptyOrNullInputKeepsTheRunningValue) {
  for (uint32_t running : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(running);
    EXPECT_EQ(running, Crc32(kCheck, 0, running));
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
  for (unsigned split = 0; split <= size; ++split) {
    const uint32_t first = Crc32(data.data(), split, 0);
    const uint32_t both = Crc32(data.data() + split, size - split, first);
    if (both != whole) {
      ADD_FAILURE() << "split at " << split;
      break;
    }
  }
}

TEST(Crc32, ContinuesFromTheSystemsRunningValue) {
  ASSERT_NE(nullptr, SystemCrc32());
  const std::vector<uint8_t> data = RandomBytes(777, 3);
  for (DWORD running : {0x12345678u, 0xFFFFFFFFu, 0x00000001u}) {
    SCOPED_TRACE(running);
    EXPECT_EQ(SystemCrc32()(running, data.data(), 777), Crc32(data.data(), 777, running));
  }
}

TEST(Crc32OddBytes, TakesTheHighBytesOfTwoByteUnits) {
  const std::vector<uint8_t> data = RandomBytes(2 * 1001, 4);
  std::vector<uint8_t> odd;
  for (size_t i = 1; i < data.size(); i += 2) odd.push_back(data[i]);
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
  EXPECT_NE(Crc32(zeros.data(), 9, 0), Crc32OddBytes(wide, 9, 0));
}

TEST(Crc32Msb, StartsAtAllOnesAndResetReturnsThere) {
  CCrc32Msb crc;
  EXPECT_EQ(0xFFFFFFFFu, crc.GetValue());
  crc.UpdateText(kCheck);
  EXPECT_NE(0xFFFFFFFFu, crc.GetValue());
  crc.Reset();
  EXPECT_EQ(0xFFFFFFFFu, crc.GetValue());
}

TEST(Crc32Msb, EveryUpdateFormGivesTheMpeg2CheckValue) {
  CCrc32Msb bytes;
  EXPECT_EQ(0x0376E6E7u, bytes.Update(kCheck, 9));
  EXPECT_EQ(0x0376E6E7u, bytes.GetValue());

  CCrc32Msb text;
  EXPECT_EQ(0x0376E6E7u, text.UpdateText(kCheck));

  CCrc32Msb single;
  for (const char* p = kCheck; *p; ++p) single.UpdateByte(static_cast<uint8_t>(*p));
  EXPECT_EQ(0x0376E6E7u, single.GetValue());

  // "1234" "5678" as little-endian integers, then the last byte.
  CCrc32Msb words;
  words.UpdateDword(0x34333231u);
  words.UpdateDword(0x38373635u);
  EXPECT_EQ(0x0376E6E7u, words.UpdateByte('9'));
}

TEST(Crc32Msb, NullOrEmptyInputLeavesTheState) {
  CCrc32Msb crc;
  crc.UpdateByte(0x42);
  const uint32_t state = crc.GetValue();
  EXPECT_EQ(state, crc.UpdateText(nullptr));
  EXPECT_EQ(state, crc.UpdateText(""));
  EXPECT_EQ(state, crc.Update(nullptr, 10));
  EXPECT_EQ(state, crc.Update(kCheck, 0));
}

TEST(Crc32Msb, MatchesTheBitwiseDefinitionOnRandomData) {
  const std::vector<uint8_t> data = RandomBytes(65537, 5);
  CCrc32Msb crc;
  EXPECT_EQ(BitwiseMpeg2(data.data(), data.size()), crc.Update(data.data(), static_cast<unsigned>(data.size())));
}

}  // namespace
