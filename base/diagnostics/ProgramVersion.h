// The running program's version as a short text ("1.4.12b") and as a
// checksum, both from the executable's file version.
//
// The text is read once per process and kept; a program without a version
// resource reads as "0.0.0".
#pragma once

#include <cstdint>

namespace CBase {

// Copies the version text into buffer, cut to size bytes and terminated (size
// 16 holds any usual version). Nothing for a null buffer or size <= 0.
void GetVersionText(char* buffer, int size);

// "major.minor.build" and the revision as a letter: none for 0, 'a' to 'z'
// for 1 to 26, '?' above. Cut to size bytes like FormatText.
void FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision, char* buffer, unsigned size);

// CRC-32/MPEG-2 over build, major, minor, revision (four bytes each, least
// significant first) and the constant 2.
uint32_t GetVersionChecksum();

}  // namespace CBase
