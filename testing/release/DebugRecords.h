// The debug records of a built program and its PDB, read from their bytes
// as a debugger reads them: the PE headers with the CodeView record (RSDS) of
// the debug directory, and the signature in the PDB's information stream.
// For the release tests, which check them against each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/WindowsApi.h"

namespace Testing {

struct SImage {
  std::vector<std::string> sectionNames;
  uint32_t timeDateStamp = 0;  // of the file header
  uint32_t sizeOfImage = 0;    // of the optional header
  bool hasCodeView = false;
  GUID signature = {};
  uint32_t age = 0;
  std::string pdbName;
};

// What a 32-bit program's bytes say; empty section names when they are no
// such program.
SImage ReadImage(const std::string& image);

// Signature and age from the PDB's information stream; false when the bytes
// are no PDB.
bool ReadPdbSignature(const std::string& pdb, GUID* signature, uint32_t* age);

}  // namespace Testing
