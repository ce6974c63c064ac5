// Fuzzes MakeIndexKey against its slow, obvious version: the path read as
// the system reads it after the file system drops one trailing separator
// (leading separators skipped, the path split at '\\' and '/', empty and "."
// pieces dropped, ".." taking the piece before it away, one trailing dot of a
// folder piece and every trailing dot and space of the last piece dropped),
// A-Z as a-z (bytes 0x80 and above untouched), the pieces joined by '\\'. No
// key for a path that climbs above the root or holds '*', '?', ':', '"', '<',
// '>', '|' or a control byte; a disk-only answer for what the system may read
// otherwise (further trailing separators, other trailing dots and spaces,
// device names), and then the buffer is left as it was. A key with a byte
// above 0x7F or a '~' is trusted only when present. Paths that differ only
// in ASCII case or slash kind must share one key and one hash.
//
//   FileIndexKeyFuzz SEED COUNT
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "base/io/WindowsFileSystem.h"
#include "base/text/TextBuffer.h"
#include "base/text/TextHash.h"
#include "testing/FuzzSupport.h"

namespace {

const std::string kAlphabet = "\\\\//aBcZ.._ ~\xC3\x89\xC3\xA9";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDevice(const std::string& piece) {
  std::string base = piece.substr(0, piece.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

// The key and its trust.
CBase::EIndexKey SlowKey(std::string path, std::string& key) {
  const size_t first = path.find_first_not_of("\\/");
  path = first == std::string::npos ? std::string() : path.substr(first);
  if (!path.empty() && IsSeparator(path.back())) {
    path.pop_back();
    if (!path.empty() && IsSeparator(path.back())) return CBase::eIndexKeyDiskOnly;
  }
  std::vector<std::string> raw;
  size_t at = 0;
  while (at < path.size()) {
    const size_t end = std::min(path.find_first_of("\\/", at), path.size());
    raw.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  bool present = false;
  std::vector<std::string> pieces;
  for (size_t i = 0; i < raw.size(); ++i) {
    std::string piece = raw[i];
    for (const char c : piece) {
      if (static_cast<unsigned char>(c) < 0x20 || std::string("*?:\"<>|").find(c) != std::string::npos)
        return CBase::eIndexKeyNone;
      if (static_cast<unsigned char>(c) >= 0x80 || c == '~') present = true;
    }
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (pieces.empty()) return CBase::eIndexKeyNone;
      pieces.pop_back();
      continue;
    }
    if (i + 1 == raw.size()) {
      while (!piece.empty() && (piece.back() == '.' || piece.back() == ' ')) piece.pop_back();
      if (piece.empty()) return CBase::eIndexKeyDiskOnly;
    } else if (piece.back() == '.') {
      const char before = piece[piece.size() - 2];
      if (before == '.' || before == ' ') return CBase::eIndexKeyDiskOnly;
      piece.pop_back();
    } else if (piece.back() == ' ') {
      return CBase::eIndexKeyDiskOnly;
    }
    if (IsDevice(piece)) return CBase::eIndexKeyDiskOnly;
    for (char& c : piece)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    pieces.push_back(piece);
  }
  key.clear();
  for (size_t i = 0; i < pieces.size(); ++i) key += (i > 0 ? "\\" : "") + pieces[i];
  return present ? CBase::eIndexKeyPresentOnly : CBase::eIndexKeySure;
}

// What MakeIndexKey leaves in a buffer that held prefix, and its result.
std::string KeyOf(const std::string& prefix, const std::string& input, CBase::EIndexKey* made = nullptr) {
  CBase::CTextBuffer out;
  out.Append(prefix.c_str());
  CBase::CUtf8String path;
  path.Assign(input.data(), static_cast<uint32_t>(input.size()));
  const CBase::EIndexKey result = CBase::CWindowsFileSystem::MakeIndexKey(out, path);
  if (made != nullptr) *made = result;
  return std::string(out.GetText(), out.GetLength());
}

// The same path in other letter case and slash kinds, from its second byte on.
std::string Variant(const std::string& input, Testing::CFuzzRandom& random) {
  std::string variant = input;
  for (size_t i = 1; i < variant.size(); ++i) {
    char& c = variant[i];
    if (!random.OneIn(2)) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    else if (c == '/') c = '\\';
    else if (c == '\\' && variant[i - 1] != '\\') c = '/';
  }
  return variant;
}

}  // namespace

int main(int argc, char** argv) {
  return Testing::RunFuzzCampaign(argc, argv, "FileIndexKeyFuzz", [](Testing::CFuzzRandom& random, std::string& input) {
    // Long paths now and then, past the buffer's inline storage.
    input = random.OneIn(50) ? random.Text(kAlphabet, 1500) : random.Text(kAlphabet, 40);
    // Now and then a byte that leaves the path without a key.
    if (random.OneIn(8)) input.insert(random.Below(static_cast<uint32_t>(input.size()) + 1), 1, ":*?"[random.Below(3)]);
    // And now and then a device name.
    if (random.OneIn(16)) input.insert(random.Below(static_cast<uint32_t>(input.size()) + 1), random.OneIn(2) ? "/Nul" : "/com7.");
    const std::string prefix = random.OneIn(4) ? "C:\\Root\\" : "";
    CBase::EIndexKey made = CBase::eIndexKeyNone;
    const std::string key = KeyOf(prefix, input, &made);
    std::string expected;
    const CBase::EIndexKey trust = SlowKey(input, expected);
    if (made != trust) return "trust " + std::to_string(made) + " where " + std::to_string(trust) + " was due";
    const bool has = trust >= CBase::eIndexKeyPresentOnly;
    if (!has) expected.clear();
    if (key != prefix + expected) return "key '" + key + "' differs from '" + prefix + expected + "'";
    if (!has) return std::string();
    // Case and slash kind do not count.
    const std::string variant = Variant(input, random);
    const std::string variantKey = KeyOf("", variant);
    const std::string inputKey = KeyOf("", input);
    if (variantKey != inputKey) return "the variant '" + variant + "' has another key";
    if (CBase::HashText(variantKey.c_str()) != CBase::HashText(inputKey.c_str())) return std::string("the variant has another hash");
    return std::string();
  });
}
