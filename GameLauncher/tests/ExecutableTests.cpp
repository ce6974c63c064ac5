// The built Vandrel.exe as Windows sees it: the DLLs it needs at run time and
// the resources it carries (icon, version, manifest), read back with the
// system's own functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"

#include <objbase.h>
#include "testing/TestSupport.h"

namespace {

std::wstring LauncherPath() { return Testing::ProgramFolder() + L"\\Vandrel.exe"; }

// File offset of a relative virtual address, through the section table.
size_t OffsetOf(const std::string& image, const IMAGE_NT_HEADERS32& nt, DWORD rva) {
  // The section table starts right after the optional header. The file header gives that header's
  // size, so the table is found from the size stored in the image, not from the size of the
  // struct.
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      reinterpret_cast<const char*>(&nt.OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader);
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    const IMAGE_SECTION_HEADER& s = sections[i];
    // The larger of the two sizes counts because raw data is padded to the file alignment and can
    // exceed the virtual size, or fall short of it. With VirtualAddress 0x3000 and
    // PointerToRawData 0x1800, address 0x3010 gives offset 0x1810.
    if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
      return rva - s.VirtualAddress + s.PointerToRawData;
  }
  // No section holds the address. The size of the image serves as "not found": a descriptor read
  // there fails the caller's bounds check, and a name read there is the string's terminator, so it
  // comes out empty.
  return image.size();
}

// Walks the import directory of the raw file bytes and returns the DLL names in lower case, in
// table order. Anything but a 32-bit x86 image gives an empty list, which the caller has to tell
// apart from success.
std::vector<std::string> ImportedDlls(const std::string& image) {
  std::vector<std::string> dlls;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  if (image.size() < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return dlls;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
  // The 32-bit header layout used from here on fits only this machine type; in a 64-bit image the
  // data directories lie at other offsets.
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->FileHeader.Machine != IMAGE_FILE_MACHINE_I386) return dlls;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (size_t at = OffsetOf(image, *nt, directory.VirtualAddress); at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
    // The import table has no count: a descriptor filled with zeros ends it.
    if (descriptor->Name == 0) break;
    std::string name = image.c_str() + OffsetOf(image, *nt, descriptor->Name);
    // Linkers and import libraries differ in letter case, and the test's set is in lower case:
    // KERNEL32.dll has to become kernel32.dll to be found there.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    dlls.push_back(name);
  }
  return dlls;
}

TEST(LauncherExecutable, ImportsOnlySystemDlls) {
  const std::vector<std::string> dlls = ImportedDlls(Testing::ReadFileBytes(LauncherPath()));
  // An empty list would let the loop below pass without checking a single name, so a file that
  // could not be parsed has to stop the test here.
  ASSERT_FALSE(dlls.empty());
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "advapi32.dll", "shlwapi.dll",
                                        "msvcrt.dll",   "gdi32.dll",  "shell32.dll",  "ntdll.dll"};
  for (const std::string& dll : dlls) EXPECT_TRUE(system.count(dll)) << dll << " is not a system DLL";
}

// Maps the launcher once per test and reads its resources by type, name and language.
class LauncherResources : public testing::Test {
protected:
  void SetUp() override {
    // Mapped as data, the program is not run and its imports are not resolved; only its resources
    // can be reached.
    m_module.Reset(LoadLibraryExW(LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(m_module) << GetLastError();
  }

  // Returns a copy of the resource's bytes, or an empty string when it is not found. The explicit
  // size keeps zero bytes, which binary data such as an icon group contains.
  std::string Resource(LPCWSTR type, LPCWSTR name, WORD language) const {
    HRSRC found = FindResourceExW(m_module.Get(), type, name, language);
    if (!found) return std::string();
    HGLOBAL loaded = LoadResource(m_module.Get(), found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(m_module.Get(), found));
  }

  CBase::CScopedModule m_module;
};

#pragma pack(push, 2)
// One entry of an icon group as the resource stores it: 4 + 2 * 2 + 4 + 2 = 14 bytes. Without the
// 2-byte packing the compiler would pad it to 16, and every entry after the first would be read
// from the wrong place.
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
  // The group begins with three 16-bit fields, 6 bytes in all, and the number of images is the
  // third, at offset 4.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(8, count);
  // 6 + 8 * 14 = 118 bytes. This also keeps the entry reads below inside the string.
  ASSERT_EQ(6 + 8 * sizeof(SIconGroupEntry), group.size());
  // A set drops duplicates, so eight entries that equal the eight expected pairs mean that each
  // size and depth occurs exactly once.
  std::set<std::pair<int, int>> images;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const SIconGroupEntry*>(group.data() + 6) + i;
    images.insert({entry->width, entry->bitCount});
  }
  const std::set<std::pair<int, int>> expected = {{16, 8}, {16, 32}, {32, 8}, {32, 32},
                                                  {48, 8}, {48, 32}, {64, 8}, {64, 32}};
  EXPECT_EQ(expected, images);

