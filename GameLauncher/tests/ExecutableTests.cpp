// The built Vandrel.exe as Windows sees it: the DLLs it needs at run time and
// the resources it carries, read back with the system's own functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "testing/TestSupport.h"

namespace {

std::wstring LauncherPath() { return Testing::ProgramFolder() + L"\\Vandrel.exe"; }

// File offset of a relative virtual address, through the section table.
size_t OffsetOf(const std::string& image, const IMAGE_NT_HEADERS32& nt, DWORD rva) {
  // The section table follows the optional header, whose size comes from the file header.
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      reinterpret_cast<const char*>(&nt.OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader);
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    const IMAGE_SECTION_HEADER& s = sections[i];
    // With VirtualAddress 0x2000 and PointerToRawData 0x800, address 0x2010 gives offset 0x810.
    if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
      return rva - s.VirtualAddress + s.PointerToRawData;
  }
  // An address outside the sections gives the image size: the import loop then stops at once, and
  // a name read there is the string's terminator, so empty.
  return image.size();
}

std::vector<std::string> ImportedDlls(const std::string& image) {
  std::vector<std::string> dlls;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  if (image.size() < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return dlls;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
  // The machine is checked before the data directories are used, because a 64-bit optional header
  // places them elsewhere. A rejected image gives an empty list, which the test treats as failure.
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->FileHeader.Machine != IMAGE_FILE_MACHINE_I386) return dlls;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (size_t at = OffsetOf(image, *nt, directory.VirtualAddress); at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
    // A zeroed descriptor ends the import table.
    if (descriptor->Name == 0) break;
    std::string name = image.c_str() + OffsetOf(image, *nt, descriptor->Name);
    // Import names may be spelled KERNEL32.dll; the set they are looked up in is lower case.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    dlls.push_back(name);
  }
  return dlls;
}

// Covers the ordinary import table only: delay-loaded DLLs and those loaded by name at run time do
// not appear in it.
TEST(LauncherExecutable, ImportsOnlySystemDlls) {
  const std::vector<std::string> dlls = ImportedDlls(Testing::ReadFileBytes(LauncherPath()));
  ASSERT_FALSE(dlls.empty());
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "advapi32.dll", "shlwapi.dll",
                                        "msvcrt.dll",   "gdi32.dll",  "shell32.dll",  "ntdll.dll"};
  for (const std::string& dll : dlls) EXPECT_TRUE(system.count(dll)) << dll << " is not a system DLL";
}

class LauncherResources : public testing::Test {
protected:
  void SetUp() override {
    // Mapped as a data file, the launcher runs no code and its own imports are not resolved.
    m_module.Reset(LoadLibraryExW(LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(m_module) << GetLastError();
  }

  // Returns a copy of the resource's bytes, or an empty string when it is not found, which the
  // callers' size checks report.
  std::string Resource(LPCWSTR type, LPCWSTR name, WORD language) const {
    HRSRC found = FindResourceExW(m_module.Get(), type, name, language);
    if (!found) return std::string();
    HGLOBAL loaded = LoadResource(m_module.Get(), found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(m_module.Get(), found));
  }

  CBase::CScopedModule m_module;
};

#pragma pack(push, 2)
// Packed to 2 bytes an entry takes 14 bytes as stored in the resource; default alignment would pad
// it to 16.
struct SIconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(LauncherResources, IconGroupHoldsEightImagesInGerman) {
  const std::string group = Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(101),
                                     MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  ASSERT_GE(group.size(), 6u);
  // The count is the third WORD of the 6-byte group header, so eight entries make 6 + 8 * 14 = 118
  // bytes.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(8, count);
  ASSERT_EQ(6 + 8 * sizeof(SIconGroupEntry), group.size());
  std::set<std::pair<int, int>> images;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const SIconGroupEntry*>(group.data() + 6) + i;
    // The set drops duplicates, so eight entries match the eight expected pairs only if none
    // repeats.
    images.insert({entry->width, entry->bitCount});
  }
  const std::set<std::pair<int, int>> expected = {{16, 8}, {16, 32}, {32, 8}, {32, 32},
                                                  {48, 8}, {48, 32}, {64, 8}, {64, 32}};
  EXPECT_EQ(expected, images);

  for (int size : {16, 32, 48, 64}) {
    SCOPED_TRACE(size);
    // LoadImageW may scale another image to the size asked for, so this shows that an icon loads,
    // while the set above checks the exact sizes.
    HANDLE icon = LoadImageW(m_module.Get(), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
    EXPECT_NE(nullptr, icon);
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST_F(LauncherResources, ManifestRunsAsInvokerWithoutUiAccess) {
  const std::string manifest =
      Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_FALSE(manifest.empty());
  // A plain text search: the attribute must be written with double quotes and no spaces around the
  // equals sign.
  EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\"")) << manifest;
  EXPECT_NE(std::string::npos, manifest.find("uiAccess=\"false\"")) << manifest;
}

TEST(LauncherVersion, CarriesVersionOneWithTheStandardTexts) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(LauncherPath().c_str(), &ignored);
  ASSERT_NE(0u, size);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(LauncherPath().c_str(), 0, size, info.data()));

  // VerQueryValueW returns pointers into info, which must outlive them.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high WORD is the major number, the low one the minor: 1.0, followed by 0.0 in the LS half.
  EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
  EXPECT_EQ(0u, fixed->dwFileVersionLS);
  EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
  EXPECT_EQ(0u, fixed->dwProductVersionLS);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Four bytes are one pair of language and code page.
  ASSERT_EQ(4u, length) << "one string table";
  EXPECT_EQ(0, translation[0]);
  // 1200 is 0x04b0, UTF-16; with language 0 it gives the table name 000004b0 used below.
  EXPECT_EQ(1200, translation[1]);

  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    SCOPED_TRACE(Testing::Narrow(name));
    wchar_t* text = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_GT(wcslen(text), 0u);
  }
  wchar_t* version = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\000004b0\\FileVersion", reinterpret_cast<void**>(&version),
                             &length));
  EXPECT_EQ(std::wstring(L"1.0.0.0"), version);
}

}  // namespace
