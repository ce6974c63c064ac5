// Fuzzes the path text operations against slow, obvious versions on standard
// strings: trailing separators, backslashes, the split into folder, name,
// base name and extension, in their string, buffer and UTF-16 forms. The
// buffer forms are given random sizes and must never write past them.
//
//   PathTextFuzz SEED COUNT
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text/PathText.h"
#include "base/text/Utf8String.h"
#include "testing/FuzzSupport.h"

namespace {

using CBase::CUtf8String;

// Rich in separators and dots, which decide where a path is split. The two bytes from 0x80 up are
// negative where char is signed.
const std::string kAlphabet = "\\/:..aB z_\xC3\xA9";

// A ':' ends a folder too, so "C:" gets no separator added. Removal does not use this test,
// because it must leave the ':' in place.
bool EndsFolder(char c) { return c == '\\' || c == '/' || c == ':'; }

// Without a NUL, find gives npos and substr keeps the whole text.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// The slow versions, on C texts (no NUL inside).
size_t NameStart(const std::string& path) {
  // The name begins just after the last separator, so "C:x.txt" gives 2. Without a separator the
  // whole path is the name.
  const size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? 0 : last + 1;
}
// A dot counts only inside the name. In "C:\a.b\c" the last dot is at 4 and the name starts at 7,
// so the extension is empty and starts at the end, 8. A dot at the very start of the name counts,
// so ".ini" is all extension.
size_t ExtensionStart(const std::string& path) {
  const size_t name = NameStart(path);
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && dot >= name ? dot : path.size();
}
std::string Folder(const std::string& path) { return path.substr(0, NameStart(path)); }
std::string Name(const std::string& path) { return path.substr(NameStart(path)); }
std::string Extension(const std::string& path) { return path.substr(ExtensionStart(path)); }
// Folder, base name and extension joined give the path again, whether or not there is a dot.
std::string BaseName(const std::string& path) {
  return path.substr(NameStart(path), ExtensionStart(path) - NameStart(path));
}

// Takes the stored length, so NUL bytes inside the string take part in the comparison.
std::string Text(const CUtf8String& s) { return std::string(s.GetText(), s.GetLength()); }

// A destination form of size bytes (0 to 24) in a larger block of canaries.
using DestinationForm = char* (*)(char* destination, uint32_t size, const char* path);

// Runs one operation at offset 8 of the block and compares it with the expected part cut to the
// size. Returns an empty string on success, otherwise a message that begins with the given label.
std::string CheckDestination(const char* what, DestinationForm operation, const std::string& path, const std::string& part,
                             Testing::CFuzzRandom& random) {
  char block[64];
  std::memset(block, '#', sizeof block);
  const uint32_t size = random.Below(25);
  char* result = operation(block + 8, size, path.c_str());
  if (result != block + 8) return std::string(what) + ": does not return the destination";
  for (int i = 0; i < 8; ++i)
    if (block[i] != '#') return std::string(what) + ": wrote before the destination";
  for (uint32_t i = 8 + size; i < sizeof block; ++i)
    if (block[i] != '#') return std::string(what) + ": wrote past the size " + std::to_string(size);
  // The canary scan above has already covered the first destination byte for size 0, and there is
  // no terminator to read a result by.
  if (size == 0) return std::string();
  // One byte is kept for the terminator: size 5 leaves 4 characters and size 1 leaves an empty
  // text.
  const std::string expected = part.substr(0, size - 1);
  if (std::string(block + 8) != expected) return std::string(what) + ": gives '" + std::string(block + 8) + "'";
  return std::string();
}

// Returns an empty string when all forms agree with the slow versions, otherwise a message for the
// first one that differs.
std::string Check(const std::string& input, Testing::CFuzzRandom& random) {
  // The string forms work on the whole length, NUL bytes included.
  {
    CUtf8String s;
    s.Assign(input.data(), static_cast<uint32_t>(input.size()));
    std::string expected = input;
    if (!expected.empty() && !EndsFolder(expected.back())) expected += '\\';
    if (Text(CBase::AddTrailingSeparator(s)) != expected) return "AddTrailingSeparator";
    // The operations edit the string they are given, so each check starts again from the input.
    s.Assign(input.data(), static_cast<uint32_t>(input.size()));
    expected = input;
    // At most one separator goes, and a ':' stays.
    if (!expected.empty() && (expected.back() == '\\' || expected.back() == '/')) expected.pop_back();
    if (Text(CBase::RemoveTrailingSeparator(s)) != expected) return "RemoveTrailingSeparator";
    s.Assign(input.data(), static_cast<uint32_t>(input.size()));
    expected = input;
    // A C text operation: only the bytes before the first NUL are turned.
    for (size_t i = 0; i < expected.size() && expected[i] != '\0'; ++i)
      if (expected[i] == '/') expected[i] = '\\';
    if (Text(CBase::ToBackslashes(s)) != expected) return "ToBackslashes of a string";
  }

  // Everything else reads the path as a C text.
  const std::string path = UpToNul(input);
  {
    const char* name = nullptr;
    const char* extension = nullptr;
    CBase::SplitPath(path.c_str(), &name, &extension);
    // The outputs point into the path, so their distance from its start is compared with the index
    // of the slow version.
    if (static_cast<size_t>(name - path.c_str()) != NameStart(path)) return "SplitPath name";
    if (static_cast<size_t>(extension - path.c_str()) != ExtensionStart(path)) return "SplitPath extension";

    std::wstring wide;
    // One unit per byte keeps the indices equal to those of the narrow path. Bytes from 0x80 up
    // are moved beyond the range of a single byte, 0xC3 becoming 0x1C3, to exercise real 16-bit
    // units.
    for (unsigned char byte : path) wide += static_cast<wchar_t>(byte >= 0x80 ? 0x100 + byte : byte);
    const wchar_t* wideName = nullptr;
    const wchar_t* wideExtension = nullptr;
    CBase::SplitPath(wide.c_str(), &wideName, &wideExtension);
    if (static_cast<size_t>(wideName - wide.c_str()) != NameStart(path)) return "SplitPath of UTF-16 name";
    if (static_cast<size_t>(wideExtension - wide.c_str()) != ExtensionStart(path)) return "SplitPath of UTF-16 extension";
  }
  {
    // Starts with old content, which each call must replace and not extend.
    CUtf8String out("previous text");
    if (Text(CBase::GetPathFolder(out, path.c_str())) != Folder(path)) return "GetPathFolder into a string";
    if (Text(CBase::GetPathBaseName(out, path.c_str())) != BaseName(path)) return "GetPathBaseName into a string";
    // Destination and path are the same object, so the path must be read before it is overwritten.
    // The text is set again before the second call because the first leaves only the folder.
    CUtf8String self(path.c_str());
    if (Text(CBase::GetPathFolder(self, self)) != Folder(path)) return "GetPathFolder of itself";
    self = path.c_str();
    if (Text(CBase::GetPathBaseName(self, self)) != BaseName(path)) return "GetPathBaseName of itself";
  }
  {
    // Later forms run only while no failure is recorded, so the first message is the one returned.
    std::string failure = CheckDestination("GetPathFolder", CBase::GetPathFolder, path, Folder(path), random);
    if (failure.empty())
      failure = CheckDestination("GetPathFileName", CBase::GetPathFileName, path, Name(path), random);
    if (failure.empty())
      failure = CheckDestination("GetPathExtension", CBase::GetPathExtension, path, Extension(path), random);
    if (failure.empty())
      failure = CheckDestination("GetPathBaseName", CBase::GetPathBaseName, path, BaseName(path), random);
    if (!failure.empty()) return failure;
  }
  {
    // The text in a buffer of some size that holds it.
    char block[96];
    std::memset(block, '#', sizeof block);
    // One to four bytes more than the text length, which covers both sides of the limit for adding
    // a separator.
    const uint32_t size = static_cast<uint32_t>(path.size()) + 1 + random.Below(4);
    // A text too long for the block skips the buffer checks and counts as passed.
    if (size + 8 > sizeof block) return std::string();
    std::memcpy(block + 8, path.c_str(), path.size() + 1);
    std::string expected = path;
    // The separator needs its own byte besides the terminator. "ab" in size 3 stays as it is, and
    // in size 4 it becomes "ab\".
    if (!path.empty() && path.size() + 2 <= size && !EndsFolder(path.back())) expected += '\\';
    CBase::AddTrailingSeparator(block + 8, size);
    if (std::string(block + 8) != expected) return "AddTrailingSeparator of a buffer";
    for (uint32_t i = 8 + size; i < sizeof block; ++i)
      if (block[i] != '#') return "AddTrailingSeparator wrote past the buffer";
    std::string turned = path;
    for (char& c : turned)
      if (c == '/') c = '\\';
    // Restores the path with its terminator, which cuts off a separator added just before.
    std::memcpy(block + 8, path.c_str(), path.size() + 1);
    if (std::string(CBase::ToBackslashes(block + 8)) != turned) return "ToBackslashes of a buffer";
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  return Testing::RunFuzzCampaign(argc, argv, "PathTextFuzz", [](Testing::CFuzzRandom& random, std::string& input) {
    // The text is drawn before Check draws its sizes from the same generator, so adding or
    // reordering draws changes the cases that follow. The text is stored through the reference,
    // which leaves the caller holding the input that was judged.
    input = random.Text(kAlphabet, 40);
    return Check(input, random);
  });
}
