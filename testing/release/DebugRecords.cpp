/*
 * Takes the debug records out of a program's bytes and a PDB's bytes, so that a caller can compare
 * signature and age. ReadImage goes from the DOS header to the NT headers, the section table and
 * the debug directory; ReadPdbSignature goes from the container's header through the block map and
 * the stream directory to stream 1. Both fetch their fields through ReadAt, which refuses a read
 * past the end.
 */
#include "testing/release/DebugRecords.h"

#include <cstddef>
#include <cstring>

namespace Testing {

namespace {

template <typename T>
bool ReadAt(const std::string& bytes, size_t offset, T* value) {
  // Subtracting from the size, after the first test, cannot wrap as offset + sizeof(T) could.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

// Section names longer than eight bytes stand in the COFF string table as "/<offset>".
std::string SectionName(const std::string& image, const IMAGE_FILE_HEADER& file, const IMAGE_SECTION_HEADER& section) {
  // A name of exactly eight bytes has no terminator, hence strnlen.
  std::string name(reinterpret_cast<const char*>(section.Name), strnlen(reinterpret_cast<const char*>(section.Name), 8));
  if (name.size() < 2 || name[0] != '/') return name;
  // The string table follows the symbols, 18 bytes each: with 10 symbols at 4096 it starts at
  // 4276, and "/4" names the text at 4280.
  const size_t strings = file.PointerToSymbolTable + file.NumberOfSymbols * 18u;
  const size_t at = strings + std::stoul(name.substr(1));
  return at < image.size() ? std::string(image.c_str() + at) : name;
}

}  // namespace

SImage ReadImage(const std::string& image) {
  SImage result;
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS32 nt;
  if (!ReadAt(image, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !ReadAt(image, dos.e_lfanew, &nt) ||
      nt.Signature != IMAGE_NT_SIGNATURE)
    return result;
  // The header's own SizeOfOptionalHeader decides where the sections start, not the size of the
  // struct.
  const size_t sectionTable = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!ReadAt(image, sectionTable + i * sizeof(IMAGE_SECTION_HEADER), &sections[i])) return result;
    result.sectionNames.push_back(SectionName(image, nt.FileHeader, sections[i]));
  }
  result.timeDateStamp = nt.FileHeader.TimeDateStamp;
  result.sizeOfImage = nt.OptionalHeader.SizeOfImage;
  // Turns a loaded address into a file offset: for a section at 0x1000 stored at 0x400, 0x1010
  // gives 0x410. An address in no section gives the image size, where ReadAt fails.
  auto fileOffset = [&](DWORD rva) -> size_t {
    for (const IMAGE_SECTION_HEADER& s : sections)
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) return rva - s.VirtualAddress + s.PointerToRawData;
    return image.size();
  };
  const IMAGE_DATA_DIRECTORY& debug = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  for (DWORD used = 0; used + sizeof(IMAGE_DEBUG_DIRECTORY) <= debug.Size; used += sizeof(IMAGE_DEBUG_DIRECTORY)) {
    IMAGE_DEBUG_DIRECTORY entry;
    if (!ReadAt(image, fileOffset(debug.VirtualAddress) + used, &entry) || entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW) continue;
    uint32_t magic = 0;
    if (!ReadAt(image, entry.PointerToRawData, &magic) || magic != 0x53445352) continue;  // "RSDS"
    // After the four magic bytes come the GUID (16 bytes), the age at 20 and the zero-terminated
    // name at 24.
    result.hasCodeView = ReadAt(image, entry.PointerToRawData + 4, &result.signature) &&
                         ReadAt(image, entry.PointerToRawData + 20, &result.age);
    if (entry.PointerToRawData + 24 < image.size()) result.pdbName = image.c_str() + entry.PointerToRawData + 24;
  }
  return result;
}

// Signature and age from the PDB's information stream (stream 1 of the MSF
// container): version, time stamp, age, GUID.
bool ReadPdbSignature(const std::string& pdb, GUID* signature, uint32_t* age) {
  // The literal is split because "\x1aD" would read as one longer hex escape.
  static const char kMagic[] = "Microsoft C/C++ MSF 7.00\r\n\x1a" "DS\0\0\0";
  // 56 bytes cover the last header field, at 52, so the three reads below cannot fail.
  if (pdb.size() < 56 || std::memcmp(pdb.data(), kMagic, sizeof kMagic - 1) != 0) return false;
  uint32_t blockSize = 0, directoryBytes = 0, blockMapBlock = 0;
  ReadAt(pdb, 32, &blockSize);
  ReadAt(pdb, 44, &directoryBytes);
  ReadAt(pdb, 52, &blockMapBlock);
  if (blockSize == 0) return false;
  // The directory's blocks are listed in the block map; read it whole.
  std::string directory;
  for (uint32_t i = 0; i * blockSize < directoryBytes; ++i) {
    uint32_t block = 0;
    if (!ReadAt(pdb, size_t{blockMapBlock} * blockSize + i * 4, &block) || size_t{block} * blockSize > pdb.size()) return false;
    directory.append(pdb, size_t{block} * blockSize, blockSize);
  }
  uint32_t streams = 0, size0 = 0, size1 = 0;
  if (!ReadAt(directory, 0, &streams) || streams < 2 || !ReadAt(directory, 4, &size0) || !ReadAt(directory, 8, &size1))
    return false;
  // Stream 0's block list precedes stream 1's and must be skipped. Sizes round up: 5000 bytes in
  // blocks of 4096 take 2. The size 0xFFFFFFFF marks an absent stream, which has no blocks.
  const uint32_t blocks0 = size0 == 0xFFFFFFFFu ? 0 : (size0 + blockSize - 1) / blockSize;
  uint32_t firstBlock1 = 0;
  if (size1 < 28 || !ReadAt(directory, 4 + streams * 4 + blocks0 * 4, &firstBlock1)) return false;
  const size_t info = size_t{firstBlock1} * blockSize;
  return ReadAt(pdb, info + 8, age) && ReadAt(pdb, info + 12, signature);
}

}  // namespace Testing
