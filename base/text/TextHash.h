// Text hashes: the PJW (ELF) hash with its bits spread, in an exact, a
// case-folding (ASCII letters only) and a path form ('/' hashes as '\').
//
// A null or empty text hashes to 0, a maximum length of 0 to 1; every other
// result is non-zero. TextHashNoLimit hashes up to the terminator.
#pragma once

#include <cstdint>

namespace CBase {

constexpr std::uint32_t TextHashNoLimit = 0xFFFFFFFFu;

std::uint32_t HashText(const char* text, std::uint32_t maximumLength = TextHashNoLimit);
std::uint32_t HashTextNoCase(const char* text, std::uint32_t maximumLength = TextHashNoLimit);
std::uint32_t HashPath(const char* text, std::uint32_t maximumLength = TextHashNoLimit);

}  // namespace CBase
