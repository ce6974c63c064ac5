// Carry-less multiplication folding for CRC-32, after Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" (Gopal et
// al., 2009). Four 128-bit accumulators take 64 bytes per pass; each pass
// multiplies the accumulators by x^512 modulo the polynomial and adds the next
// 64 bytes. What is left folds into one 128-bit value that is congruent to the
// data folded so far, so the table loop over those 16 bytes gives the CRC
// register, and the table loop takes the remaining bytes from there.
//
// Only these functions use SSE: each carries its own target attribute, so the
// rest of the program stays baseline i686 and the caller decides at run time.
#include <immintrin.h>

#include "base/diagnostics/Crc32Kernels.h"

#define CBASE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace CBase {
namespace Crc32Kernel {

namespace {

// Short data stays with the table loop: the four accumulators need 64 bytes
// to start, and the finish costs sixteen table steps whatever the length.
const size_t FoldMinimum = 128;

// Main memory, not the folding, bounds a large buffer; asking for the data
// this far ahead keeps more cache-line reads in flight than the hardware
// prefetcher does (about a third more throughput on a server processor).
// Prefetches never fault, so reaching past the end of the data is harmless.
const size_t PrefetchDistance = 4096;

CBASE_CLMUL_TARGET inline void Prefetch(const uint8_t* address) {
  _mm_prefetch(reinterpret_cast<const char*>(address + PrefetchDistance), _MM_HINT_T0);
}

// Fold constants as (high qword, low qword) pairs: the low qword multiplies
// the low half of an accumulator, the high qword the high half.
//
// Reflected: bit i of a 16-byte block is the coefficient of x^(127 - i), and a
// 64 x 64 product lands one degree low, so the constants are x^(D + 63) and
// x^(D - 1) modulo P, bit-reversed into 64 bits.
// MSB first: blocks are byte-swapped so that bit i is the coefficient of x^i;
// the constants are x^D and x^(D + 64) modulo P as they stand.
// D is the fold distance: 512 bits across the four accumulators, 128 bits
// from one block into the next.
struct SFoldConstants {
  uint64_t farHigh, farLow;    // D = 512
  uint64_t nearHigh, nearLow;  // D = 128
};
const SFoldConstants ReflectedFoldConstants = {0xCAD38E8F00000000ull, 0x653D982200000000ull, 0x9BA54C6F00000000ull,
                                            0x65673B4600000000ull};
const SFoldConstants MsbFoldConstants = {0x8833794Cull, 0xE6228B11ull, 0xC5B9CD4Cull, 0xE8A45605ull};

CBASE_CLMUL_TARGET inline __m128i Constants(uint64_t high, uint64_t low) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

CBASE_CLMUL_TARGET inline __m128i Fold(__m128i accumulator, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(accumulator, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(accumulator, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Block sources: block i of the data as a 128-bit value in the order the fold
// constants expect.
struct SPlainBlocks {
  const uint8_t* bytes;
  CBASE_CLMUL_TARGET __m128i operator()(size_t i) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
  }
  // The cache line of blocks i to i + 3, ahead.
  CBASE_CLMUL_TARGET void PrefetchFour(size_t i) const { Prefetch(bytes + 16 * i); }
};

// Sixteen bytes at odd offsets out of 32: the high byte of each 16-bit unit.
struct SOddBlocks {
  const uint8_t* bytes;
  CBASE_CLMUL_TARGET __m128i operator()(size_t i) const {
    const __m128i* units = reinterpret_cast<const __m128i*>(bytes + 32 * i);
    return _mm_packus_epi16(_mm_srli_epi16(_mm_loadu_si128(units), 8), _mm_srli_epi16(_mm_loadu_si128(units + 1), 8));
  }
  CBASE_CLMUL_TARGET void PrefetchFour(size_t i) const {
    Prefetch(bytes + 32 * i);
    Prefetch(bytes + 32 * i + 64);
  }
};

CBASE_CLMUL_TARGET inline __m128i ByteReversal() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Byte-swapped, so that the first byte of the stream is the top byte.
struct SSwappedBlocks {
  const uint8_t* bytes;
  __m128i reversal;
  CBASE_CLMUL_TARGET __m128i operator()(size_t i) const {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i)), reversal);
  }
  CBASE_CLMUL_TARGET void PrefetchFour(size_t i) const { Prefetch(bytes + 16 * i); }
};

// Folds count blocks (at least four) into one value; start is XORed into the
// first block (the CRC register in the place of the first four bytes).
template <typename Blocks>
CBASE_CLMUL_TARGET __m128i FoldBlocks(const Blocks& blocks, size_t count, __m128i start,
                                      const SFoldConstants& constants) {
  __m128i x0 = _mm_xor_si128(blocks(0), start);
  __m128i x1 = blocks(1);
  __m128i x2 = blocks(2);
  __m128i x3 = blocks(3);
  size_t i = 4;
  const __m128i far = Constants(constants.farHigh, constants.farLow);
  for (; i + 4 <= count; i += 4) {
    blocks.PrefetchFour(i);
    x0 = Fold(x0, far, blocks(i));
    x1 = Fold(x1, far, blocks(i + 1));
    x2 = Fold(x2, far, blocks(i + 2));
    x3 = Fold(x3, far, blocks(i + 3));
  }
  const __m128i near = Constants(constants.nearHigh, constants.nearLow);
  __m128i x = Fold(x0, near, x1);
  x = Fold(x, near, x2);
  x = Fold(x, near, x3);
  for (; i < count; ++i) x = Fold(x, near, blocks(i));
  return x;
}

// The 16 bytes of a folded value in stream order, for the table loop. Stored
// unaligned: the 32-bit Windows stack promises only four-byte alignment.
struct SFolded {
  uint8_t bytes[16];
};

// The reflected CRC register after count blocks, folded from crc.
template <typename Blocks>
CBASE_CLMUL_TARGET uint32_t ReflectedRegister(const Blocks& blocks, size_t count, uint32_t crc) {
  SFolded folded;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded.bytes),
                   FoldBlocks(blocks, count, _mm_cvtsi32_si128(static_cast<int>(crc)), ReflectedFoldConstants));
  return ReflectedTable(0, folded.bytes, 16);
}

