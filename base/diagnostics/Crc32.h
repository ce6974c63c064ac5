// CRC-32 checksums: the common reflected CRC-32 as functions with a running
// value, and CRC-32/MPEG-2 (polynomial 0x04C11DB7, MSB first) as an accumulator.
//
// Crc32 starts from 0 and is fed piece by piece: feeding all data in one call
// or in any split gives the same standard CRC-32. CCrc32Msb starts at
// 0xFFFFFFFF and its value is the state itself (no final inversion).
//
// Both pick their loop once per process: carry-less multiplication folding
// where the processor has it (HasCarrylessMultiply), table loops elsewhere;
// the results are the same bit for bit.
#pragma once

#include <cstdint>

namespace CBase {

// Standard CRC-32 (ISO-HDLC) of length bytes, continuing from running (0 to
// start). A null data pointer returns running unchanged.
uint32_t Crc32(const void* data, unsigned length, uint32_t running);

// Crc32 over the bytes at offsets 1, 3, ..., 2 * count - 1 of a buffer of count
// two-byte units (the high bytes of little-endian UTF-16 text).
uint32_t Crc32OddBytes(const void* data, unsigned count, uint32_t running);

// CRC-32/MPEG-2: not reflected, initial value 0xFFFFFFFF, no final XOR. Each
// update returns the new state.
class CCrc32Msb {
public:
  CCrc32Msb() = default;

  void Reset() { m_state = 0xFFFFFFFFu; }

  uint32_t Update(const void* data, unsigned length);
  uint32_t UpdateByte(uint8_t byte);
  // The four bytes in memory order, least significant first.
  uint32_t UpdateDword(uint32_t value);
  // The bytes of a NUL-terminated text without the terminator; null adds nothing.
  uint32_t UpdateText(const char* text);

  uint32_t GetValue() const { return m_state; }

private:
  uint32_t m_state = 0xFFFFFFFFu;
};

}  // namespace CBase
