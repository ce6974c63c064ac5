// Fuzzes MakeIndexKey against its slow, obvious version: leading '\' skipped,
// '/' turned into '\' and A-Z into a-z (bytes 0x80 and above untouched), the
// path read as a C text, every trailing '\' dropped, and what the buffer held
// before left alone. Paths that differ only in ASCII case or slash kind
// (after their first byte) must share one key and one hash.
//
//   FileIndexKeyFuzz SEED COUNT
#include <cstdint>
#include <string>

#include "base/io/WindowsFileSystem.h"
#include "base/text/TextBuffer.h"
#include "base/text/TextHash.h"
#include "testing/FuzzSupport.h"

namespace {

const std::string kAlphabet = "\\\\//aBcZ._ :\xC3\x89\xC3\xA9";

std::string SlowKey(const std::string& input) {
  std::string path = input.substr(0, input.find('\0'));
  size_t start = 0;
  while (start < path.size() && path[start] == '\\') ++start;
  std::string key;
  for (size_t i = start; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key += c;
  }
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

std::string KeyOf(const std::string& prefix, const std::string& input) {
  CBase::CTextBuffer out;
  out.Append(prefix.c_str());
  CBase::CUtf8String path;
  path.Assign(input.data(), static_cast<uint32_t>(input.size()));
  CBase::CWindowsFileSystem::MakeIndexKey(out, path);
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
    const std::string prefix = random.OneIn(4) ? "C:\\Root\\" : "";
    const std::string key = KeyOf(prefix, input);
    if (key != prefix + SlowKey(input)) return "key '" + key + "' differs from '" + prefix + SlowKey(input) + "'";
    if (input.empty() || input[0] == '\\' || input[0] == '/') return std::string();
    // A leading '\' is skipped and a leading '/' is not, so only variants that
    // keep the first byte must agree.
    const std::string variant = Variant(input, random);
    const std::string variantKey = KeyOf("", variant);
    const std::string inputKey = KeyOf("", input);
    if (variantKey != inputKey) return "the variant '" + variant + "' has another key";
    if (CBase::HashText(variantKey.c_str()) != CBase::HashText(inputKey.c_str())) return std::string("the variant has another hash");
    return std::string();
  });
}