// Register folders over 16-byte blocks in place: (bytes, count, register)
// to the register after those blocks.
struct SReflectedFolder {
  CBASE_CLMUL_TARGET uint32_t operator()(const uint8_t* bytes, size_t count, uint32_t crc) const {
    return ReflectedRegister(SPlainBlocks{bytes}, count, crc);
  }
};

struct SMsbFolder {
  CBASE_CLMUL_TARGET uint32_t operator()(const uint8_t* bytes, size_t count, uint32_t state) const {
    const __m128i reversal = ByteReversal();
    // The state takes the place of the first four bytes: the top of the swapped block.
    const __m128i start = _mm_set_epi32(static_cast<int>(state), 0, 0, 0);
    const __m128i value = FoldBlocks(SSwappedBlocks{bytes, reversal}, count, start, MsbFoldConstants);
    SFolded folded;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded.bytes), _mm_shuffle_epi8(value, reversal));
    return MsbTable(0, folded.bytes, 16);
  }
};

// Short data goes through the table loop whole. Longer data takes the bytes
// before the first 16-byte boundary through it (so that no block straddles
// two cache lines), folds the whole blocks and leaves the tail to it again.
template <typename Folder>
CBASE_CLMUL_TARGET uint32_t FoldAligned(uint32_t (*table)(uint32_t, const uint8_t*, size_t), const Folder& folder,
                                        uint32_t crc, const uint8_t* bytes, size_t length) {
  if (length < FoldMinimum) return table(crc, bytes, length);
  const size_t head = (16 - (reinterpret_cast<uintptr_t>(bytes) & 15)) & 15;
  crc = table(crc, bytes, head);
  bytes += head;
  length -= head;
  const size_t count = length / 16;
  crc = folder(bytes, count, crc);
  return table(crc, bytes + 16 * count, length - 16 * count);
}

}  // namespace

CBASE_CLMUL_TARGET uint32_t ReflectedFolded(uint32_t crc, const uint8_t* bytes, size_t length) {
  return FoldAligned(ReflectedTable, SReflectedFolder(), crc, bytes, length);
}

CBASE_CLMUL_TARGET uint32_t ReflectedOddFolded(uint32_t crc, const uint8_t* bytes, size_t count) {
  if (count < FoldMinimum) return ReflectedOddTable(crc, bytes, count);
  const size_t blocks = count / 16;
  crc = ReflectedRegister(SOddBlocks{bytes}, blocks, crc);
  return ReflectedOddTable(crc, bytes + 32 * blocks, count - 16 * blocks);
}

CBASE_CLMUL_TARGET uint32_t MsbFolded(uint32_t state, const uint8_t* bytes, size_t length) {
  return FoldAligned(MsbTable, SMsbFolder(), state, bytes, length);
}

}  // namespace Crc32Kernel
}  // namespace CBase