  // The group only describes the images. Loading each size makes the system find and decode the
  // image data itself.
  for (int size : {16, 32, 48, 64}) {
    SCOPED_TRACE(size);
    HANDLE icon = LoadImageW(m_module.Get(), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
    EXPECT_NE(nullptr, icon);
    // Loaded without LR_SHARED, the icon belongs to the caller.
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

// Opens the module itself, so it works for any program path and not just for the launcher. The
// text is copied before the module is released; a program that cannot be loaded or has no such
// manifest gives an empty string.
std::string ManifestOf(const std::wstring& program) {
  CBase::CScopedModule module(LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return std::string();
  HRSRC found = FindResourceExW(module.Get(), MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (!found) return std::string();
  return std::string(static_cast<const char*>(LockResource(LoadResource(module.Get(), found))),
                     SizeofResource(module.Get(), found));
}

TEST(LauncherManifest, RunsAsInvokerWithoutUiAccess) {
  const std::string manifest = ManifestOf(LauncherPath());
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\"")) << manifest;
  EXPECT_NE(std::string::npos, manifest.find("uiAccess=\"false\"")) << manifest;
  // The launcher's paths keep the classic limits.
  EXPECT_EQ(std::string::npos, manifest.find("longPathAware")) << manifest;
}

// The manifest as the system's loader reads it: an activation context made
// from the launcher's manifest resource, with what it declares.
class LauncherActivationContext : public testing::Test {
protected:
  void SetUp() override {
    // The request keeps only a pointer to this text, so the string needs a name that outlives the
    // CreateActCtxW call.
    const std::wstring path = LauncherPath();
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    // Without this flag lpResourceName is ignored. Resource 1 is the one ManifestOf reads as well.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    m_context = CreateActCtxW(&request);
    ASSERT_NE(INVALID_HANDLE_VALUE, m_context) << "the system refuses the manifest, error " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion in SetUp, when there is no context to release.
    if (m_context != INVALID_HANDLE_VALUE) ReleaseActCtx(m_context);
  }

  // A setting that is missing, or too long for the 64 units, reads as "<absent>", so a failed
  // comparison shows it as such and not as an empty value.
  std::wstring Setting(const wchar_t* ns, const wchar_t* name) const {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, m_context, ns, name, value, 64, &written)) return L"<absent>";
    return value;
  }

  // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null, so that is also the value
  // for "no context".
  HANDLE m_context = INVALID_HANDLE_VALUE;
};

TEST_F(LauncherActivationContext, DeclaresPerMonitorDpiAwareness) {
  EXPECT_EQ(L"true/pm", Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"));
  EXPECT_EQ(L"PerMonitorV2, PerMonitor", Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"));
}

TEST_F(LauncherActivationContext, DeclaresEveryWindowsFromVistaToElevenAsSupported) {
  SIZE_T needed = 0;
  // Without a buffer this call can only report the size needed, so its result is not checked.
  QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
  ASSERT_GE(needed, sizeof(DWORD));
  std::vector<char> buffer(needed);
  ASSERT_TRUE(QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                           buffer.size(), &needed))
      << GetLastError();
  // Since Windows 10 (and in Wine) each element carries a 64-bit
  // MaxVersionTested after the 20 bytes that mingw's header still declares,
  // which also aligns the elements to 8 bytes; the record's size tells which.
  const DWORD count = *reinterpret_cast<const DWORD*>(buffer.data());
  ASSERT_GT(count, 0u);
  // With five elements the longer form takes 8 + 5 * 32 = 168 bytes and the shorter one 4 + 5 * 20
  // = 104.
  const bool withVersion = needed == 8 + count * 32u;
  const size_t first = withVersion ? 8 : sizeof(DWORD), stride = withVersion ? 32 : sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
  ASSERT_LE(first + count * stride, needed);
  std::set<std::wstring> declared;
  for (DWORD i = 0; i < count; ++i) {
    COMPATIBILITY_CONTEXT_ELEMENT element;
    // Copies just the declared part of the element; the stride steps over a MaxVersionTested
    // behind it.
    std::memcpy(&element, buffer.data() + first + i * stride, sizeof element);
    if (element.Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
    // A GUID in braces has 38 characters, 39 with the terminator. StringFromGUID2 writes
    // upper-case digits, as the expected texts do.
    wchar_t text[40] = {};
    StringFromGUID2(element.Id, text, 40);
    declared.insert(text);
  }
  const std::set<std::wstring> expected = {
      L"{E2011457-1546-43C5-A5FE-008DEEE3D3F0}",  // Vista
      L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",  // 7
      L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",  // 8
      L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",  // 8.1
      L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",  // 10 and 11
  };
  EXPECT_EQ(expected, declared);
}

TEST_F(LauncherActivationContext, BringsVersionSixOfTheCommonControls) {
  // The box's controls come from the assembly the context names, not from
  // the classic comctl32 of the system folder.
  ULONG_PTR cookie = 0;
  // The search below looks in the thread's active context, so the launcher's has to be activated
  // first. It is deactivated before the result is checked, which leaves the thread as it was.
  ASSERT_TRUE(ActivateActCtx(m_context, &cookie)) << GetLastError();
  ACTCTX_SECTION_KEYED_DATA data = {};
  data.cbSize = sizeof data;
  const BOOL found = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data);
  DeactivateActCtx(0, cookie);
  EXPECT_TRUE(found) << GetLastError();
}

// Every place the version reaches, read back from the programs: the launcher
// with the release's version, and the same resources built under another
// version, so none of the places can keep a number of its own.
TEST(LauncherVersion, EveryPlaceCarriesTheOneVersionGiven) {
  struct SCase {
    const wchar_t* program;
    WORD parts[4];
  };
  const SCase cases[] = {
      {L"Vandrel.exe", {VANDREL_VERSION_MAJOR, VANDREL_VERSION_MINOR, VANDREL_VERSION_PATCH, VANDREL_VERSION_TWEAK}},
      {L"VandrelVersionProbe.exe", {2, 3, 4, 5}},
  };
  for (const SCase& row : cases) {
    const std::wstring path = Testing::ProgramFolder() + L"\\" + row.program;
    SCOPED_TRACE(Testing::Narrow(row.program));
    const std::wstring text = std::to_wstring(row.parts[0]) + L"." + std::to_wstring(row.parts[1]) + L"." +
                              std::to_wstring(row.parts[2]) + L"." + std::to_wstring(row.parts[3]);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(0u, size);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD high = MAKELONG(row.parts[1], row.parts[0]), low = MAKELONG(row.parts[3], row.parts[2]);
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    EXPECT_EQ(low, fixed->dwProductVersionLS);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
      wchar_t* value = nullptr;
      // The table's name is the language and the code page in hexadecimal: 0000 for neutral, 04b0
      // for 1200, which is Unicode.
      const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
      // The value points into info and is not freed; it is valid only as long as that buffer.
      ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
      EXPECT_EQ(text, value) << Testing::Narrow(name);
    }
    const std::string manifest = ManifestOf(path);
    EXPECT_NE(std::string::npos,
              manifest.find("name=\"Orvane.Vandrel.Launcher\" version=\"" + Testing::Narrow(text) + "\""))
        << manifest;
  }
}

TEST(LauncherVersion, CarriesOneStringTableWithTheStandardTexts) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(LauncherPath().c_str(), &ignored);
  ASSERT_NE(0u, size);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(LauncherPath().c_str(), 0, size, info.data()));

  UINT length = 0;
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Each translation is a pair of 16-bit numbers, language and code page, and the length is in
  // bytes, so 4 means a single pair. It has to agree with the table name 000004b0 queried below.
  ASSERT_EQ(4u, length) << "one string table";
  EXPECT_EQ(0, translation[0]);
  EXPECT_EQ(1200, translation[1]);

  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    SCOPED_TRACE(Testing::Narrow(name));
    wchar_t* text = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_GT(wcslen(text), 0u);
  }
}

}  // namespace
