// The debug information of the shipped (clang) build as a Windows debugger
// meets it: every program of the build carries no DWARF, names its PDB by
// file name alone, and that PDB lies beside it and belongs to this very build
// (same signature and age), so DbgHelp on a player's machine can use it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "testing/TestSupport.h"
#include "testing/release/DebugRecords.h"

namespace {

using Testing::ReadImage;
using Testing::ReadPdbSignature;
using Testing::SImage;

std::vector<std::wstring> ProgramsOfTheBuild() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((Testing::ProgramFolder() + L"\\*.exe").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW already delivered the first name, so it is stored before asking for the next.
  do names.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

// Cuts each unit to one byte, which keeps ASCII names only.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(DebugInformation, EveryProgramCarriesNoDwarfAndNamesTheMatchingPdbBesideIt) {
  const std::vector<std::wstring> programs = ProgramsOfTheBuild();
  // Without programs the loop would pass having checked nothing.
  ASSERT_GT(programs.size(), 10u);  // the launcher, the test programs and their children
  bool sawLauncher = false;
  for (const std::wstring& name : programs) {
    SCOPED_TRACE(Narrow(name));
    sawLauncher |= name == L"Vandrel.exe";
    const SImage image = ReadImage(Testing::ReadFileBytes(Testing::ProgramFolder() + L"\\" + name));
    ASSERT_FALSE(image.sectionNames.empty());
    // rfind from position 0 matches only at the start: ".debug_info" gives 0 and fails, ".rdata"
    // does not.
    for (const std::string& section : image.sectionNames) EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    ASSERT_TRUE(image.hasCodeView);
    // Drops ".exe".
    const std::wstring base = name.substr(0, name.size() - 4);
    // Equality also rules out a folder in front of the name.
    EXPECT_EQ(image.pdbName, Narrow(base) + ".pdb");
    GUID signature = {};
    uint32_t age = 0;
    ASSERT_TRUE(ReadPdbSignature(Testing::ReadFileBytes(Testing::ProgramFolder() + L"\\" + base + L".pdb"), &signature, &age));
    EXPECT_EQ(0, std::memcmp(&signature, &image.signature, sizeof signature));
    EXPECT_EQ(age, image.age);
  }
  EXPECT_TRUE(sawLauncher);
}

}  // namespace
