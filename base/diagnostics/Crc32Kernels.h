// The CRC-32 loops behind Crc32, Crc32OddBytes and CCrc32Msb: table loops that
// run on every processor, and carry-less multiplication folding for those that
// have it. The public functions choose between them; the tests and the
// benchmark call each one directly, so the table loops are checked on a
// processor that would never pick them.
//
// Each loop works on the raw CRC register: the reflected loops take and return
// the inverted running value (~running), the MSB-first loops the state itself.
// A loop never reads a byte outside the range it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CBase {
namespace Crc32Kernel {

// Reflected CRC-32 (polynomial 0xEDB88320), sixteen bytes per step.
uint32_t ReflectedTable(uint32_t crc, const uint8_t* bytes, size_t length);
// The same over the bytes at offsets 1, 3, ..., 2 * count - 1.
uint32_t ReflectedOddTable(uint32_t crc, const uint8_t* bytes, size_t count);
// CRC-32/MPEG-2 (polynomial 0x04C11DB7, MSB first), sixteen bytes per step.
uint32_t MsbTable(uint32_t state, const uint8_t* bytes, size_t length);
// One step of the MSB-first table.
uint32_t MsbStep(uint32_t state, uint8_t byte);

// The folding forms of the three loops above, with the same results. Only to
// be called when HasCarrylessMultiply() (base/diagnostics/Cpu.h) is true.
uint32_t ReflectedFolded(uint32_t crc, const uint8_t* bytes, size_t length);
uint32_t ReflectedOddFolded(uint32_t crc, const uint8_t* bytes, size_t count);
uint32_t MsbFolded(uint32_t state, const uint8_t* bytes, size_t length);

}  // namespace Crc32Kernel
}  // namespace CBase
