// Fuzzes MakeIndexKey against its slow, obvious version: the path split at
// '\' and '/', empty and "." pieces dropped, ".." taking the piece before it
// away, A-Z as a-z (bytes 0x80 and above untouched), the pieces joined by
// '\'; no key for a path that climbs above the root or holds '*', '?', ':' or
// a NUL, and then the buffer is left as it was. Paths that differ only in
// ASCII case or slash kind must share one key and one hash.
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

const std::string kAlphabet = "\\\\//aBcZ.._ \xC3\x89\xC3\xA9";

// The key, or false when the path has none.
bool SlowKey(const std::string& path, std::string& key) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t end = std::min(path.find_first_of("\\/", at), path.size());
    const std::string piece = path.substr(at, end - at);
    at = end + 1;
    if (piece.find_first_of(std::string("*?:\0", 4)) != std::string::npos) return false;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (pieces.empty()) return false;
      pieces.pop_back();
      continue;
    }
    std::string folded = piece;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    pieces.push_back(folded);
  }
  key.clear();
  for (size_t i = 0; i < pieces.size(); ++i) key += (i > 0 ? "\\" : "") + pieces[i];
  return true;
}

// What MakeIndexKey leaves in a buffer that held prefix, and its result.
std::string KeyOf(const std::string& prefix, const std::string& input, bool* made = nullptr) {
  CBase::CTextBuffer out;
  out.Append(prefix.c_str());
  CBase::CUtf8String path;
  path.Assign(input.data(), static_cast<uint32_t>(input.size()));
  const bool result = CBase::CWindowsFileSystem::MakeIndexKey(out, path);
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
    const std::string prefix = random.OneIn(4) ? "C:\\Root\\" : "";
    bool made = false;
    const std::string key = KeyOf(prefix, input, &made);
    std::string expected;
    const bool has = SlowKey(input, expected);
    if (made != has) return std::string(has ? "no key for a path that has one" : "a key for a path that has none");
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
