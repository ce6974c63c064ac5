// The PJW text hash and its case-folding and path forms.
#include "base/text/TextHash.h"

#include "base/text/AsciiCase.h"

namespace CBase {
namespace {

enum class EHashFold { eExact, eNoCase, ePath };

template <EHashFold Fold>
std::uint32_t Hash(const char* text, std::uint32_t maximumLength) {
  if (!text || text[0] == '\0') return 0;
  if (maximumLength == 0) return 1;

  std::uint32_t h = 0;
  // The bound before the terminator: a text of exactly maximumLength bytes
  // need not be followed by a readable byte.
  for (std::uint32_t i = 0; i < maximumLength && text[i] != '\0'; ++i) {
    char c = text[i];
    if (Fold != EHashFold::eExact) c = FoldAscii(c);
    if (Fold == EHashFold::ePath && c == '/') c = '\\';
    // The byte counts as signed: 0x80-0xFF lower the sum, as they always have,
    // and every stored hash depends on that.
    h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    const std::uint32_t top = h & 0xF0000000u;
    if (top != 0) {
      h ^= top >> 24;
      h &= ~0xF0000000u;
    }
  }
  if (h == 0) return 1;
  // PJW leaves the high bits nearly empty for short texts; spread them.
  const std::uint32_t rotated = (h << 16) | (h >> 16);
  return rotated * 0x6C078965u;
}

}  // namespace

std::uint32_t HashText(const char* text, std::uint32_t maximumLength) {
  return Hash<EHashFold::eExact>(text, maximumLength);
}

std::uint32_t HashTextNoCase(const char* text, std::uint32_t maximumLength) {
  return Hash<EHashFold::eNoCase>(text, maximumLength);
}

std::uint32_t HashPath(const char* text, std::uint32_t maximumLength) {
  return Hash<EHashFold::ePath>(text, maximumLength);
}

}  // namespace CBase
