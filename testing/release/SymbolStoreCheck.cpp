// Checks an unpacked symbols archive against the program it was made for, the
// way a symbol server is asked for a file: the keys come from the program's
// own headers, read here from its bytes.
//
//   SymbolStoreCheck <store folder> <program>
//
// The store must hold <name>.exe/<time stamp><image size>/<name>.exe, the very
// program, and <name>.pdb/<GUID><age>/<name>.pdb, a PDB of the same signature
// and age. Prints both keys; exits 0 when all holds, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/TestSupport.h"
#include "testing/release/DebugRecords.h"

namespace {

std::string Hex(const char* format, unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// %08X of the time stamp, then %x of the image size.
std::string ProgramKey(const Testing::SImage& image) {
  return Hex("%08lX", image.timeDateStamp) + Hex("%lx", image.sizeOfImage);
}

// The GUID in upper-case hex without dashes, its fields as numbers, then %x
// of the age.
std::string PdbKey(const GUID& guid, uint32_t age) {
  std::string key = Hex("%08lX", guid.Data1) + Hex("%04lX", guid.Data2) + Hex("%04lX", guid.Data3);
  for (unsigned char byte : guid.Data4) key += Hex("%02lX", byte);
  return key + Hex("%lx", age);
}

bool Fail(const std::string& what) {
  std::printf("%s\n", what.c_str());
  return false;
}

bool Check(const std::string& store, const std::string& program) {
  const std::string bytes = Testing::ReadFileBytes(Testing::Widen(program));
  const Testing::SImage image = Testing::ReadImage(bytes);
  if (image.sectionNames.empty()) return Fail(program + " is no 32-bit program");
  if (!image.hasCodeView) return Fail(program + " has no CodeView record");
  const std::string name = program.substr(program.find_last_of("/\\") + 1);
  const std::string base = name.substr(0, name.rfind('.'));

  const std::string programKey = ProgramKey(image), pdbKey = PdbKey(image.signature, image.age);
  std::printf("%s/%s\n%s.pdb/%s\n", name.c_str(), programKey.c_str(), base.c_str(), pdbKey.c_str());

  const std::string stored = Testing::ReadFileBytes(Testing::Widen(store + "\\" + name + "\\" + programKey + "\\" + name));
  if (stored != bytes) return Fail("the store holds no copy of the program under " + name + "\\" + programKey);
  GUID signature = {};
  uint32_t age = 0;
  const std::string pdb = base + ".pdb\\" + pdbKey + "\\" + base + ".pdb";
  if (!Testing::ReadPdbSignature(Testing::ReadFileBytes(Testing::Widen(store + "\\" + pdb)), &signature, &age))
    return Fail("the store holds no PDB at " + pdb);
  if (std::memcmp(&signature, &image.signature, sizeof signature) != 0 || age != image.age)
    return Fail("the PDB at " + pdb + " belongs to another build");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: SymbolStoreCheck <store folder> <program>\n");
    return 2;
  }
  return Check(argv[1], argv[2]) ? 0 : 1;
}
