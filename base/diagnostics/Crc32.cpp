#include "base/diagnostics/Crc32.h"

#include <cstring>

#include "base/diagnostics/Cpu.h"
#include "base/diagnostics/Crc32Kernels.h"

namespace CBase {

namespace {

// Sixteen tables per polynomial for slicing by 16: table k advances the CRC
// over a byte followed by k zero bytes, so sixteen independent look-ups replace
// sixteen dependent steps. Built by the compiler and stored ready-made.
struct SSliceTables {
  uint32_t t[16][256];
};

constexpr SSliceTables MakeReflectedTables() {
  SSliceTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    tables.t[0][i] = value;
  }
  for (int k = 1; k < 16; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xFF];
  return tables;
}

// Entry i is i shifted left by 24 and stepped eight times.
constexpr SSliceTables MakeMsbTables() {
  SSliceTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    tables.t[0][i] = value;
  }
  for (int k = 1; k < 16; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables.t[k][i] = (tables.t[k - 1][i] << 8) ^ tables.t[0][tables.t[k - 1][i] >> 24];
  return tables;
}

constexpr SSliceTables ReflectedTables = MakeReflectedTables();
constexpr SSliceTables MsbTables = MakeMsbTables();

// Known entries of the standard tables of both bit orders.
static_assert(ReflectedTables.t[0][1] == 0x77073096u && ReflectedTables.t[0][255] == 0x2D02EF8Du, "reflected CRC-32 table");
static_assert(MsbTables.t[0][1] == 0x04C11DB7u && MsbTables.t[0][255] == 0xB1F740B4u, "MSB-first CRC-32 table");

inline uint32_t ReflectedStep(uint32_t crc, uint8_t byte) { return (crc >> 8) ^ ReflectedTables.t[0][(crc ^ byte) & 0xFF]; }

inline uint32_t Load32(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// Sixteen bytes given as four little-endian words, with the CRC register
// (reflected, or byte-swapped MSB-first) to be XORed into the first; byte j of
// the sixteen is looked up in table 15 - j. The twelve look-ups that do not
// wait for the register come first, so they overlap the previous step.
inline uint32_t Slice16(const SSliceTables& tables, uint32_t crc, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const auto& t = tables.t;
  const uint32_t rest = t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
                        t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
                        t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  a ^= crc;
  return rest ^ t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24];
}

// Four bytes at odd offsets (1, 3, 5, 7) as one little-endian word.
inline uint32_t OddWord(const uint8_t* bytes) {
  return bytes[1] | static_cast<uint32_t>(bytes[3]) << 8 | static_cast<uint32_t>(bytes[5]) << 16 |
         static_cast<uint32_t>(bytes[7]) << 24;
}

// The folding loops are worth it from the first few blocks on; the answer
// cannot change while the program runs.
bool UseFolding() {
  static const bool folding = HasCarrylessMultiply();
  return folding;
}

}  // namespace

namespace Crc32Kernel {

uint32_t ReflectedTable(uint32_t crc, const uint8_t* bytes, size_t length) {
  for (; length >= 16; length -= 16, bytes += 16)
    crc = Slice16(ReflectedTables, crc, Load32(bytes), Load32(bytes + 4), Load32(bytes + 8), Load32(bytes + 12));
  for (; length > 0; --length) crc = ReflectedStep(crc, *bytes++);
  return crc;
}

uint32_t ReflectedOddTable(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (; count >= 16; count -= 16, bytes += 32)
    crc = Slice16(ReflectedTables, crc, OddWord(bytes), OddWord(bytes + 8), OddWord(bytes + 16), OddWord(bytes + 24));
  for (; count > 0; --count, bytes += 2) crc = ReflectedStep(crc, bytes[1]);
  return crc;
}

uint32_t MsbStep(uint32_t state, uint8_t byte) { return (state << 8) ^ MsbTables.t[0][(state >> 24) ^ byte]; }

uint32_t MsbTable(uint32_t state, const uint8_t* bytes, size_t length) {
  // The data stays in little-endian words, as in the reflected loop: byte j
  // of the sixteen still goes to table 15 - j. Only the state, whose top byte
  // meets the first data byte, is swapped, once per sixteen bytes.
  for (; length >= 16; length -= 16, bytes += 16)
    state = Slice16(MsbTables, __builtin_bswap32(state), Load32(bytes), Load32(bytes + 4), Load32(bytes + 8),
                    Load32(bytes + 12));
  for (; length > 0; --length) state = MsbStep(state, *bytes++);
  return state;
}

}  // namespace Crc32Kernel

uint32_t Crc32(const void* data, unsigned length, uint32_t running) {
  if (!data) return running;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return ~(UseFolding() ? Crc32Kernel::ReflectedFolded(~running, bytes, length)
                        : Crc32Kernel::ReflectedTable(~running, bytes, length));
}

uint32_t Crc32OddBytes(const void* data, unsigned count, uint32_t running) {
  if (!data) return running;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return ~(UseFolding() ? Crc32Kernel::ReflectedOddFolded(~running, bytes, count)
                        : Crc32Kernel::ReflectedOddTable(~running, bytes, count));
}

uint32_t CCrc32Msb::Update(const void* data, unsigned length) {
  if (!data) return m_state;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_state = UseFolding() ? Crc32Kernel::MsbFolded(m_state, bytes, length) : Crc32Kernel::MsbTable(m_state, bytes, length);
  return m_state;
}

uint32_t CCrc32Msb::UpdateByte(uint8_t byte) {
  m_state = Crc32Kernel::MsbStep(m_state, byte);
  return m_state;
}

uint32_t CCrc32Msb::UpdateDword(uint32_t value) {
  // The value's memory order on this little-endian target.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  m_state = Crc32Kernel::MsbTable(m_state, bytes, 4);
  return m_state;
}

uint32_t CCrc32Msb::UpdateText(const char* text) {
  if (!text) return m_state;
  return Update(text, static_cast<unsigned>(std::strlen(text)));
}

}  // namespace CBase
